// monitor_bench: exchanges per second of the monitor's engine polling the
// simulated controllers with wire timing on, next to the bound the line
// allows: the bytes on the wire at that baud rate and character size, the
// controllers' turnaround, and the waits the engine must make (the gap
// between RTU requests when several controllers share the line). Also the
// CPU time and memory of the process while it polls four controllers.
#include "monitor/MonitorLink.h"
#include "serial/Clock.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

using namespace kx;

namespace {

struct Result {
    double perSecond = 0;
    double bound = 0;
    double cpuSeconds = 0;
    long maxRssKb = 0;
};

double CpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Result Run(const QString& lineText, int units, int seconds)
{
    SimLineSettings line;
    SimLineSettings::Parse(lineText, &line);
    SimBus bus;
    bus.setWireTime(true);
    for (const SimControllerConfig& c : SimOptions::DemoControllers(line, units))
        bus.addController(c);
    SimSerialPort port(bus);
    CommSettings settings = line.programSettings(3);
    LinkTiming timing;
    MonitorLinkState state;

    // Every byte on the line, both ways, counted once the engine is running.
    qint64 bytes = 0;
    bool counting = false;
    QObject::connect(&port, &SerialPort::dataAvailable, [&](int n) {
        if (counting)
            bytes += n;
    });
    MonitorLink link(port, SystemClock::instance(), settings, timing, state);
    link.ResetMonitorState();
    for (int i = 0; i < units; ++i)
        link.SetSlotAddress(i, i + 1);
    for (int i = 0; i < units; ++i)
        link.ConnectSlot(i);

    // Let identification and the first page read pass, then measure.
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
    int sentBefore = int(port.written.size());
    qint64 sentBytesBefore = 0;
    for (const QByteArray& b : port.written)
        sentBytesBefore += b.size();
    counting = true;
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = t.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpu0;
    const int exchanges = int(port.written.size()) - sentBefore;
    qint64 sentBytes = -sentBytesBefore;
    for (const QByteArray& b : port.written)
        sentBytes += b.size();
    link.CloseMonitorPort();

    const int bitsPerChar = 1 + line.dataBits + (line.parity ? 1 : 0) + line.stopBits;
    const double wire = double(sentBytes + bytes) * bitsPerChar / line.baud;
    const double waits = exchanges * (bus.turnaroundMs() / 1000.0 + (line.rtu && units > 1 ? 0.020 : 0.0));
    Result r;
    r.perSecond = exchanges / elapsed;
    r.bound = exchanges / (wire + waits);
    r.cpuSeconds = cpu / elapsed;
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    r.maxRssKb = u.ru_maxrss;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("monitor exchanges per second (wire timing on, %d s each)\n", seconds);
    std::printf("%-16s %5s %10s %10s %6s\n", "line", "slots", "measured", "bound", "ratio");
    for (const char* line : {"9600-7E1-ASCII", "38400-8N1-RTU"}) {
        for (int units : {1, 4}) {
            const Result r = Run(QString::fromLatin1(line), units, seconds);
            std::printf("%-16s %5d %10.1f %10.1f %6.2f\n", line, units, r.perSecond, r.bound,
                        r.bound > 0 ? r.perSecond / r.bound : 0.0);
            if (units == 4)
                std::printf("  polling four: CPU %.1f %% of one core, max resident %ld KiB\n",
                            100.0 * r.cpuSeconds, r.maxRssKb);
            std::fflush(stdout);
        }
    }
    return 0;
}
