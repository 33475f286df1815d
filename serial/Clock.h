// Wall clock and deferred calls, behind an interface so that tests can run
// time (record stamps, the gap between RTU requests) by hand.
#pragma once

#include <QObject>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace kx {

// A one-shot timer that is started again and again: an owner that keeps
// waiting for the same thing (a reply's deadline, a quiet line) holds one
// instead of leaving a new deferred call behind at every wait. Starting it
// again replaces the earlier wait; stop() and destruction call it off, so
// its callback never runs after either.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void start(int ms) = 0;
    // The same to the microsecond (a clock that only knows milliseconds
    // rounds up).
    virtual void startUs(qint64 us) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;
    // Runs fn after ms milliseconds on the user-interface thread, unless
    // `context` is destroyed first. Never blocks.
    virtual void callLater(int ms, QObject* context, std::function<void()> fn) = 0;
    // The time to the microsecond, for waits shorter than a millisecond
    // matters to (RTU's 1.75 ms between frames): timers take them with
    // ClockTimer::startUs. A clock that only knows milliseconds multiplies.
    virtual qint64 nowUs() const { return nowMs() * 1000; }
    // A timer that runs fn on the user-interface thread each time a wait it
    // was started for ends.
    virtual std::unique_ptr<ClockTimer> makeTimer(std::function<void()> fn) = 0;
};

// The real clock: QDateTime for the time, QTimer::singleShot for calls.
class SystemClock : public Clock {
public:
    qint64 nowMs() const override;
    void callLater(int ms, QObject* context, std::function<void()> fn) override;
    // A monotonic clock.
    qint64 nowUs() const override;
    // Milliseconds on a precise Qt timer; microseconds on the epoll loop's
    // own waits where it runs, else on a timer file made once with the timer.
    std::unique_ptr<ClockTimer> makeTimer(std::function<void()> fn) override;
    static SystemClock& instance();
    // Asks the kernel to fire this process's timers on time. By default it
    // may defer a wake-up by up to 50 µs to merge it with others; a 20 ms RTU
    // gap timer then averages ~20.35 ms, which costs a polling master a
    // percent or two of its line. Call once at start-up; harmless where the
    // kernel does not offer it.
    static void SharpenTimers();
};

// A clock that moves only when the test says so.
class ManualClock : public Clock {
public:
    ManualClock() = default;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    ~ManualClock() override;
    qint64 nowMs() const override { return m_now; }
    void callLater(int ms, QObject* context, std::function<void()> fn) override;
    std::unique_ptr<ClockTimer> makeTimer(std::function<void()> fn) override;
    // Moves time forward, running every call that falls due, in order
    // (deferred calls and started timers alike).
    void advance(qint64 ms);
    int pendingCalls() const { return int(m_calls.size()); }

private:
    class Timer;
    friend class Timer;
    struct Call {
        std::function<void()> fn;
        const Timer* timer = nullptr;  // the timer this wait belongs to, if any
    };
    void forget(const Timer* timer);

    qint64 m_now = 1'000'000;
    std::multimap<qint64, Call> m_calls;
    std::set<Timer*> m_timers;  // live timers, told when the clock goes first
};

}  // namespace kx
