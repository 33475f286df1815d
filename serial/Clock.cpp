/*
 * Supplies time and deferred calls in two forms: one driven by the operating system and one by a
 * counter moved by hand. The system timer serves millisecond waits with a Qt timer, and
 * microsecond waits with the epoll dispatcher, a timer file or, failing both, the Qt timer rounded
 * up. The manual clock keeps deferred calls and timer waits in one map sorted by due time, which
 * advance() works through. Its timers and the clock point at each other, so whichever is destroyed
 * first detaches itself from the other.
 */
#include "Clock.h"

#ifdef Q_OS_LINUX
#include "EpollDispatcher.h"
#endif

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
    // The steady clock's origin has nothing to do with the epoch nowMs() counts from, so compare
    // these values only with each other.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

class SystemTimer : public ClockTimer {
public:
    explicit SystemTimer(std::function<void()> fn) : m_fn(std::move(fn))
    {
        m_ms.setSingleShot(true);
        m_ms.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ms, &QTimer::timeout, [this] { m_fn(); });
    }
    ~SystemTimer() override
    {
        stopUs();
        // The notifier goes before the descriptor is closed, so that the event loop never watches
        // a closed or reused number.
        m_notifier.reset();
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }

    void start(int ms) override
    {
        stopUs();
        m_ms.start(std::max(0, ms));
    }

    void startUs(qint64 us) override
    {
        m_ms.stop();
#ifdef Q_OS_LINUX
        // The dispatcher's own waits cost no descriptor and no system call.
        if (EpollDispatcher* loop = EpollDispatcher::current()) {
            stopUs();
            m_loop = loop;
            m_waitId = loop->waitUs(us, [this] {
                // Cleared before the callback, which may start the timer again and store a new id
                // here.
                m_waitId = 0;
                m_fn();
            });
            return;
        }
        // A zero wait must not reach timerfd_settime, where a zero it_value disarms the timer
        // instead of firing at once.
        if (us > 0 && ensureFd()) {
            itimerspec when{};
            // For example, 1750 µs gives 0 s and 1,750,000 ns.
            when.it_value.tv_sec = time_t(us / 1'000'000);
            when.it_value.tv_nsec = long(us % 1'000'000) * 1000;
            // Setting the timer anew also forgets an expiry not yet read.
            if (timerfd_settime(m_fd, 0, &when, nullptr) == 0) {
                m_usArmed = true;
                return;
            }
        }
#endif
        stopUs();
        // Rounds up so that the wait is never cut short: 1750 µs becomes 2749 / 1000 = 2 ms, while
        // 0 stays 0.
        m_ms.start(int((std::max<qint64>(0, us) + 999) / 1000));
    }

    void stop() override
    {
        m_ms.stop();
        stopUs();
    }

    bool isActive() const override { return m_ms.isActive() || m_usArmed || m_waitId != 0; }

private:
    void stopUs()
    {
#ifdef Q_OS_LINUX
        if (m_waitId != 0) {
            // The dispatcher may already be gone, in which case the guarded pointer is null and
            // only the id needs clearing.
            if (m_loop)
                m_loop->cancelWait(m_waitId);
            m_waitId = 0;
        }
        if (!m_usArmed)
            return;
        m_usArmed = false;
        itimerspec off{};
        timerfd_settime(m_fd, 0, &off, nullptr);
#endif
    }

#ifdef Q_OS_LINUX
    bool ensureFd()
    {
        if (m_fd >= 0)
            return true;
        m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            // Reading the count also makes the descriptor unreadable again; otherwise the notifier
            // would keep firing.
            quint64 expiries = 0;
            // Nothing to read: the wait was stopped or started anew after
            // the expiry was seen.
            if (::read(m_fd, &expiries, sizeof expiries) != sizeof expiries || !m_usArmed)
                return;
            m_usArmed = false;
            m_fn();
        });
        return true;
    }
    int m_fd = -1;
    QPointer<EpollDispatcher> m_loop;
    int m_waitId = 0;
#endif

    std::function<void()> m_fn;
    QTimer m_ms;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_usArmed = false;
};

}  // namespace

std::unique_ptr<ClockTimer> SystemClock::makeTimer(std::function<void()> fn)
{
    return std::make_unique<SystemTimer>(std::move(fn));
}

void SystemClock::SharpenTimers()
{
#ifdef Q_OS_LINUX
    // The slack is in nanoseconds and belongs to the calling thread; threads it creates later
    // inherit it.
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
    // Tells a call made without a context, which must run, from one whose context has since died,
    // which must not.
    const bool hasContext = context != nullptr;
    m_calls.emplace(m_now + std::max(0, ms), Call{[guard, hasContext, fn = std::move(fn)] {
                                                      if (!hasContext || guard)
                                                          fn();
                                                  }});
}

class ManualClock::Timer : public ClockTimer {
public:
    Timer(ManualClock& clock, std::function<void()> fn) : m_clock(&clock), m_fn(std::move(fn))
    {
        m_clock->m_timers.insert(this);
    }
    ~Timer() override
    {
        if (m_clock) {
            m_clock->forget(this);
            m_clock->m_timers.erase(this);
        }
    }
    void start(int ms) override
    {
        if (!m_clock)
            return;
        // Drops the earlier wait, so a timer has at most one entry in the map.
        m_clock->forget(this);
        m_clock->m_calls.emplace(m_clock->m_now + std::max(0, ms), Call{[this] {
                                                                       m_active = false;
                                                                       m_fn();
                                                                   },
                                                                   this});
        m_active = true;
    }
    void startUs(qint64 us) override { start(int((std::max<qint64>(0, us) + 999) / 1000)); }
    void stop() override
    {
        if (m_clock)
            m_clock->forget(this);
        m_active = false;
    }
    bool isActive() const override { return m_active; }

    ManualClock* m_clock;
    std::function<void()> m_fn;
    bool m_active = false;
};

ManualClock::~ManualClock()
{
    for (Timer* t : m_timers) {
        t->m_clock = nullptr;
        t->m_active = false;
    }
}

std::unique_ptr<ClockTimer> ManualClock::makeTimer(std::function<void()> fn)
{
    return std::make_unique<Timer>(*this, std::move(fn));
}

void ManualClock::forget(const Timer* timer)
{
    // Calls from callLater() carry a null timer and therefore never match here.
    for (auto it = m_calls.begin(); it != m_calls.end();)
        it = it->second.timer == timer ? m_calls.erase(it) : std::next(it);
}

void ManualClock::advance(qint64 ms)
{
    const qint64 end = m_now + ms;
    // The map is looked up afresh each round because a callback may add or remove entries. With a
    // 20 ms timer that restarts itself, advance(50) from 1,000,000 fires at 1,000,020 and
    // 1,000,040, then leaves the wait for 1,000,060 pending.
    while (!m_calls.empty() && m_calls.begin()->first <= end) {
        auto it = m_calls.begin();
        m_now = it->first;
        auto fn = std::move(it->second.fn);
        // Erased before the call, since the callback could otherwise invalidate the iterator by
        // stopping its own timer.
        m_calls.erase(it);
        fn();
    }
    m_now = end;
}

}  // namespace kx
