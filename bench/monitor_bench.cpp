// monitor_bench: exchanges per second of the monitor's engine polling the
// simulated controllers with wire timing on, next to the bound the line
// allows: the bytes on the wire at that baud rate and character size, the
// controllers' turnaround, and the waits the engine must make (the gap
// between RTU requests when several controllers share the line). Also the
// CPU time and memory of the process while it polls four controllers.
//
// Each line runs against the simulator in process, through a kxsim process
// on a pseudo-terminal with the real serial port object, which is what a
// technician's session goes through, and through ser2net in front of that
// pseudo-terminal on loopback, raw and RFC 2217, with the network line.
//
// The bench keeps itself, kxsim and ser2net on one processor (unless
// --all-cores). A pseudo-terminal hands bytes over through a kernel worker;
// across processors, on a virtual machine especially, each hop then waits
// for a sleeping processor to wake, about 0.1 ms a direction, which is the
// machine's cost and not the program's. On one processor the figures show
// what the engine does; --all-cores shows what the machine adds.
#include "BenchLoop.h"
#include "CountingPort.h"
#include "Ser2net.h"
#include "monitor/link/MonitorLink.h"
#include "serial/QtSerialPort.h"
#include "serial/Clock.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/resource.h>

using namespace kx;

namespace {

struct Result {
    double perSecond = 0;
    double bound = 0;
    double cpuSeconds = 0;
    long maxRssKb = 0;
};

constexpr int TurnaroundMs = 3;
constexpr int BenchCom = 9;

// Polls `units` demo controllers over `port` for `seconds` after a warm-up;
// `traffic` gives (blocks written, bytes written + read) so far.
Result Measure(SerialPort& port, const SimLineSettings& line, int units, int seconds,
               const std::function<std::pair<qint64, qint64>()>& traffic)
{
    CommSettings settings = line.programSettings(BenchCom);
    LinkTiming timing;
    MonitorLink link(port, SystemClock::instance(), settings, timing);
    link.ResetMonitorState();
    for (int i = 0; i < units; ++i)
        link.SetSlotAddress(i, i + 1);
    for (int i = 0; i < units; ++i)
        link.ConnectSlot(i);

    // Let identification and the first page read pass, then measure.
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    const auto [blocks0, bytes0] = traffic();
    const double cpu0 = kx::bench::CpuSeconds();
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = t.elapsed() / 1000.0;
    const double cpu = kx::bench::CpuSeconds() - cpu0;
    const auto [blocks1, bytes1] = traffic();
    link.CloseMonitorPort();

    const qint64 exchanges = blocks1 - blocks0;
    const double wire = double(bytes1 - bytes0) * line.bitsPerChar() / line.baud;
    const double waits = exchanges * (TurnaroundMs / 1000.0 + (line.rtu && units > 1 ? 0.020 : 0.0));
    Result r;
    r.perSecond = exchanges / elapsed;
    r.bound = exchanges / (wire + waits);
    r.cpuSeconds = cpu / elapsed;
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    r.maxRssKb = u.ru_maxrss;
    return r;
}

Result RunInProcess(const SimLineSettings& line, int units, int seconds)
{
    SimBus bus;
    bus.setWireTime(true);
    bus.setTurnaroundMs(TurnaroundMs);
    for (const SimControllerConfig& c : SimOptions::DemoControllers(line, units))
        bus.addController(c);
    SimSerialPort port(bus);
    qint64 received = 0;
    QObject::connect(&port, &SerialPort::dataAvailable, [&](int n) { received += n; });
    return Measure(port, line, units, seconds, [&] {
        qint64 sent = 0;
        for (const QByteArray& b : port.written)
            sent += b.size();
        return std::make_pair(qint64(port.written.size()), sent + received);
    });
}

Result RunOverPtyPath(const SimLineSettings& line, int units, int seconds, const QString& device)
{
    CountingPort port([device](int com) { return com == BenchCom ? device : QString(); });
    return Measure(port, line, units, seconds, [&] { return std::make_pair(port.blocks, port.sent + port.received); });
}

enum class Via { Pty, Raw, Rfc2217 };

// Through a kxsim process, directly or behind ser2net. Empty result when a
// process cannot be started.
Result RunOverProcess(const SimLineSettings& line, int units, int seconds, Via via)
{
    QTemporaryDir dir;
    QProcess sim;
    QStringList args{QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"), QString::number(BenchCom),
                     QStringLiteral("--turnaround"), QString::number(TurnaroundMs)};
    for (const SimControllerConfig& c : SimOptions::DemoControllers(line, units))
        args << QStringLiteral("--controller")
             << QStringLiteral("%1:%2:%3").arg(c.address).arg(SimFamilyName(c.family), line.text());
    sim.start(QStringLiteral(KXSIM_PATH), args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return {};
    const QString pty = QFileInfo(QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(BenchCom))).symLinkTarget();
    Result r;
    if (via == Via::Pty) {
        r = RunOverPtyPath(line, units, seconds, QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(BenchCom)));
    } else {
        bench::Ser2net server;
        const QString notation = QStringLiteral("%1%2%3%4")
                                     .arg(line.baud)
                                     .arg(QLatin1Char(line.parity == 1 ? 'e' : line.parity == 2 ? 'o' : 'n'))
                                     .arg(line.dataBits)
                                     .arg(line.stopBits);
        if (server.start(pty, notation)) {
            const QString url = via == Via::Raw ? server.rawUrl() : server.telnetUrl();
            CountingNetworkPort port([url](int) { return url; });
            r = Measure(port, line, units, seconds,
                        [&] { return std::make_pair(port.blocks, port.sent + port.received); });
        }
    }
    sim.terminate();
    sim.waitForFinished(5000);
    return r;
}

// Pins this process (and the kxsim and ser2net it starts, which inherit the
// mask) to the processor it is running on. Returns false where that is
// refused.
bool StayOnOneCore()
{
    const int cpu = sched_getcpu();
    if (cpu < 0)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 5;
    bool allCores = false;
    const char* only = nullptr;  // a simulator name (or its start) to run alone
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all-cores") == 0)
            allCores = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (atoi(argv[i]) > 0)
            seconds = atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: monitor_bench [SECONDS] [--all-cores] [--only in-process|kxsim|ser2net|ser2net/tcp|ser2net/2217]\n");
            return 2;
        }
    }
    const bool pinned = !allCores && StayOnOneCore();
    QCoreApplication app(argc, argv);
    SystemClock::SharpenTimers();
    std::printf("monitor exchanges per second (wire timing on, %d s each, %s)\n", seconds,
                pinned ? "bench, kxsim and ser2net on one processor" : "all processors");
    std::printf("%-16s %-12s %5s %10s %10s %6s\n", "line", "simulator", "slots", "measured", "bound", "ratio");
    for (const char* lineText : {"9600-7E1-ASCII", "38400-8N1-RTU"}) {
        SimLineSettings line;
        SimLineSettings::Parse(QString::fromLatin1(lineText), &line);
        for (int units : {1, 4}) {
            for (int mode = 0; mode < 4; ++mode) {
                static const char* const names[] = {"in-process", "kxsim/pty", "ser2net/tcp", "ser2net/2217"};
                if (only && std::strncmp(names[mode], only, std::strlen(only)) != 0)
                    continue;
                const Result r = mode == 0 ? RunInProcess(line, units, seconds)
                                           : RunOverProcess(line, units, seconds, Via(mode - 1));
                std::printf("%-16s %-12s %5d %10.1f %10.1f %6.2f\n", lineText, names[mode], units, r.perSecond,
                            r.bound, r.bound > 0 ? r.perSecond / r.bound : 0.0);
                if (units == 4 && mode < 2)
                    std::printf("  polling four: CPU %.1f %% of one core, max resident %ld KiB\n",
                                100.0 * r.cpuSeconds, r.maxRssKb);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
