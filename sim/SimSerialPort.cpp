/*
 * Stands in for a serial port by passing written blocks straight to a simulated bus and playing
 * its replies back through the clock. Callbacks already queued are not withdrawn; each carries the
 * session or generation number it was made with and does nothing once that number has moved on.
 */
#include "SimSerialPort.h"

#include "codec/LinkTiming.h"

#include <algorithm>

namespace kx {

SimSerialPort::SimSerialPort(SimBus& bus, Clock& clock, QObject* parent)
    : SerialPort(parent), m_bus(bus), m_clock(clock)
{
}

void SimSerialPort::setLineSettings(const LineSettings& s)
{
    const int keepParity = m_line.parity;
    m_line = s;
    // Parity 3 leaves the earlier parity in force while the other settings change, so the old
    // value has to be saved before the assignment.
    if (s.parity == 3)
        m_line.parity = keepParity;
}

bool SimSerialPort::open()
{
    // The failure is used up here, so the following open() succeeds.
    if (!m_failOpen.isEmpty()) {
        m_error = m_failOpen;
        m_failOpen.clear();
        return false;
    }
    m_open = true;
    m_error.clear();
    return true;
}

void SimSerialPort::close()
{
    m_open = false;
    m_rx.clear();
    ++m_session;
    for (int& g : m_generation)
        ++g;
}

void SimSerialPort::loseDevice(const QString& text)
{
    if (!m_open)
        return;
    m_open = false;
    m_rx.clear();
    ++m_session;
    m_error = text;
    emit portLost(text);
}

int SimSerialPort::addTimerTrigger()
{
    m_generation.push_back(0);
    return int(m_generation.size());
}

void SimSerialPort::setTimerTrigger(int handle, int ticks, bool on)
{
    if (handle < 1 || handle > int(m_generation.size()))
        return;
    // Each call, on or off, outdates the timer set before it. A trigger fires once per call, and 0
    // ticks count as 1.
    const int gen = ++m_generation[size_t(handle - 1)];
    if (!on)
        return;
    m_clock.callLater(std::max(1, ticks) * TickMs, this, [this, handle, gen] {
        if (m_open && m_generation[size_t(handle - 1)] == gen)
            emit triggerExpired(handle);
    });
}

void SimSerialPort::putBlock(const QByteArray& data)
{
    if (!m_open)
        return;
    written << data;
    ObservedLine line;
    line.baud = m_line.baud;
    line.dataBits = m_line.dataBits;
    line.parity = m_line.parity;
    line.stopBits = m_line.stopBits;
    const QList<SimBus::Reply> replies = m_bus.receive(data, line, m_clock.nowMs());
    const int session = m_session;
    for (const SimBus::Reply& r : replies) {
        // Bytes that fall due in the same millisecond arrive together; the
        // last one keeps the reply's own delay.
        const int n = int(r.bytes.size());
        for (int k = 0; k < n;) {
            // Due times round up to whole milliseconds: bytes due at 3260, 3520 and 3780 us all
            // arrive at 4 ms in one event. The last byte, or a whole reply without character
            // timing, waits for delayMs.
            const int ms = k == n - 1 || r.charUs <= 0 ? r.delayMs
                                                       : int(std::max<qint64>(0, (r.byteDueUs(k) + 999) / 1000));
            int end = k + 1;
            while (end < n - 1 && r.charUs > 0 && (r.byteDueUs(end) + 999) / 1000 <= ms)
                ++end;
            if (r.charUs <= 0 || ms >= r.delayMs)
                end = n;
            m_clock.callLater(std::min(ms, r.delayMs), this, [this, session, bytes = r.bytes.mid(k, end - k)] {
                if (!m_open || session != m_session)
                    return;
                m_rx += bytes;
                emit dataAvailable(int(m_rx.size()));
            });
            k = end;
        }
    }
}

QByteArray SimSerialPort::read(int count)
{
    const int n = count < 0 ? int(m_rx.size()) : std::min<int>(count, int(m_rx.size()));
    QByteArray out = m_rx.left(n);
    m_rx.remove(0, n);
    return out;
}

}  // namespace kx
