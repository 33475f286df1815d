// A monitor engine on the fake port with a few scripted controllers behind
// it. Replies are held until the test pumps them, so every exchange is one
// step and time-outs are virtual ticks.
#pragma once

#include "monitor/link/MonitorLink.h"
#include "support/MonitorLinkTestAccess.h"

#include "codec/FrameCodec.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace kx::test {

// Remembers what the engine asked the window to do.
struct RecordingView : MonitorView {
    QStringList errors;
    QList<int> lostSlots;
    QList<std::pair<int, int>> writes;  // register, errorState
    int cycles = 0;
    int pages = 0;
    int closed = 0;
    int stopped = 0;
    std::map<int, LedColour> leds;
    std::map<int, int> frontPanels;  // letter of the family shown, counted
    QString portError;
    QStringList portsLost;
    bool progressShown = false;
    QList<JobReport> jobs;  // every job's end

    void setRunLed(int slot, LedColour c) override { leds[slot] = c; }
    void showErrorMessage(const QString& t, bool) override { errors << t; }
    void pollCycleCompleted() override { ++cycles; }
    void pageReadCompleted() override { ++pages; }
    void writeFinished(int reg, int err) override { writes.append({reg, err}); }
    void slotLost(int slot) override { lostSlots << slot; }
    void closeWindow() override { ++closed; }
    void monitoringStopped() override { ++stopped; }
    void showFrontPanel(Family model) override { ++frontPanels[FamilyLetter(model)]; }
    void portOpenFailed(const QString& t) override { portError = t; }
    void portLost(const QString& t) override { portsLost << t; }
    void setProgress(int) override { progressShown = true; }
    void hideProgress() override { progressShown = false; }
    void jobEnded(const JobReport& r) override { jobs << r; }
};

// One scripted controller: answers identification, reads and writes from
// its register map.
struct FakeController {
    int model = 'B';
    std::map<int, int> regs;
    bool silent = false;
    bool identAsException = false;  // answers 0x67 with 0xE7
    int exceptionCode = 0;          // non-zero: every read is refused
    std::set<int> refused;          // registers whose writes get exception 03
};

struct Request {
    int address = 0, function = 0, reg = 0, value = 0;
};

class MonitorRig {
public:
    FakeSerialPort port;
    ManualClock clock;
    CommSettings settings;
    LinkTiming timing;
    RecordingView view;
    MonitorLink link{port, clock, settings, timing};
    MonitorLinkState& state = MonitorLinkTestAccess::state(link);
    std::map<int, FakeController> bus;   // by station address
    QList<Request> requests;             // every request seen, decoded
    std::optional<QByteArray> pending;   // the reply the bus holds back
    // Lets a test alter or replace a reply before it goes out.
    std::function<void(const Request&, QByteArray&)> tamper;

    explicit MonitorRig(bool rtu = false, int baud = 9600)
    {
        settings.PortNumber = 3;
        settings.BaudRate = baud;
        settings.DataBits = rtu ? 8 : 7;
        settings.ParityCode = rtu ? 0 : 1;
        settings.RtuMode = rtu;
        link.setView(&view);
        // As on a real line: after a failed exchange the line's engine waits
        // for quiet, so a late answer is never taken for the next one.
        LineEngine::of(port, clock).setQuietMs(2 * TickMs);
        port.onWrite = [this](const QByteArray& f) { answer(f); };
        link.ResetMonitorState();
    }

    QByteArray frame(const QByteArray& body) const
    {
        return settings.RtuMode ? BuildRtuFrame(body) : BuildAsciiFrame(body);
    }

    static QByteArray words(int address, int function, const QList<int>& ws)
    {
        QByteArray b;
        b.append(char(address)).append(char(function)).append(char(2 * ws.size()));
        for (int w : ws)
            b.append(char((w >> 8) & 0xFF)).append(char(w & 0xFF));
        return b;
    }

    void answer(const QByteArray& f)
    {
        const QByteArray b = settings.RtuMode ? f.left(6) : HexFrameToBytes(QString::fromLatin1(f.trimmed()));
        Request r{uint8_t(b[0]), uint8_t(b[1]), (uint8_t(b[2]) << 8) | uint8_t(b[3]),
                  (uint8_t(b[4]) << 8) | uint8_t(b[5])};
        requests << r;
        auto it = bus.find(r.address);
        if (r.address == 0) {
            for (auto& [a, c] : bus)
                if (r.function == 0x06)
                    c.regs[r.reg] = r.value;
            return;
        }
        if (it == bus.end() || it->second.silent)
            return;
        FakeController& c = it->second;
        QByteArray reply;
        if (r.function == 0x67) {
            if (c.identAsException) {
                reply = frame(QByteArray().append(char(r.address)).append(char(0xE7)).append(char(1)));
            } else {
                const int idx = c.model == 0xFF ? 0x7F : c.model - 'A';
                const int w0 = c.model == 0xFF ? 1 : 2;
                reply = frame(words(r.address, 0x67, {w0, idx, 0}));
            }
        } else if (r.function == 0x03) {
            if (c.exceptionCode) {
                reply = frame(QByteArray().append(char(r.address)).append(char(0x83)).append(char(c.exceptionCode)));
            } else {
                QList<int> ws;
                for (int i = 0; i < (r.value & 0xFF); ++i)
                    ws << (c.regs.count(r.reg + i) ? c.regs[r.reg + i] : 0);
                reply = frame(words(r.address, 0x03, ws));
            }
        } else if (r.function == 0x06 && c.refused.count(r.reg)) {
            reply = frame(QByteArray().append(char(r.address)).append(char(0x86)).append(char(3)));
        } else if (r.function == 0x06) {
            c.regs[r.reg] = r.value;
            reply = f;
        }
        if (tamper)
            tamper(r, reply);
        if (!reply.isEmpty())
            pending = reply;
    }

    // One step: deliver the held reply, or let a tick (and the RTU gap) pass.
    void step()
    {
        if (pending) {
            const QByteArray r = *pending;
            pending.reset();
            port.inject(r);
        } else {
            clock.advance(TickMs);
            if (!pending)  // a request held back by the RTU gap may just have left
                port.advanceTicks(1);
        }
    }
    // Steps until `done` holds or `limit` steps passed; true when it held.
    bool runUntil(const std::function<bool()>& done, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            step();
        }
        return done();
    }
    int written() const { return int(port.written.size()); }
    // Writes (function 06) that went to `address` from request `from` on.
    int writesTo(int address, int from = 0) const
    {
        int n = 0;
        for (int i = from; i < requests.size(); ++i)
            n += requests[i].address == address && requests[i].function == 0x06;
        return n;
    }
    Request last() const { return requests.isEmpty() ? Request{} : requests.last(); }
};

}  // namespace kx::test
