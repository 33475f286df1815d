// ramp_bench: a full ramp/soak read and write of each layout (KX3: 560 reads,
// 563 writes; KXB: 256 + 256 reads, 153 writes) through a kxsim process on a
// pseudo-terminal with wire timing on, next to the bound the line allows:
// the job's bytes on the wire at that baud rate and character size plus the
// controller's turnaround for each exchange.
#include "BenchLoop.h"
#include "CountingPort.h"
#include "monitor/link/MonitorLink.h"
#include "ramp/RampTransfer.h"
#include "serial/Clock.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace kx;

namespace {

// The same value goes to the simulator and into the bound in Measure, so a change here keeps the
// two in step.
constexpr int TurnaroundMs = 3;
constexpr int BenchCom = 9;

// Counts finished page reads. Measure takes the first one as the sign that the slot is up, and
// times nothing before it.
struct PageWatch : MonitorView {
    int pages = 0;
    void pageReadCompleted() override { ++pages; }
};

// All zeros mean that the job did not start or did not end in time; main then prints a ratio of
// 0.00.
struct Figure {
    double seconds = 0;
    double bound = 0;
    qint64 exchanges = 0;
};

// Reads and writes the program over `port` (already wired to a simulated
// controller at `address`); `traffic` gives (blocks written, bytes written
// + read) so far. Empty figures when a job does not end.
std::pair<Figure, Figure> Measure(SerialPort& port, const SimLineSettings& line, int address,
                                  const std::function<std::pair<qint64, qint64>()>& traffic)
{
    CommSettings settings = line.programSettings(BenchCom);
    LinkTiming timing;
    PageWatch watch;
    MonitorLink link(port, SystemClock::instance(), settings, timing);

    RampSoakProgram program;
    RampTransfer transfer(link, program, settings);
    bool ended = false;
    // Two of the four events set the flag, so the wait below ends on whichever comes first.
    transfer.setEvents({{}, [&] { ended = true; }, [&] { ended = true; }, {}});
    // The view and the hooks go in before ConnectSlot, so the first page read cannot be missed.
    link.setView(&watch);
    link.setRampHooks(&transfer);
    link.ResetMonitorState();
    link.SetSlotAddress(0, address);
    link.ConnectSlot(0);

    std::pair<Figure, Figure> result;
    if (kx::bench::RunUntil([&] { return watch.pages > 0; }, 20'000)) {
        // The read runs first, then the write, both on the same program object. If the read fails,
        // the loop stops and the write's figure stays zero too.
        for (Figure* f : {&result.first, &result.second}) {
            const bool write = f == &result.second;
            const auto [blocks0, bytes0] = traffic();
            // Cleared before each start: a flag left true by the read would end the write's wait
            // at once.
            ended = false;
            QElapsedTimer t;
            t.start();
            if (!(write ? transfer.StartWrite() : transfer.StartRead()) || !kx::bench::RunUntil([&] { return ended; }, 300'000))
                break;
            f->seconds = t.elapsed() / 1000.0;
            const auto [blocks1, bytes1] = traffic();
            f->exchanges = blocks1 - blocks0;
            // The counters only grow, so each job is charged the difference. With 10 bits per
            // character at 9600 baud, 960 bytes take 1 s; 563 exchanges at 3 ms add 1.689 s.
            const double wire = double(bytes1 - bytes0) * line.bitsPerChar() / line.baud;
            f->bound = wire + f->exchanges * TurnaroundMs / 1000.0;
        }
    }
    link.CloseMonitorPort();
    return result;
}

// Runs the bus in this process, without kxsim or a pseudo-terminal, so its rows show what those
// two add. The bus itself plays out wire time and turnaround.
std::pair<Figure, Figure> InProcess(const SimLineSettings& line, int address, SimFamily family)
{
    SimBus bus;
    bus.setWireTime(true);
    bus.setTurnaroundMs(TurnaroundMs);
    SimControllerConfig c;
    c.address = address;
    c.family = family;
    c.line = line;
    bus.addController(c);
    SimSerialPort port(bus);
    qint64 received = 0;
    // The port keeps what was written but the received bytes must be summed from its signal,
    // connected before Measure so that no reply is missed.
    QObject::connect(&port, &SerialPort::dataAvailable, [&](int n) { received += n; });
    // Each written block counts as one exchange. The blocks are summed again on every call, which
    // does not distort the time: Measure calls this before its timer starts and after it has been
    // read.
    return Measure(port, line, address, [&] {
        qint64 sent = 0;
        for (const QByteArray& b : port.written)
            sent += b.size();
        return std::make_pair(qint64(port.written.size()), sent + received);
    });
}

// Empty figures when kxsim cannot be started.
std::pair<Figure, Figure> OverPty(const SimLineSettings& line, int address, SimFamily family)
{
    // Declared before the process and the port, so the directory is removed only after both are
    // gone.
    QTemporaryDir dir;
    QProcess sim;
    sim.start(QStringLiteral(KXSIM_PATH),
              {QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"), QString::number(BenchCom),
               QStringLiteral("--turnaround"), QString::number(TurnaroundMs), QStringLiteral("--controller"),
               QStringLiteral("%1:%2:%3").arg(address).arg(SimFamilyName(family), line.text())});
    // The first output of kxsim is taken as the sign that its port can be opened.
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return {};
    CountingPort port([&dir](int com) {
        return com == BenchCom ? QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(com)) : QString();
    });
    // Measure closes the port before it returns, so kxsim is stopped only after the link has let
    // go of the line.
    const auto result =
        Measure(port, line, address, [&] { return std::make_pair(port.blocks, port.sent + port.received); });
    sim.terminate();
    sim.waitForFinished(5000);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%-16s %-14s %-10s %-6s %9s %10s %10s %6s\n", "line", "program", "simulator", "job", "requests",
                "measured s", "bound s", "ratio");
    // An argument names the one line to run (for example 38400-8N1-RTU).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const char* lineText : {"9600-7E1-ASCII", "38400-8N1-RTU"}) {
        if (!only.isEmpty() && only != QLatin1String(lineText))
            continue;
        SimLineSettings line;
        SimLineSettings::Parse(QString::fromLatin1(lineText), &line);
        for (const auto& [address, family, layout] :
             {std::tuple{4, SimFamily::KX3, "16 x 16 (KX3)"}, std::tuple{2, SimFamily::KXB, "8 x 8 (KXB)"}}) {
            for (const bool pty : {false, true}) {
                const auto [read, write] = pty ? OverPty(line, address, family) : InProcess(line, address, family);
                for (const auto& [job, f] : {std::pair{"read", read}, std::pair{"write", write}}) {
                    std::printf("%-16s %-14s %-10s %-6s %9lld %10.2f %10.2f %6.2f\n", lineText, layout,
                                pty ? "kxsim/pty" : "in-process", job, static_cast<long long>(f.exchanges),
                                f.seconds, f.bound, f.bound > 0 ? f.seconds / f.bound : 0.0);
                    // Shows each row at once even when the output goes to a pipe or a file, where
                    // it would otherwise sit in the buffer.
                    std::fflush(stdout);
                }
            }
        }
    }
    return 0;
}
