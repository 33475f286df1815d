#include "EpollDispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kx {

namespace {

qint64 NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int MaxEvents = 64;

}  // namespace

EpollDispatcher::EpollDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent),
      m_epoll(epoll_create1(EPOLL_CLOEXEC)),
      m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_epoll >= 0 && m_wake >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = m_wake;
        if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev) != 0) {
            ::close(m_wake);
            m_wake = -1;
        }
    }
}

EpollDispatcher::~EpollDispatcher()
{
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

EpollDispatcher* EpollDispatcher::current()
{
    return qobject_cast<EpollDispatcher*>(QAbstractEventDispatcher::instance(QThread::currentThread()));
}

void EpollDispatcher::schedule(int id, Timer& t)
{
    t.due = m_deadlines.emplace(t.deadlineUs, id);
}

void EpollDispatcher::forgetTimer(std::unordered_map<int, Timer>::iterator it)
{
    m_deadlines.erase(it->second.due);
    m_timers.erase(it);
}

int EpollDispatcher::waitUs(qint64 us, std::function<void()> fn)
{
    // Wait ids count down from -1 and never meet Qt's positive timer ids.
    if (--m_nextWaitId >= 0)
        m_nextWaitId = -1;
    while (m_timers.count(m_nextWaitId) != 0)
        m_nextWaitId = m_nextWaitId == INT_MIN ? -1 : m_nextWaitId - 1;
    Timer& t = m_timers[m_nextWaitId];
    t.deadlineUs = NowUs() + std::max<qint64>(0, us);
    t.fn = std::move(fn);
    schedule(m_nextWaitId, t);
    return m_nextWaitId;
}

void EpollDispatcher::cancelWait(int waitId)
{
    if (waitId >= 0)
        return;
    auto it = m_timers.find(waitId);
    if (it != m_timers.end())
        forgetTimer(it);
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject* object)
{
    if (timerId <= 0 || !object)
        return;
    auto old = m_timers.find(timerId);
    if (old != m_timers.end())
        forgetTimer(old);
    Timer& t = m_timers[timerId];
    t.interval = int(std::clamp<qint64>(interval, 0, INT_MAX));
    // Every timer keeps its interval to the microsecond: a coarse one
    // merging its wake-up with others is not worth the bookkeeping here.
    t.intervalUs = std::max<qint64>(0, interval) * 1000;
    t.type = timerType;
    t.object = object;
    t.deadlineUs = NowUs() + t.intervalUs;
    schedule(timerId, t);
}

bool EpollDispatcher::unregisterTimer(int timerId)
{
    auto it = m_timers.find(timerId);
    if (timerId <= 0 || it == m_timers.end())
        return false;
    forgetTimer(it);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject* object)
{
    bool any = false;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->first > 0 && it->second.object == object) {
            m_deadlines.erase(it->second.due);
            it = m_timers.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> list;
    for (const auto& [id, t] : m_timers)
        if (id > 0 && t.object == object)
            list.append(TimerInfo(id, t.interval, t.type));
    return list;
}

int EpollDispatcher::remainingTime(int timerId)
{
    auto it = m_timers.find(timerId);
    if (timerId <= 0 || it == m_timers.end())
        return -1;
    return int(std::max<qint64>(0, (it->second.deadlineUs - NowUs() + 999) / 1000));
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    if (fd < 0 || type < 0 || type > 2)
        return;
    m_watched[fd].notifiers[type] = notifier;
    updateWatch(fd);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    std::replace(m_pending.begin(), m_pending.end(), notifier, static_cast<QSocketNotifier*>(nullptr));
    auto it = m_watched.find(fd);
    if (it == m_watched.end() || type < 0 || type > 2 || it->second.notifiers[type] != notifier)
        return;
    it->second.notifiers[type] = nullptr;
    updateWatch(fd);
}

void EpollDispatcher::updateWatch(int fd)
{
    auto it = m_watched.find(fd);
    if (it == m_watched.end())
        return;
    Watched& w = it->second;
    epoll_event ev{};
    ev.data.fd = fd;
    if (w.notifiers[QSocketNotifier::Read])
        ev.events |= EPOLLIN;
    if (w.notifiers[QSocketNotifier::Write])
        ev.events |= EPOLLOUT;
    if (w.notifiers[QSocketNotifier::Exception])
        ev.events |= EPOLLPRI;
    if (ev.events == 0) {
        // Nobody listens: out of the set, or a hang-up would wake the loop
        // for nothing until the descriptor is closed.
        if (w.inEpoll)
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        if (w.alwaysReady)
            --m_alwaysReady;
        m_watched.erase(it);
        return;
    }
    if (w.alwaysReady)
        return;
    if (w.inEpoll && epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) == 0)
        return;
    // Not in the set (or it fell out when the descriptor was closed and its
    // number given to a new one): add it.
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) == 0 || (errno == EEXIST && epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) == 0)) {
        w.inEpoll = true;
        return;
    }
    w.inEpoll = false;
    if (errno == EPERM) {
        // A regular file or a directory: poll calls it always ready, and so
        // do we.
        w.alwaysReady = true;
        ++m_alwaysReady;
    }
}

void EpollDispatcher::wakeUp()
{
    // From our own thread the loop is not waiting (it is running whoever
    // posted), so a note for the next round is enough; only another thread
    // needs the event file.
    if (QThread::currentThread() == thread()) {
        m_postedHere = true;
        return;
    }
    if (m_wakePending.testAndSetAcquire(0, 1)) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
}

void EpollDispatcher::interrupt()
{
    m_interrupted.storeRelease(1);
    wakeUp();
}

void EpollDispatcher::drainWake()
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t r = ::read(m_wake, &count, sizeof count);
    m_wakePending.storeRelease(0);
}

qint64 EpollDispatcher::timeoutNs() const
{
    if (m_deadlines.empty())
        return -1;
    const qint64 us = m_deadlines.begin()->first - NowUs();
    return us <= 0 ? 0 : us * 1000;
}

int EpollDispatcher::activateNotifiers()
{
    int told = 0;
    // A notifier told first may disable or delete one later in the list:
    // unregistering blanks its place, so it is passed over.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        QSocketNotifier* n = m_pending[i];
        if (!n)
            continue;
        m_pending[i] = nullptr;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(n, &event);
        ++told;
    }
    m_pending.clear();
    return told;
}

int EpollDispatcher::activateTimers()
{
    const qint64 now = NowUs();
    // What is due now, and only that: a timer started by one that fires
    // waits for the next round, as do the ones that fire again at once.
    std::vector<int> due;
    for (auto it = m_deadlines.begin(); it != m_deadlines.end() && it->first <= now; ++it)
        due.push_back(it->second);
    int fired = 0;
    for (int id : due) {
        auto it = m_timers.find(id);
        if (it == m_timers.end() || it->second.deadlineUs > now || it->second.running)
            continue;
        Timer& t = it->second;
        if (id < 0) {
            std::function<void()> fn = std::move(t.fn);
            forgetTimer(it);
            ++fired;
            if (fn)
                fn();
            continue;
        }
        // Next time on the old beat, unless that has already gone by.
        m_deadlines.erase(t.due);
        t.deadlineUs += t.intervalUs;
        if (t.deadlineUs <= now)
            t.deadlineUs = now + t.intervalUs;
        schedule(id, t);
        t.running = true;
        QObject* object = t.object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        ++fired;
        // The timer may have been killed, or killed and its id given again.
        auto again = m_timers.find(id);
        if (again != m_timers.end() && again->second.object == object)
            again->second.running = false;
    }
    return fired;
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    m_interrupted.storeRelaxed(0);
    emit awake();
    // Posted events are sent just below, so a wake-up asked for them is
    // spent now rather than costing the next wait a turn for nothing. The
    // event file is read before the flag is cleared: the other way round, a
    // post from another thread in between would leave the flag set with
    // nothing in the file, and no later post would wake us.
    if (m_wakePending.loadAcquire())
        drainWake();
    m_postedHere = false;
    QCoreApplication::sendPostedEvents();

    // Events posted while those were sent wait for the next round, which
    // must not block.
    const bool wait = (flags & QEventLoop::WaitForMoreEvents) && !m_interrupted.loadAcquire() && !m_postedHere
                      && m_alwaysReady == 0;
    qint64 ns = wait ? timeoutNs() : 0;
    if (flags & QEventLoop::X11ExcludeTimers)
        ns = wait ? -1 : 0;
    if (wait)
        emit aboutToBlock();

    epoll_event events[MaxEvents];
    int n;
    do {
        if (ns < 0) {
            n = epoll_wait(m_epoll, events, MaxEvents, -1);
        } else {
            timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
            n = epoll_pwait2(m_epoll, events, MaxEvents, &ts, nullptr);
            if (n < 0 && errno == ENOSYS) {
                // An older kernel: whole milliseconds, rounded up so that a
                // wait never ends early.
                n = epoll_wait(m_epoll, events, MaxEvents, int(std::min<qint64>((ns + 999'999) / 1'000'000, INT_MAX)));
            }
        }
    } while (n < 0 && errno == EINTR && !m_interrupted.loadAcquire());

    int handled = 0;
    const bool sockets = !(flags & QEventLoop::ExcludeSocketNotifiers);
    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == m_wake) {
            drainWake();
            ++handled;
            continue;
        }
        auto it = m_watched.find(fd);
        if (!sockets || it == m_watched.end())
            continue;
        const uint32_t e = events[i].events;
        QSocketNotifier* const* ns3 = it->second.notifiers;
        // The same mapping as poll's: a hang-up or an error is for the
        // reader to find, an error also for the writer.
        if (ns3[QSocketNotifier::Read] && (e & (EPOLLIN | EPOLLHUP | EPOLLERR)))
            m_pending.push_back(ns3[QSocketNotifier::Read]);
        if (ns3[QSocketNotifier::Write] && (e & (EPOLLOUT | EPOLLERR)))
            m_pending.push_back(ns3[QSocketNotifier::Write]);
        if (ns3[QSocketNotifier::Exception] && (e & EPOLLPRI))
            m_pending.push_back(ns3[QSocketNotifier::Exception]);
    }
    if (sockets && m_alwaysReady > 0)
        for (const auto& [fd, w] : m_watched)
            if (w.alwaysReady)
                for (int type : {int(QSocketNotifier::Read), int(QSocketNotifier::Write)})
                    if (w.notifiers[type])
                        m_pending.push_back(w.notifiers[type]);
    handled += activateNotifiers();
    if (!(flags & QEventLoop::X11ExcludeTimers))
        handled += activateTimers();
    return handled > 0;
}

}  // namespace kx
