// Running the event loop in a benchmark: for a while, or until a condition
// holds (polled every millisecond, so the figure is not skewed by a coarse
// wait); and the CPU time the process has used, for the load figures.
#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

#include <sys/resource.h>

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

// User and system CPU seconds of this process so far.
inline double CpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace kx::bench
