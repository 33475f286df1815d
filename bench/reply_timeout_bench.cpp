// reply_timeout_bench: what a lost reply costs a parameter upload. One KXB
// at 9600-7E1-ASCII in a kxsim process (wire timing on) uploads its
// parameters three times: on a clean line, then with one reply in ten
// dropped (kxsim --faults drop=0.1, the same seed for both runs, so the same
// replies are lost) with the links' own time-outs and with a reply time-out
// of 150 ms set on the port (what kxctl --reply-timeout 150 and the PC port
// settings set). Each figure is printed next to its bound: the bytes that
// went over the wire at that baud rate plus the controller's turnaround per
// exchange, and for the faulty runs each lost reply's time-out on top.
#include "BenchLoop.h"
#include "CountingPort.h"

#include "monitor/link/MonitorLink.h"
#include "monitor/params/ParamTransfer.h"
#include "serial/Clock.h"
#include "sim/SimLineSettings.h"

#include "codec/UserPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

using namespace kx;

namespace {

constexpr int TurnaroundMs = 3;
constexpr int BenchCom = 9;
const char* const LineText = "9600-7E1-ASCII";

struct Figure {
    bool ok = false;
    double seconds = 0;
    double wire = 0;  // what the bytes and turnarounds need
    qint64 requests = 0;
    qint64 timeouts = 0;  // replies waited for in vain
};


// One upload from a fresh kxsim with `faults` (empty: none) and the port's
// reply time-out `replyMs` (0: the links' own).
Figure Upload(const SimLineSettings& line, const QString& faults, int replyMs)
{
    Figure f;
    QTemporaryDir dir;
    QProcess sim;
    QStringList args{QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"), QString::number(BenchCom),
                     QStringLiteral("--turnaround"), QString::number(TurnaroundMs), QStringLiteral("--seed"),
                     QStringLiteral("28"), QStringLiteral("--controller"), QStringLiteral("1:KXB:") + line.text()};
    if (!faults.isEmpty())
        args << QStringLiteral("--faults") << faults;
    sim.start(QStringLiteral(KXSIM_PATH), args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::printf("kxsim did not start\n");
        return f;
    }
    CountingPort port([&dir](int com) {
        return com == BenchCom ? QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(com)) : QString();
    });
    port.setReplyTimeoutMs(replyMs);
    CommSettings settings = line.programSettings(BenchCom);
    LinkTiming timing;
    MonitorLinkState state;
    ScriptedPrompts prompts;
    prompts.defaultAnswer = true;
    MonitorLink link(port, SystemClock::instance(), settings, timing, state);
    ParamTransfer transfer(state, prompts);
    bool ended = false, done = false;
    link.setParamHooks(&transfer);
    transfer.onUploadEnded = [&](bool) { ended = done = true; };
    transfer.onJobEnded = [&](const JobReport&) { ended = true; };
    link.ResetMonitorState();
    link.SetSlotAddress(0, 1);
    link.ConnectSlot(0);
    // Identification and the first page read pass first (a lost reply may
    // drop the slot: connect it again until it holds).
    kx::bench::RunUntil([&] {
        if (!state.slotConnected[0])
            link.ConnectSlot(0);
        return state.slotState[0].slotFamily != kx::Family::None && !state.pageRefreshPending;
    }, 60'000);
    kx::bench::RunUntil([&] { return !state.busy; }, 2000);
    // The monitor's one trigger runs out only when a reply did not come.
    qint64 expired = 0;
    QObject::connect(&port, &SerialPort::triggerExpired, [&](int) { ++expired; });
    const qint64 blocks0 = port.blocks, bytes0 = port.sent + port.received;
    QElapsedTimer t;
    t.start();
    if (transfer.StartUpload() && kx::bench::RunUntil([&] { return ended; }, 900'000) && done) {
        f.ok = true;
        f.seconds = t.elapsed() / 1000.0;
        f.requests = port.blocks - blocks0;
        f.timeouts = expired;
        f.wire = (port.sent + port.received - bytes0) * double(line.bitsPerChar()) / line.baud
               + f.requests * TurnaroundMs / 1000.0;
    }
    link.CloseMonitorPort();
    sim.terminate();
    sim.waitForFinished(5000);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimLineSettings line;
    SimLineSettings::Parse(QString::fromLatin1(LineText), &line);
    std::printf("KXB parameter upload at %s through kxsim (wire timing on), one reply in ten dropped\n", LineText);
    std::printf("%-34s %8s %6s %9s %9s %6s %8s\n", "run", "requests", "lost", "seconds", "bound s", "ratio",
                "x clean");
    const Figure clean = Upload(line, {}, 0);
    struct Run {
        const char* name;
        QString faults;
        int replyMs;
    } runs[] = {
        {"clean line, own time-outs", {}, 0},
        {"drop=0.1, own time-outs", QStringLiteral("drop=0.1"), 0},
        {"drop=0.1, --reply-timeout 150", QStringLiteral("drop=0.1"), 150},
    };
    for (const Run& r : runs) {
        const Figure f = r.faults.isEmpty() ? clean : Upload(line, r.faults, r.replyMs);
        if (!f.ok) {
            std::printf("%-34s did not complete\n", r.name);
            continue;
        }
        // Each lost reply costs the time-out the link waited for it.
        const qint64 lost = f.timeouts;
        const int ticks = r.replyMs > 0 ? (r.replyMs + TickMs - 1) / TickMs : 18;
        const double bound = f.wire + lost * ticks * TickMs / 1000.0;
        std::printf("%-34s %8lld %6lld %9.3f %9.3f %6.2f %8.2f\n", r.name, f.requests, lost, f.seconds, bound,
                    bound > 0 ? f.seconds / bound : 0.0, clean.seconds > 0 ? f.seconds / clean.seconds : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
