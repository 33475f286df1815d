// The traffic window's cost: the monitor polling four controllers at 38400
// RTU through kxsim, with the window closed and then open and following
// (its exchanges per second against the wire bound, and the process's CPU);
// the memory 100,000 kept frames take; the time to save them as text and CSV.
#include "BenchLoop.h"
#include "CountingPort.h"
#include "monitor/link/MonitorLink.h"
#include "serial/Clock.h"
#include "serial/TrafficTap.h"
#include "sim/SimOptions.h"
#include "traffic/ui/TTraffic.h"

#include "codec/FrameCodec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kx;

namespace {

// Given to kxsim and used again in the bound in Poll, so both follow a change here.
constexpr int TurnaroundMs = 3;
constexpr int BenchCom = 9;

// The second field of statm is the number of resident pages, turned into kB by the page size: with
// 4096-byte pages, 5000 pages are 20,000 kB. Gives 0 when the file cannot be read.
long ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Waits in an event loop rather than sleeping, so that the port, the link's timers and an open
// window go on working meanwhile.
void Run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// All zeros when kxsim did not start. cpu is a share of one processor: 0.25 is printed as 25.0%.
struct Result {
    double perSecond = 0, bound = 0, cpu = 0;
};

// Both runs go through the same steps. The only difference is whether main has a window open on
// the tap, so the gap between the two results is the window's cost.
Result Poll(const SimLineSettings& line, int seconds, TrafficTap& tap)
{
    QTemporaryDir dir;
    QProcess sim;
    QStringList args{QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"), QString::number(BenchCom),
                     QStringLiteral("--turnaround"), QString::number(TurnaroundMs)};
    for (const SimControllerConfig& c : SimOptions::DemoControllers(line, 4))
        args << QStringLiteral("--controller")
             << QStringLiteral("%1:%2:%3").arg(c.address).arg(SimFamilyName(c.family), line.text());
    sim.start(QStringLiteral(KXSIM_PATH), args);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return {};
    CountingPort counting([&dir](int com) {
        return com == BenchCom ? QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(com)) : QString();
    });
    // The link talks to the tapped port, which wraps the counting one; the figures are read from
    // the inner port.
    TappedPort port(counting, tap, TrafficLink::Main);
    CommSettings settings = line.programSettings(BenchCom);
    LinkTiming timing;
    MonitorLink link(port, SystemClock::instance(), settings, timing);
    link.ResetMonitorState();
    // All four slots have their addresses before the first one connects.
    for (int i = 0; i < 4; ++i)
        link.SetSlotAddress(i, i + 1);
    for (int i = 0; i < 4; ++i)
        link.ConnectSlot(i);
    // Leaves the connecting of the slots out of the measured span.
    Run(1500);
    const qint64 blocks0 = counting.blocks, bytes0 = counting.sent + counting.received;
    const double cpu0 = kx::bench::CpuSeconds();
    QElapsedTimer t;
    t.start();
    Run(seconds * 1000);
    const double elapsed = t.elapsed() / 1000.0;
    Result r;
    r.cpu = (kx::bench::CpuSeconds() - cpu0) / elapsed;
    const qint64 exchanges = counting.blocks - blocks0;
    const double wire = double(counting.sent + counting.received - bytes0) * line.bitsPerChar() / line.baud;
    r.perSecond = exchanges / elapsed;
    // A rate here, not a time, so a ratio below 1 means slower than the line allows. Each exchange
    // is charged 3 ms of turnaround and 20 ms of gap: 100 exchanges with 1920 bytes need 0.5 s on
    // the wire and 2.3 s besides, which gives 35.7 per second.
    r.bound = exchanges / (wire + exchanges * (TurnaroundMs / 1000.0 + 0.020));
    link.CloseMonitorPort();
    sim.terminate();
    sim.waitForFinished(5000);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 5;
    // atoi gives 0 for text that is not a number, so such an argument leaves the 5 seconds in
    // place.
    if (argc > 1 && atoi(argv[1]) > 0)
        seconds = atoi(argv[1]);
    // Falls back to offscreen only when neither variable is set, so a desktop session shows the
    // real window. It must be done before the application object is built.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As monitor_bench: this process and kxsim on one processor.
    if (const int cpu = sched_getcpu(); cpu >= 0) {
        // The mask holds only the processor this thread is on now. Threads and child processes
        // inherit it, so it has to be set before kxsim is started.
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    QApplication app(argc, argv);
    SystemClock::SharpenTimers();
    SimLineSettings line;
    SimLineSettings::Parse(QStringLiteral("38400-8N1-RTU"), &line);

    TrafficTap tap;
    ScriptedPrompts prompts;
    std::printf("monitor polling four controllers at 38400-8N1-RTU through kxsim (%d s each)\n", seconds);
    std::printf("%-22s %10s %10s %6s %8s\n", "traffic window", "measured", "bound", "ratio", "CPU");
    const Result closed = Poll(line, seconds, tap);
    std::printf("%-22s %10.1f %10.1f %6.2f %7.1f%%\n", "closed", closed.perSecond, closed.bound,
                closed.bound > 0 ? closed.perSecond / closed.bound : 0.0, 100 * closed.cpu);
    std::fflush(stdout);
    {
        // The window lives only in this block, so it is gone before the memory base is taken
        // below.
        TTraffic window(tap, prompts, TTraffic::DesignHeight);
        window.show();
        const Result open = Poll(line, seconds, tap);
        // Lets updates still waiting in the queue run before the rows are counted.
        app.processEvents();
        std::printf("%-22s %10.1f %10.1f %6.2f %7.1f%%   (%d rows listed, following: %s)\n", "open, following",
                    open.perSecond, open.bound, open.bound > 0 ? open.perSecond / open.bound : 0.0, 100 * open.cpu,
                    window.log().rowCount(), window.following() ? "yes" : "no");
        std::fflush(stdout);
    }

    // 100,000 frames of a monitor session: read requests and their replies.
    const long before = ResidentKb();
    long after = 0;
    {
        // Created after the base was taken, so the memory figure covers the window itself as well
        // as its frames.
        TTraffic window(tap, prompts, TTraffic::DesignHeight);
        window.show();
        const QByteArray request = BuildRtuFrame(QByteArray::fromHex("020347000004"));
        const QByteArray reply = BuildRtuFrame(QByteArray::fromHex("02030803E803E800BC0000"));
        FrameRecord r;
        r.link = TrafficLink::Main;
        // Each pass adds a request and a reply, so half the limit in passes fills the log exactly:
        // 50,000 passes for 100,000 frames.
        for (int i = 0; i < TrafficLog::DefaultLimit / 2; ++i) {
            r.atMs = 36'000'000 + i * 20;
            r.direction = FrameDirection::ToControllers;
            r.bytes = request;
            window.log().traffic(r);
            r.direction = FrameDirection::FromControllers;
            r.bytes = reply;
            window.log().traffic(r);
            // Commits in batches of 500 passes, or 1000 frames; pass 0 commits its two frames
            // alone.
            if (i % 500 == 0)
                window.log().commit();
        }
        // The last commit in the loop is at pass 49,500, so 499 passes, or 998 frames, are still
        // pending here.
        window.log().commit();
        app.processEvents();
        after = ResidentKb();
        std::printf("memory with %d frames kept: %.1f MB more than without (resident %.1f MB)\n",
                    window.log().keptRows(), (after - before) / 1024.0, after / 1024.0);
        QTemporaryDir dir;
        // The file name is all that differs between the two saves. name + 8 skips "traffic." and
        // prints just the ending.
        for (const char* name : {"traffic.txt", "traffic.csv"}) {
            QElapsedTimer t;
            t.start();
            const bool ok = window.log().save(dir.filePath(QLatin1String(name)));
            std::printf("saving %d frames as %s: %lld ms%s (%.1f MB)\n", window.log().keptRows(), name + 8,
                        t.elapsed(), ok ? "" : " FAILED",
                        QFileInfo(dir.filePath(QLatin1String(name))).size() / 1048576.0);
        }
    }
    return 0;
}
