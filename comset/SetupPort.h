// The port as the PC port dialog's two jobs use it (the search and the
// change of a KXC's settings): taken for the dialog only when no other
// window holds it, one time-out trigger, and given back whole whether the
// job ends, fails or the device goes away.
#pragma once

#include "codec/LinkTiming.h"
#include "serial/SerialPort.h"

#include <QString>

namespace kx {

class SetupPort {
public:
    SetupPort(SerialPort& port, LinkTiming& timing) : m_port(port), m_timing(timing) {}

    SerialPort& port() { return m_port; }
    int trigger() const { return m_trigger; }

    // False with the "in use" text when another window holds the port.
    bool mayTake(QString& error) const;
    // Opens the port (when it is not open yet) for the dialog at `line`;
    // false with the system's reason.
    bool take(const LineSettings& line, QString& error);
    // Drops what is left of an earlier answer, sends `frame` and arms the
    // time-out for `ticks` (or the port's reply time-out, when the user set one).
    void send(const QByteArray& frame, int ticks);
    void arm(int ticks) { m_port.setTimerTrigger(m_trigger, ticks, true); }
    void stopTimer();
    // Closes the port and frees it for the other windows.
    void release();

private:
    SerialPort& m_port;
    LinkTiming& m_timing;
    int m_trigger = 0;
};

}  // namespace kx
