// How a kxctl command that ran the monitor engine ends: the line is closed
// only once the reply in flight has come or timed out, so a controller's
// answer is never cut off and left on the line for the next program.
#pragma once

#include "monitor/link/MonitorLink.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace kx::cli {

// Longer than any request's own bound: only a line engine that never ends
// its request would reach it, and the link's destructor closes the port
// then.
inline constexpr int CloseGuardMs = 30'000;

inline void CloseAfterReply(MonitorLink& link)
{
    auto closed = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    link.CloseMonitorPort([closed, waiting] {
        *closed = true;
        if (waiting)
            waiting->quit();
    });
    if (*closed)
        return;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(CloseGuardMs);
    loop.exec();
}

}  // namespace kx::cli
