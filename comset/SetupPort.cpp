/*
 * Claims the serial port for setup work through the owner mark in LinkTiming, and gives it back.
 * Callers ask mayTake() first, since take() sets the mark without looking at who holds it. At most
 * one request is tracked, its id in m_request, with 0 for none.
 */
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

namespace {
bool SameLine(const LineSettings& a, const LineSettings& b)
{
    return a.baud == b.baud && a.dataBits == b.dataBits && a.stopBits == b.stopBits && a.parity == b.parity;
}
}  // namespace

bool SetupPort::take(const LineSettings& line, QString& error)
{
    LineEngine& e = engine();
    if (m_port.isOpen() && m_timing.PortOwner == OwnerSetup) {
        if (!SameLine(line, m_port.lineSettings()))
            e.changeLine(line);
        return true;
    }
    m_port.setLineSettings(line);
    m_timing.PortOwner = OwnerSetup;
    if (!e.open()) {
        error = m_port.errorString();
        // Without this a failed open would leave the port marked as held by the setup.
        m_timing.PortOwner = OwnerNone;
        return false;
    }
    return true;
}

void SetupPort::send(LineRequest request)
{
    forget();
    m_request = engine().submit(std::move(request));
}

void SetupPort::forget()
{
    if (m_request != 0)
        engine().cancel(std::exchange(m_request, 0));
}

void SetupPort::release()
{
    forget();
    if (m_timing.PortOwner == OwnerSetup)
        m_timing.PortOwner = OwnerNone;
    engine().close();
}

}  // namespace kx
