// kxctl serve's gateway on a 38400 RTU kxsim line with four controllers:
//  1. four TCP clients polling as fast as they can plus kxctl monitor through
//     a modbus-tcp:// line: the line's exchanges against the wire bound, each
//     client's share, and the gateway's own time per request (TCP request
//     taken to handed on, the port write included when the line was free;
//     last reply byte read to TCP reply written);
//  2. the same with one of the four controllers switched off: the other
//     three's exchange rate against what they get with it on;
//  3. eight lines served by one kxctl serve process at full load: its CPU.
#include "BenchLoop.h"
#include "CountingPort.h"
#include "line/LineEngine.h"
#include "serve/ModbusGateway.h"
#include "sim/SimLineSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr int TurnaroundMs = 3;
const char* const Line = "38400-8N1-RTU";

qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}


// The real port, stamping the time of the last read that brought bytes.
class TimedPort : public CountingPort {
public:
    using CountingPort::CountingPort;
    QByteArray read(int count = -1) override
    {
        QByteArray b = CountingPort::read(count);
        if (!b.isEmpty())
            lastReadNs = NowNs();
        return b;
    }
    void putBlock(const QByteArray& data) override
    {
        const qint64 now = NowNs();
        if (lastReadNs > 0)
            idleUs.push_back((now - lastReadNs) / 1000.0);
        CountingPort::putBlock(data);
    }
    qint64 lastReadNs = 0;
    // From the last byte read to the next request written: the gap the
    // line keeps between frames (and whatever the engine adds to it).
    std::vector<double> idleUs;
};

bool StartSim(QProcess& sim, const QString& dir, int com, const QList<int>& addresses)
{
    QStringList args{"--ports-dir", dir, "--com", QString::number(com), "--turnaround", QString::number(TurnaroundMs)};
    const char* families[] = {"KXA", "KXB", "KXC", "KX3"};
    for (int a : addresses)
        args << "--controller" << QStringLiteral("%1:%2:%3").arg(a).arg(families[(a - 1) % 4]).arg(Line);
    sim.start(QStringLiteral(KXSIM_PATH), args);
    return sim.waitForStarted(5000) && sim.waitForReadyRead(5000);
}

// A Modbus TCP client in a thread of its own: one read of 4700H x2 of its
// station at a time, the next as soon as the answer is in.
class Poller {
public:
    Poller(quint16 port, int unit) : m_port(port), m_unit(unit) {}
    ~Poller() { stop(); }
    void start()
    {
        m_run = true;
        m_thread = std::thread([this] { loop(); });
    }
    void stop()
    {
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<long> answered{0}, failed{0};

private:
    void loop()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval tv{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        uint16_t t = 0;
        while (m_run) {
            ++t;
            const unsigned char req[12] = {uint8_t(t >> 8), uint8_t(t), 0, 0, 0, 6, uint8_t(m_unit), 3, 0x47, 0, 0, 2};
            if (::send(fd, req, sizeof req, 0) != sizeof req)
                break;
            unsigned char buf[260];
            int have = 0, want = 6;
            while (m_run && have < want) {
                const ssize_t n = ::recv(fd, buf + have, size_t(want - have), 0);
                if (n <= 0)
                    continue;  // a timed-out wait: look at m_run again
                have += int(n);
                if (have >= 6)
                    want = 6 + (buf[4] << 8 | buf[5]);
            }
            if (have < want)
                break;
            (buf[7] & 0x80 ? failed : answered)++;
        }
        ::close(fd);
    }
    quint16 m_port;
    int m_unit;
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct LineRun {
    double exchangesPerSecond = 0, bound = 0;
    std::vector<double> clientRates;  // answers per second of each poller
    std::vector<double> inUs, outUs, idleUs;
    long monitorLines = 0;
};

// The gateway in this process on a kxsim line of `present` controllers,
// `pollers` clients polling stations 1.. and, with `monitor`, kxctl monitor
// through it.
LineRun Measure(const QList<int>& present, int pollers, bool monitor, int seconds)
{
    LineRun r;
    QTemporaryDir dir;
    QProcess sim;
    if (!StartSim(sim, dir.path(), 9, present))
        return r;
    const QString device = QDir(dir.path()).filePath(QStringLiteral("COM9"));
    TimedPort port([device](int) { return device; });
    port.setPortNumber(9);
    port.setLineSettings({38400, 8, 1, 0});
    LineEngine& engine = LineEngine::of(port);
    if (!engine.open())
        return r;
    GatewayOptions options;
    options.port = 0;
    ModbusGateway gateway(engine, Framing::Rtu, options, QStringLiteral("COM9"));
    bool measuring = false;
    gateway.onTiming = [&](const ModbusGateway::Timing& t) {
        if (!measuring || t.answeredNs == t.submittedNs)
            return;  // not a line request (answered by the gateway itself)
        r.inUs.push_back((t.submittedNs - t.receivedNs) / 1000.0);
        if (port.lastReadNs > 0 && port.lastReadNs <= t.answeredNs)
            r.outUs.push_back((t.repliedNs - port.lastReadNs) / 1000.0);
    };
    QString why;
    if (!gateway.listen(&why))
        return r;
    std::vector<std::unique_ptr<Poller>> clients;
    for (int i = 0; i < pollers; ++i) {
        clients.push_back(std::make_unique<Poller>(gateway.serverPort(), 1 + i));
        clients.back()->start();
    }
    QProcess mon;
    if (monitor) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KX_PORTS_DIR"), dir.path());
        mon.setProcessEnvironment(env);
        mon.setWorkingDirectory(dir.path());
        mon.start(QStringLiteral(KXCTL_PATH), {"monitor", "--port", QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(gateway.serverPort()),
                                               "--line", Line, "--address", "1,2,3,4"});
    }
    kx::bench::RunFor(2000);
    const qint64 blocks0 = port.blocks, bytes0 = port.sent + port.received;
    port.idleUs.clear();
    std::vector<long> answered0;
    for (auto& c : clients)
        answered0.push_back(c->answered);
    const long monitor0 = monitor ? mon.readAllStandardOutput().count('\n') : 0;
    measuring = true;
    QElapsedTimer t;
    t.start();
    kx::bench::RunFor(seconds * 1000);
    const double elapsed = t.elapsed() / 1000.0;
    measuring = false;
    const qint64 exchanges = port.blocks - blocks0;
    SimLineSettings line;
    SimLineSettings::Parse(QLatin1String(Line), &line);
    const double wire = double(port.sent + port.received - bytes0) * line.bitsPerChar() / line.baud;
    // Each exchange: its bytes, the controller's turnaround and the 3.5
    // characters of silence before the next request.
    const double silence = RtuSilenceUs(line.baud, line.bitsPerChar()) / 1e6;
    r.exchangesPerSecond = exchanges / elapsed;
    r.idleUs = port.idleUs;
    r.bound = exchanges / (wire + exchanges * (TurnaroundMs / 1000.0 + silence));
    for (size_t i = 0; i < clients.size(); ++i)
        r.clientRates.push_back((clients[i]->answered - answered0[i]) / elapsed);
    if (monitor)
        r.monitorLines = mon.readAllStandardOutput().count('\n') - monitor0;
    for (auto& c : clients)
        c->stop();
    if (monitor) {
        mon.terminate();
        mon.waitForFinished(3000);
    }
    gateway.stop();
    engine.closeNow();
    sim.terminate();
    sim.waitForFinished(5000);
    return r;
}

quint16 FreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The user and system CPU seconds of a process.
std::pair<double, double> ProcessCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray s = f.readAll();
    const QList<QByteArray> parts = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // utime and stime: fields 14 and 15, i.e. 11 and 12 after the state.
    const double tick = double(sysconf(_SC_CLK_TCK));
    return {parts.value(11).toDouble() / tick, parts.value(12).toDouble() / tick};
}

}  // namespace

void MeasureOneLine(int seconds);
int EightLines(int seconds);

int main(int argc, char** argv)
{
    // gateway_bench [SECONDS] [--lines-only]: --lines-only measures the
    // eight lines' CPU alone (for repeated runs while profiling).
    int seconds = 5;
    bool linesOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines-only") == 0)
            linesOnly = true;
        else if (atoi(argv[i]) > 0)
            seconds = atoi(argv[i]);
    }
    QCoreApplication app(argc, argv);
    SystemClock::SharpenTimers();
    if (!linesOnly)
        MeasureOneLine(seconds);
    return EightLines(seconds);
}

void MeasureOneLine(int seconds)
{
    std::printf("gateway on %s, four controllers, turnaround %d ms, wire time on (%d s each)\n", Line, TurnaroundMs,
                seconds);
    const LineRun full = Measure({1, 2, 3, 4}, 4, true, seconds);
    double lo = 1e9, hi = 0;
    for (double c : full.clientRates) {
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    std::printf("four clients + monitor: %.1f exchanges/s, wire bound %.1f, ratio %.3f (target >= 0.95)\n",
                full.exchangesPerSecond, full.bound, full.bound > 0 ? full.exchangesPerSecond / full.bound : 0.0);
    std::printf("  clients' answers/s:");
    for (double c : full.clientRates)
        std::printf(" %.1f", c);
    std::printf("  (spread %.1f %% of the smallest, target <= 10 %%); monitor printed %ld lines\n",
                lo > 0 ? 100.0 * (hi - lo) / lo : 0.0, full.monitorLines);
    std::printf("  line idle between a reply's last byte and the next request: median %.0f us, p99 %.0f us "
                "(3.5 characters: %d us)\n",
                Percentile(full.idleUs, 0.5), Percentile(full.idleUs, 0.99), RtuSilenceUs(38400, 10));
    std::printf("  gateway's own time, request in -> handed on: median %.0f us, p99 %.0f us (%zu requests)\n",
                Percentile(full.inUs, 0.5), Percentile(full.inUs, 0.99), full.inUs.size());
    std::printf("  gateway's own time, reply in -> TCP reply out: median %.0f us, p99 %.0f us "
                "(targets: median <= 1000, p99 <= 5000)\n",
                Percentile(full.outUs, 0.5), Percentile(full.outUs, 0.99));
    std::fflush(stdout);

    const LineRun on = Measure({1, 2, 3, 4}, 4, false, seconds);
    const LineRun off = Measure({1, 2, 3}, 4, false, seconds);
    auto three = [](const LineRun& r) {
        double s = 0;
        for (size_t i = 0; i < 3 && i < r.clientRates.size(); ++i)
            s += r.clientRates[i];
        return s;
    };
    std::printf("controller 4 switched off: stations 1-3 get %.1f answers/s, %.1f with it on: ratio %.2f "
                "(target >= 0.9)\n",
                three(off), three(on), three(on) > 0 ? three(off) / three(on) : 0.0);
    std::fflush(stdout);

}

int EightLines(int seconds)
{
    // Eight lines, one process.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList serveArgs{"serve"};
    std::vector<quint16> listen;
    for (int com = 1; com <= 8; ++com) {
        sims.push_back(std::make_unique<QProcess>());
        if (!StartSim(*sims.back(), dir.path(), com, {1, 2, 3, 4}))
            return 1;
        listen.push_back(FreePort());
        serveArgs << "--port" << QString::number(com) << "--line" << Line << "--listen"
                  << QStringLiteral("127.0.0.1:%1").arg(listen.back());
    }
    QProcess serve;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KX_PORTS_DIR"), dir.path());
    serve.setProcessEnvironment(env);
    serve.setWorkingDirectory(dir.path());
    // KX_BENCH_KXCTL: another build's kxctl, to compare two builds on one machine at one time.
    serve.start(qEnvironmentVariable("KX_BENCH_KXCTL", QStringLiteral(KXCTL_PATH)), serveArgs);
    serve.waitForStarted(5000);
    QElapsedTimer up;
    up.start();
    QByteArray log;
    while (log.count("serving Modbus TCP") < 8 && up.elapsed() < 10000) {
        serve.waitForReadyRead(100);
        log += serve.readAllStandardError();
    }
    std::vector<std::unique_ptr<Poller>> clients;
    for (quint16 p : listen)
        for (int unit = 1; unit <= 4; ++unit) {
            clients.push_back(std::make_unique<Poller>(p, unit));
            clients.back()->start();
        }
    kx::bench::RunFor(2000);
    long answered0 = 0;
    for (auto& c : clients)
        answered0 += c->answered;
    const auto cpu0 = ProcessCpuSeconds(serve.processId());
    QElapsedTimer t;
    t.start();
    kx::bench::RunFor(seconds * 1000);
    const double elapsed = t.elapsed() / 1000.0;
    const auto cpu1 = ProcessCpuSeconds(serve.processId());
    const double user = (cpu1.first - cpu0.first) / elapsed, sys = (cpu1.second - cpu0.second) / elapsed;
    const double cpu = user + sys;
    long answered = 0;
    for (auto& c : clients)
        answered += c->answered;
    for (auto& c : clients)
        c->stop();
    std::printf("eight lines in one kxctl serve, four clients each: %.0f answers/s in all, CPU %.1f %% of one core "
                "(target <= 10 %%; user %.1f %%, system %.1f %%)\n",
                (answered - answered0) / elapsed, 100 * cpu, 100 * user, 100 * sys);
    serve.terminate();
    serve.waitForFinished(5000);
    for (auto& s : sims) {
        s->terminate();
        s->waitForFinished(5000);
    }
    return 0;
}
