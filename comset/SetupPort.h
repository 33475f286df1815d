// The port as the PC port dialog's two jobs use it (the search and the
// change of a KXC's settings): taken for the dialog only when no other
// window holds it, talked through the line's engine, and given back whole
// whether the job ends, fails or the device goes away.
#pragma once

#include "codec/LinkTiming.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serial/SerialPort.h"

#include <QString>

namespace kx {

class SetupPort {
public:
    SetupPort(SerialPort& port, LinkTiming& timing, Clock& clock = SystemClock::instance())
        : m_port(port), m_timing(timing), m_clock(clock)
    {
    }

    SerialPort& port() { return m_port; }
    LineEngine& engine() { return LineEngine::of(m_port, m_clock); }

    // False with the "in use" text when another window holds the port.
    bool mayTake(QString& error) const;
    // Opens the port for the dialog at `line` (the engine then waits for the
    // line to fall quiet); when it is open already, moves it to `line` when
    // that differs. False with the system's reason.
    bool take(const LineSettings& line, QString& error);
    // Submits one exchange; a request still in flight is forgotten first.
    void send(LineRequest request);
    // Forgets the answer of the request in flight.
    void forget();
    // Frees the port for the other windows; the engine closes it once the
    // reply in flight (if any) is in or timed out.
    void release();

private:
    SerialPort& m_port;
    LinkTiming& m_timing;
    Clock& m_clock;
    int m_request = 0;
};

}  // namespace kx
