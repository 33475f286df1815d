#include "SetupPort.h"

#include "codec/Messages.h"

namespace kx {

bool SetupPort::mayTake(QString& error) const
{
    if (m_timing.MayOpen(OwnerSetup))
        return true;
    error = msg::ComPortInUse(m_timing.PortOwner);
    return false;
}

bool SetupPort::take(const LineSettings& line, QString& error)
{
    m_port.setLineSettings(line);
    m_timing.PortOwner = OwnerSetup;
    if (!m_port.isOpen() && !m_port.open()) {
        error = m_port.errorString();
        m_timing.PortOwner = OwnerNone;
        return false;
    }
    if (m_trigger == 0)
        m_trigger = m_port.addTimerTrigger();
    return true;
}

void SetupPort::send(const QByteArray& frame, int ticks)
{
    m_port.read();
    m_port.putBlock(frame);
    arm(m_port.replyTicks(ticks));
}

void SetupPort::stopTimer()
{
    if (m_trigger)
        m_port.setTimerTrigger(m_trigger, 0, false);
}

void SetupPort::release()
{
    if (m_port.isOpen()) {
        m_timing.PortOwner = OwnerNone;
        m_port.close();
    } else if (m_timing.PortOwner == OwnerSetup) {
        m_timing.PortOwner = OwnerNone;
    }
}

}  // namespace kx
