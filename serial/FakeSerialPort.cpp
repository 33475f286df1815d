/*
 * Stands in for a serial line in memory: written blocks are recorded and passed to onWrite, and
 * injected bytes wait in a buffer until read. Time is a tick counter that only advanceTicks()
 * moves, and timer triggers are measured against it. Writing and injecting do nothing until open()
 * has succeeded.
 */
#include "FakeSerialPort.h"

namespace kx {

void FakeSerialPort::setLineSettings(const LineSettings& s)
{
    // Parity 3 means no change here: the parity set before survives while the other settings are
    // replaced.
    const int keepParity = m_line.parity;
    m_line = s;
    if (s.parity == 3)
        m_line.parity = keepParity;
}

bool FakeSerialPort::open()
{
    // A failure set by failNextOpen() is used up by one open; the next one succeeds.
    if (!m_failOpen.isEmpty()) {
        m_error = m_failOpen;
        m_failOpen.clear();
        return false;
    }
    m_open = true;
    ++openCount;
    return true;
}

void FakeSerialPort::close()
{
    m_open = false;
    // Triggers are switched off but not removed, so handles stay valid after a reopen.
    for (auto& t : m_triggers)
        t.on = false;
    m_rx.clear();
}

int FakeSerialPort::addTimerTrigger()
{
    m_triggers.push_back({});
    return int(m_triggers.size());
}

void FakeSerialPort::setTimerTrigger(int handle, int ticks, bool on)
{
    if (handle < 1 || handle > int(m_triggers.size()))
        return;
    Trigger& t = m_triggers[handle - 1];
    t.on = on;
    // Zero or negative ticks count as 1, so a trigger is never due at the moment it is set.
    t.due = m_now + std::max(1, ticks);
}

void FakeSerialPort::putBlock(const QByteArray& data)
{
    if (!m_open)
        return;
    written << data;
    if (onWrite)
        onWrite(data);
}

QByteArray FakeSerialPort::read(int count)
{
    const int n = count < 0 ? int(m_rx.size()) : std::min<int>(count, int(m_rx.size()));
    QByteArray out = m_rx.left(n);
    m_rx.remove(0, n);
    return out;
}

void FakeSerialPort::inject(const QByteArray& bytes)
{
    if (!m_open || bytes.isEmpty())
        return;
    m_rx += bytes;
    emit dataAvailable(int(m_rx.size()));
}

void FakeSerialPort::loseDevice(const QString& text)
{
    if (!m_open)
        return;
    m_open = false;  // like the real port: triggers keep running
    m_rx.clear();
    m_error = text;
    emit portLost(text);
}

void FakeSerialPort::advanceTicks(int ticks)
{
    const long long end = m_now + ticks;
    while (true) {
        // Picks the earliest due trigger again on each pass, because a slot may set or stop
        // triggers. From 0, advancing 10 with one due at 3 fires it at 3; if its slot sets it for
        // 4 more ticks, it fires again at 7. Equal due times go to the lower handle.
        int next = -1;
        for (int i = 0; i < int(m_triggers.size()); ++i)
            if (m_triggers[i].on && m_triggers[i].due <= end
                && (next < 0 || m_triggers[i].due < m_triggers[next].due))
                next = i;
        if (next < 0)
            break;
        m_now = m_triggers[next].due;
        // Switched off before the signal, so a slot that sets the same trigger again is not
        // undone.
        m_triggers[next].on = false;
        emit triggerExpired(next + 1);
    }
    m_now = end;
}

bool FakeSerialPort::triggerRunning(int handle) const
{
    return handle >= 1 && handle <= int(m_triggers.size()) && m_triggers[handle - 1].on;
}

int FakeSerialPort::ticksLeft(int handle) const
{
    return triggerRunning(handle) ? int(m_triggers[handle - 1].due - m_now) : -1;
}

}  // namespace kx
