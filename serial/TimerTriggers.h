// The timer triggers of a port on a real line: one precise single-shot
// QTimer each, so a time-out fires when it is due, and stopping one also
// drops an expiry that has not been delivered yet.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

class TimerTriggers {
public:
    explicit TimerTriggers(std::function<void(int handle)> expired) : m_expired(std::move(expired)) {}

    // A new trigger, initially off; handles count from 1.
    int add()
    {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        const int handle = int(m_timers.size()) + 1;
        QObject::connect(timer.get(), &QTimer::timeout, [this, handle] { m_expired(handle); });
        m_timers.push_back(std::move(timer));
        return handle;
    }
    // Arms the trigger to expire after `ms` (restarting it), or stops it.
    void set(int handle, int ms, bool on)
    {
        if (handle < 1 || handle > int(m_timers.size()))
            return;
        QTimer* t = m_timers[size_t(handle - 1)].get();
        if (on)
            t->start(ms);
        else
            t->stop();
    }
    void stopAll()
    {
        for (auto& t : m_timers)
            t->stop();
    }

private:
    std::function<void(int)> m_expired;
    std::vector<std::unique_ptr<QTimer>> m_timers;
};

}  // namespace kx
