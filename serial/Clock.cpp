#include "Clock.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <QSocketNotifier>
#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace kx {

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

void SystemClock::callLater(int ms, QObject* context, std::function<void()> fn)
{
    QTimer::singleShot(std::max(0, ms), Qt::PreciseTimer, context, std::move(fn));
}

qint64 SystemClock::nowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SystemClock::callLaterUs(qint64 us, QObject* context, std::function<void()> fn)
{
#ifdef Q_OS_LINUX
    const int fd = us > 0 ? timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC) : -1;
    if (fd >= 0) {
        itimerspec when{};
        when.it_value.tv_sec = time_t(us / 1'000'000);
        when.it_value.tv_nsec = long(us % 1'000'000) * 1000;
        if (timerfd_settime(fd, 0, &when, nullptr) == 0) {
            // The notifier goes with its context, so fn never runs after it.
            auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, context);
            QObject::connect(n, &QSocketNotifier::activated, n, [n, fd, fn = std::move(fn)] {
                n->setEnabled(false);
                fn();
                n->deleteLater();
            });
            QObject::connect(n, &QObject::destroyed, [fd] { ::close(fd); });
            return;
        }
        ::close(fd);
    }
#endif
    Clock::callLaterUs(us, context, std::move(fn));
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
        auto fn = std::move(it->second);
        m_calls.erase(it);
        fn();
    }
    m_now = end;
}

}  // namespace kx
