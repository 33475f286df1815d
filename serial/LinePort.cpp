/*
 * Forwards each serial port call to one of two owned ports, a local one and a network one. Port
 * number, line settings and new triggers go to both, so the idle one can take over, while data and
 * trigger arming go to the active one alone. The active port changes only in open(), and only
 * while it is closed.
 */
#include "LinePort.h"

namespace kx {

LinePort::LinePort(Resolver resolver, QObject* parent)
    : SerialPort(parent), m_resolver(resolver), m_local(resolver), m_net(resolver)
{
    for (SerialPort* p : {static_cast<SerialPort*>(&m_local), static_cast<SerialPort*>(&m_net)}) {
        connect(p, &SerialPort::dataAvailable, this, [this, p](int n) {
            // Tested when the signal arrives, so the connections survive a switch of the active
            // port and the idle side stays silent.
            if (p == m_active)
                emit dataAvailable(n);
        });
        connect(p, &SerialPort::triggerExpired, this, [this, p](int h) {
            if (p == m_active)
                emit triggerExpired(h);
        });
        connect(p, &SerialPort::portLost, this, [this, p](const QString& text) {
            if (p != m_active)
                return;
            m_error = text;
            emit portLost(text);
        });
    }
}

SerialPort& LinePort::chosen() const
{
    // Without a resolver the text is empty, which selects the local port. A malformed network
    // address still selects the network port, whose open() then reports what is wrong with it.
    const QString target = m_resolver ? m_resolver(m_port) : QString();
    if (NetworkAddress::LooksLikeUrl(target))
        return const_cast<NetworkPort&>(m_net);
    return const_cast<QtSerialPort&>(m_local);
}

void LinePort::setPortNumber(int com)
{
    m_port = com;
    m_local.setPortNumber(com);
    m_net.setPortNumber(com);
}

void LinePort::setLineSettings(const LineSettings& s)
{
    m_local.setLineSettings(s);
    m_net.setLineSettings(s);
    // Read back rather than copied from s, because a port may keep a value of its own: NetworkPort
    // holds on to its old parity when given 3.
    m_line = m_active->lineSettings();
}

bool LinePort::open()
{
    if (m_active->isOpen())
        return true;
    SerialPort& next = chosen();
    if (&next != m_active) {
        // Triggers keep their handles; the idle side's are stopped.
        m_active->close();
        m_active = &next;
    }
    const bool ok = m_active->open();
    m_error = m_active->errorString();
    return ok;
}

void LinePort::close()
{
    m_local.close();
    m_net.close();
}

bool LinePort::isOpen() const { return m_active->isOpen(); }

int LinePort::addTimerTrigger()
{
    // Both sides hand out handles 1, 2, ... in step.
    m_net.addTimerTrigger();
    return m_local.addTimerTrigger();
}

void LinePort::setTimerTrigger(int handle, int ticks, bool on) { m_active->setTimerTrigger(handle, ticks, on); }

void LinePort::putBlock(const QByteArray& data) { m_active->putBlock(data); }

QByteArray LinePort::read(int count) { return m_active->read(count); }

int LinePort::bytesWaiting() const { return m_active->bytesWaiting(); }

// An open port answers for itself even if the mapping has changed since; a closed one answers for
// what the next open() would pick.
bool LinePort::modbusOnly() const { return m_active->isOpen() ? m_active->modbusOnly() : chosen().modbusOnly(); }

QString LinePort::fixedLineReason() const
{
    return m_active->isOpen() ? m_active->fixedLineReason() : chosen().fixedLineReason();
}

}  // namespace kx
