// A program-side serial port wired to an in-process SimBus, for tests and
// tools that want whole conversations with simulated controllers without a
// pseudo-terminal.
//
//   ManualClock clock;
//   SimBus bus;
//   bus.addController({.address = 1, .family = SimFamily::KXB});
//   SimSerialPort port(bus, clock);
//   port.setLineSettings({9600, 7, 1, 1});  // must match the controller
//   port.open();
//   port.putBlock(":010347000002B3\r\n");
//   clock.advance(50);        // the reply arrives as dataAvailable(19)
//
// - putBlock hands the bytes to the bus at once; each reply is delivered as
//   the wire would: its first bytes one character after the turnaround, the
//   rest at the line's pace (bytes due in the same millisecond together), the
//   last one after the whole delay the bus gives the reply. With wire timing
//   off the bus gives no delay and the reply comes as one dataAvailable event
//   at the next run of the clock (the next event-loop turn with SystemClock,
//   the next advance(0) with ManualClock).
// - The bus sees every line setting exactly (data bits and parity included):
//   a port set to other settings than a controller's gets no answer from it.
// - Timer triggers run on the same clock, one tick = 55 ms.
// - close() drops replies still on their way and stops every trigger.
// - failNextOpen(text) makes the next open() fail with that error text.
// - loseDevice(text) closes the port under its user and reports portLost.
#pragma once

#include "SimBus.h"
#include "serial/Clock.h"
#include "serial/SerialPort.h"

#include <vector>

namespace kx {

class SimSerialPort : public SerialPort {
    Q_OBJECT
public:
    // The clock defaults to the system clock.
    explicit SimSerialPort(SimBus& bus, Clock& clock = SystemClock::instance(), QObject* parent = nullptr);

    void setPortNumber(int com) override { m_port = com; }
    void setLineSettings(const LineSettings& s) override;
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int addTimerTrigger() override;
    void setTimerTrigger(int handle, int ticks, bool on) override;
    void putBlock(const QByteArray& data) override;
    QByteArray read(int count = -1) override;
    int bytesWaiting() const override { return int(m_rx.size()); }

    void failNextOpen(const QString& error) { m_failOpen = error; }
    // The device goes away (a pulled adapter): the port closes, replies on
    // their way are dropped, triggers run on, and portLost(text) is raised.
    void loseDevice(const QString& text);
    SimBus& bus() { return m_bus; }
    QList<QByteArray> written;  // every block sent, in order

private:
    SimBus& m_bus;
    Clock& m_clock;
    bool m_open = false;
    QString m_failOpen;
    QByteArray m_rx;
    int m_session = 0;               // bumped by close(): late replies are dropped
    std::vector<int> m_generation;   // per trigger: bumped by every set
};

}  // namespace kx
