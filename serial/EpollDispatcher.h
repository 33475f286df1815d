// An event dispatcher for a process that serves many lines at once.
//
// Qt's own dispatchers ask the kernel about every open descriptor each time
// the loop wakes (poll): a gateway with eight lines and their clients has
// some sixty, and wakes about a thousand times a second. This one keeps them
// in an epoll set, so a wake-up costs what became ready and nothing more.
// It also keeps its own timers to the microsecond, which spares the line
// engines a timer file each for the gap between RTU frames.
//
// Linux only. Install it before the application object is made:
//     QCoreApplication::setEventDispatcher(new kx::EpollDispatcher);
#pragma once

#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace kx {

class EpollDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    explicit EpollDispatcher(QObject* parent = nullptr);
    ~EpollDispatcher() override;

    // The dispatcher of the calling thread when it is one of these, else null.
    static EpollDispatcher* current();
    // Whether the kernel gave what it needs (an epoll set and an event
    // file); when not, install Qt's own dispatcher instead.
    bool isValid() const { return m_epoll >= 0 && m_wake >= 0; }

    // Runs fn once, `us` microseconds from now, from the event loop. The
    // number it gives is for cancelWait(); it is never 0.
    int waitUs(qint64 us, std::function<void()> fn);
    // Calls a wait off; a wait that has run or was called off is ignored.
    void cancelWait(int waitId);

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

private:
    struct Timer {
        qint64 deadlineUs = 0;
        qint64 intervalUs = 0;
        int interval = 0;  // as Qt gave it, in ms
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;   // a Qt timer's object; null for a wait
        std::function<void()> fn;    // a wait's call
        bool running = false;        // its timer event is being delivered
        std::multimap<qint64, int>::iterator due;
    };
    struct Watched {
        QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};  // read, write, exception
        bool inEpoll = false;
        bool alwaysReady = false;  // a file epoll refuses (a regular file): ready as poll says it is
    };

    void schedule(int id, Timer& t);
    void forgetTimer(std::unordered_map<int, Timer>::iterator it);
    void updateWatch(int fd);
    int activateTimers();
    int activateNotifiers();
    qint64 timeoutNs() const;
    void drainWake();

    int m_epoll = -1;
    int m_wake = -1;  // eventfd that wakeUp() writes
    QAtomicInt m_wakePending = 0;
    QAtomicInt m_interrupted = 0;
    bool m_postedHere = false;  // posted from this thread since the last round
    std::unordered_map<int, Timer> m_timers;   // Qt timers by id (>0), waits by id (<0)
    std::multimap<qint64, int> m_deadlines;    // deadline (µs) -> timer id
    int m_nextWaitId = 0;
    std::unordered_map<int, Watched> m_watched;  // by descriptor
    int m_alwaysReady = 0;
    std::vector<QSocketNotifier*> m_pending;   // ready, not yet told; cleared when unregistered
};

}  // namespace kx
