// The line side of the simulator: bytes that arrive on a device go to the
// bus, and each reply is written back as it would come off the wire: its
// first byte one character after the turnaround, the rest at the line's
// pace, the last one when the reply's whole wire time has passed. Subclasses
// provide the device: a pseudo-terminal or a real serial port.
//
// The last byte's time is kept to the microsecond: a timer takes the event
// loop to within a millisecond of the moment, and a short sleep and spin do
// the rest. A timer alone fires a quarter of a millisecond late on average,
// which at 38400 baud is several percent of an exchange and would make every
// master on this line look slower than it is. The bytes before it go out in
// chunks, each when a timer finds them due (never early, at most about a
// millisecond late), so a slow reply costs a timer a millisecond or so, not
// a spin.
#pragma once

#include "SimBus.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

namespace kx {

class SimLineServer : public QObject {
    Q_OBJECT
public:
    explicit SimLineServer(SimBus& bus, QObject* parent = nullptr);
    ~SimLineServer() override = default;

    virtual bool start(QString* error) = 0;
    virtual void stop() = 0;
    // The device a program opens to reach the bus.
    virtual QString devicePath() const = 0;

    SimBus& bus() { return m_bus; }
    qint64 nowMs() const { return m_clock.elapsed(); }
    // A device that never stops sending shares the line: one byte from the
    // bus's fault rules every `periodMs` (0: every millisecond).
    void startBabble(int periodMs);
    // Requests and replies handled so far.
    int requestBatches() const { return m_batches; }

protected:
    // Called by the subclass with every batch it reads.
    void received(const QByteArray& bytes, const ObservedLine& line);
    virtual void send(const QByteArray& bytes) = 0;

private:
    struct Paced;
    // Sends the bytes of `p` that are due and waits for the next ones.
    void pace(const std::shared_ptr<Paced>& p);
    // Sends the bytes when the clock reaches dueNs.
    void sendAt(qint64 dueNs, const QByteArray& bytes);

    SimBus& m_bus;
    QElapsedTimer m_clock;
    int m_batches = 0;
};

}  // namespace kx
