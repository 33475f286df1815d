/*
 * Supplies the time and deferred calls in two ways: from the system clock and Qt timers, or from a
 * queue sorted by due time that runs only while advance() moves its clock.
 */
#include "Clock.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace kx {

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

void SystemClock::callLater(int ms, QObject* context, std::function<void()> fn)
{
    QTimer::singleShot(std::max(0, ms), Qt::PreciseTimer, context, std::move(fn));
}

void SystemClock::SharpenTimers()
{
#ifdef Q_OS_LINUX
    prctl(PR_SET_TIMERSLACK, 1UL);
#endif
}

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

void ManualClock::callLater(int ms, QObject* context, std::function<void()> fn)
{
    // The guard turns null once context is destroyed, which drops the call; hasContext keeps a
    // call queued without a context from being dropped too.
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    m_calls.emplace(m_now + std::max(0, ms), [guard, hasContext, fn = std::move(fn)] {
        if (!hasContext || guard)
            fn();
    });
}

void ManualClock::advance(qint64 ms)
{
    const qint64 end = m_now + ms;
    while (!m_calls.empty() && m_calls.begin()->first <= end) {
        auto it = m_calls.begin();
        m_now = it->first;
        // Taken off the queue before it runs, so fn may queue more calls; those due by end still
        // run in this advance.
        auto fn = std::move(it->second);
        m_calls.erase(it);
        fn();
    }
    m_now = end;
}

}  // namespace kx
