// A bus of simulated controllers. Request bytes go in as they arrive from the
// line, with what the line shows of its settings; reply bytes come out with
// the delay after which they are complete on the wire.
//
// Each controller hears the line through its own framing and answers only
// when the line's settings agree with its own: request wire time +
// turnaround + reply wire time at the controller's baud rate and character
// size (when wire timing is on), plus the controller's own working time
// (a boot-loader erase) and any injected slowness.
#pragma once

#include "FaultInjector.h"
#include "SimController.h"
#include "SimFramer.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

class SimBus {
public:
    SimBus();
    ~SimBus();

    SimController& addController(const SimControllerConfig& config);
    int controllerCount() const { return int(m_units.size()); }
    SimController& controller(int i) { return *m_units[size_t(i)]->ctl; }
    // The controller at a station address, or nullptr.
    SimController* find(int address);

    void setWireTime(bool on) { m_wireTime = on; }
    bool wireTime() const { return m_wireTime; }
    void setTurnaroundMs(int ms) { m_turnaroundMs = ms; }
    int turnaroundMs() const { return m_turnaroundMs; }
    FaultInjector& faults() { return m_faults; }

    struct Reply {
        QByteArray bytes;
        int delayMs = 0;     // after the request's last byte arrived, whole ms
        qint64 delayUs = 0;  // the same, exact: a line server that can time to the
                             // microsecond uses this, so that rounding to whole
                             // milliseconds does not bend the wire time
        int address = 0;     // station that answered
        // The wire time of one character with wire timing on, else 0. The
        // delays above are those of the reply's last byte; byte k of n is
        // due (n - 1 - k) characters before it, so that the first byte comes
        // one character after the turnaround and the rest at the line's pace.
        qint64 charUs = 0;
        qint64 byteDueUs(int k) const { return delayUs - qint64(bytes.size() - 1 - k) * charUs; }
    };
    QList<Reply> receive(const QByteArray& bytes, const ObservedLine& line, qint64 nowMs);

    // Moves every controller's process on (the line server calls it now and
    // then so that an idle bus still warms up).
    void advanceTo(qint64 nowMs);

    // Traffic log hook: direction ('>' request, '<' reply), the frame, and
    // the station it concerns. Security keys are masked before this sees them.
    std::function<void(char direction, const QByteArray& frame, int address)> onTraffic;

    // The frame with the value of a KXC key write replaced by zeros, for logs.
    static QByteArray MaskSecrets(const QByteArray& frame, bool rtu);

private:
    struct Unit {
        std::unique_ptr<SimController> ctl;
        SimFramer framer;
        int requests = 0;
    };
    void synchronise(const SimController& from);
    QByteArray encode(SimFramer::Mode mode, const QByteArray& body, bool corrupt) const;

    std::vector<std::unique_ptr<Unit>> m_units;
    FaultInjector m_faults;
    bool m_wireTime = true;
    int m_turnaroundMs = 3;
};

}  // namespace kx
