// Running the event loop in a benchmark: for a while, or until a condition
// holds (polled every millisecond, so the figure is not skewed by a coarse
// wait).
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace kx::bench {

inline void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` or `limitMs`; false on the limit.
inline bool RunUntil(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

}  // namespace kx::bench
