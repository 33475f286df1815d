// Finds the controllers on a served line when nobody said which addresses
// to poll: each station address in turn is asked for its identification
// (function 67H, as the monitor asks it), one request at a time, with a
// short time-out, as a client of the line's engine of its own.
//
// A probe waits behind every other client's request, so the gateway's
// clients keep the line; one that has waited `waitMs` while others had the
// line takes one turn in their round robin instead, so the sweep ends on a
// busy line too. Whatever answers (a reply, or a refusal, which is how a
// KXA answers identification) is a controller there.
#pragma once

#include "codec/ReplyAssembler.h"

#include <QList>
#include <QObject>
#include <QTimer>

namespace kx {
class LineEngine;
struct LineRequest;
struct LineResult;
}  // namespace kx

namespace kx::mqtt {

class AddressSweep : public QObject {
    Q_OBJECT
public:
    struct Options {
        int first = 1;
        int last = 247;
        int max = 32;          // the sweep ends once this many answered
        int timeoutTicks = 2;  // the time-out of each probe (detection's)
        int waitMs = 500;      // how long a probe gives way to the others
        int againMs = 300000;  // a pass that found nobody is made again this much later
        int client = 0;        // its client number on the engine
    };

    AddressSweep(LineEngine& engine, Framing framing, Options options, QObject* parent = nullptr);
    ~AddressSweep() override;

    // Starts a pass from the first address; one is made again every
    // `againMs` for as long as nobody has answered.
    void start();
    void stop();
    bool running() const { return m_running; }
    const QList<int>& foundSoFar() const { return m_found; }
    int passes() const { return m_passes; }

signals:
    void controllerFound(int address);
    // A pass went over every address (`found`: all that answered so far).
    void passDone(const QList<int>& found);

private:
    void probe();
    void submit(int priority);
    void onResult(int address, const LineResult& result);
    void onFinished(const LineRequest& request, const LineResult& result);
    void endPass();

    LineEngine& m_engine;
    Framing m_framing;
    Options m_opt;
    int m_gapMs = 0;
    int m_gapUs = 0;
    QList<int> m_found;
    int m_address = 0;    // the one being asked
    int m_pendingId = 0;  // its request on the engine
    qint64 m_submittedAtMs = 0;
    bool m_promoted = false;
    bool m_running = false;
    int m_passes = 0;
    QTimer m_again;
    QMetaObject::Connection m_watch;
};

}  // namespace kx::mqtt
