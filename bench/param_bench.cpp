// param_bench: time of a parameter upload and download per family through
// a kxsim process on a pseudo-terminal (the real serial port object, wire
// timing on), next to the bound the line allows: the bytes of every request
// and reply on the wire at that baud rate and character size plus the
// controllers' turnaround per exchange. A broadcast download is reported
// apart: nobody answers it, so each write ends by its time-out, which is its
// bound together with the request's bytes.
#include "BenchLoop.h"
#include "CountingPort.h"

#include "monitor/link/MonitorLink.h"
#include "monitor/params/ParamTransfer.h"
#include "serial/Clock.h"
#include "serial/QtSerialPort.h"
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

struct Figure {
    double seconds = 0;
    double bound = 0;
    qint64 requests = 0;
};

struct Bench {
    const SimLineSettings& line;
    CountingPort& port;
    CommSettings settings;
    LinkTiming timing;
    MonitorLinkState state;
    ScriptedPrompts prompts;
    MonitorLink link;
    ParamTransfer transfer;
    bool ended = false;

    Bench(const SimLineSettings& l, CountingPort& p)
        : line(l), port(p), settings(l.programSettings(BenchCom)),
          link(port, SystemClock::instance(), settings, timing, state), transfer(state, prompts)
    {
        prompts.defaultAnswer = true;
        link.setParamHooks(&transfer);
        transfer.onUploadEnded = [this](bool) { ended = true; };
        transfer.onDownloadEnded = [this] { ended = true; };
        link.ResetMonitorState();
    }


    // Runs one job from its start to its end callback.
    Figure run(const std::function<bool()>& start, bool broadcast)
    {
        Figure f;
        ended = false;
        // Let an exchange in flight end first, so the job owns the count.
        kx::bench::RunUntil([&] { return !state.busy; }, 2000);
        const qint64 blocks0 = port.blocks, bytes0 = port.sent + port.received, sent0 = port.sent;
        QElapsedTimer t;
        t.start();
        if (!start() || !kx::bench::RunUntil([&] { return ended; }, 600'000))
            return f;
        f.seconds = t.elapsed() / 1000.0;
        f.requests = port.blocks - blocks0;
        const double perChar = double(line.bitsPerChar()) / line.baud;
        if (broadcast) {
            // Each write waits out its time-out after the request has left.
            const int ticks = !line.rtu ? 5 : line.baud >= 38400 ? 1 : line.baud >= 9600 ? 2 : 3;
            const double timeout = ticks * TickMs / 1000.0;
            f.bound = (port.sent - sent0) * perChar + f.requests * timeout;
        } else {
            f.bound = (port.sent + port.received - bytes0) * perChar + f.requests * TurnaroundMs / 1000.0;
        }
        return f;
    }
};

void Print(const char* line, const char* family, const char* job, const Figure& f)
{
    std::printf("%-16s %-6s %-10s %8lld %10.3f %10.3f %6.2f\n", line, family, job, f.requests, f.seconds, f.bound,
                f.bound > 0 ? f.seconds / f.bound : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("parameter upload and download through kxsim on a pseudo-terminal (wire timing on)\n");
    std::printf("%-16s %-6s %-10s %8s %10s %10s %6s\n", "line", "family", "job", "requests", "seconds", "bound s",
                "ratio");
    for (const char* lineText : {"9600-7E1-ASCII", "38400-8N1-RTU"}) {
        SimLineSettings line;
        SimLineSettings::Parse(QString::fromLatin1(lineText), &line);
        const char* families[4] = {"KXA", "KXB", "KXC", "KX3"};
        for (int i = 0; i < 4; ++i) {
            QTemporaryDir dir;
            QProcess sim;
            QStringList args{QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"),
                             QString::number(BenchCom), QStringLiteral("--turnaround"), QString::number(TurnaroundMs)};
            // Address 1 is the one benchmarked; for the KXB three more take the broadcast.
            const int units = i == 1 ? 4 : 1;
            for (int a = 1; a <= units; ++a)
                args << QStringLiteral("--controller")
                     << QStringLiteral("%1:%2:%3").arg(a).arg(QLatin1String(families[i]), line.text());
            sim.start(QStringLiteral(KXSIM_PATH), args);
            if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
                std::printf("kxsim did not start\n");
                return 1;
            }
            CountingPort port([&dir](int com) {
                return com == BenchCom ? QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(com)) : QString();
            });
            Bench b(line, port);
            b.link.SetSlotAddress(0, 1);
            b.link.ConnectSlot(0);
            // Identification and the first page read pass first.
            kx::bench::RunUntil([&] { return b.state.slotState[0].slotFamily != kx::Family::None && !b.state.pageRefreshPending; }, 10'000);
            const Figure up = b.run([&] { return b.transfer.StartUpload(); }, false);
            Print(lineText, families[i], "upload", up);
            const Figure down = b.run([&] { return b.transfer.StartDownload(false); }, false);
            Print(lineText, families[i], "download", down);
            if (i == 1) {
                const Figure all = b.run([&] { return b.transfer.StartDownload(true); }, true);
                Print(lineText, families[i], "broadcast", all);
            }
            b.link.CloseMonitorPort();
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }
    return 0;
}
