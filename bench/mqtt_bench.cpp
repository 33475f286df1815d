// mqtt_bench: what publishing to an MQTT broker costs, against a real
// mosquitto on loopback.
//
// The monitor's cycle joins each line's engine as one of its clients, as in
// kxctl serve.
//
//  1. Latency: from the moment a controller's reply has arrived (its last
//     byte handed to the program) to the moment the broker has delivered the
//     state it changed to a subscriber (a libmosquitto client on its own
//     thread in this process, so that both ends read one clock). One line,
//     four simulated controllers in process, wire timing on, 38400 RTU.
//  2. Load: four lines of eight controllers (two monitor cycles a line),
//     each line a kxsim process on its own pseudo-terminal at 38400 RTU
//     polled at the line's full rate, every state published: CPU of this process as a
//     share of one core, exchanges per second, states published per second.
//  3. Memory over an outage: the same four lines for SOAK seconds with the
//     broker stopped for the middle half; resident memory sampled before,
//     during and after.
//
//   mqtt_bench [SECONDS] [--soak SECONDS]     (defaults 10 and 60)
//   KX_BENCH_EVENT_LOOP=qt: on Qt's own event loop instead of kxctl serve's epoll loop
#include "BenchLoop.h"
#include "serial/Clock.h"
#include "serial/EpollDispatcher.h"
#include "serial/QtSerialPort.h"
#include "line/LineEngine.h"
#include "monitor/link/MonitorLink.h"
#include "serve/mqtt/MqttAgent.h"
#include "serve/mqtt/MqttLine.h"
#include "serve/mqtt/MqttService.h"
#include "sim/SimBus.h"
#include "sim/SimLineSettings.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace kx;
using namespace kx::mqtt;

namespace {

qint64 NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Runs the event loop for `ms` (sleeping while there is nothing to do, so
// that the CPU figures are the agent's).

class Broker {
public:
    Broker()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        m_port = s.serverPort();
    }
    ~Broker() { stop(); }
    int port() const { return m_port; }
    bool start()
    {
        QFile conf(m_dir.filePath(QStringLiteral("m.conf")));
        conf.open(QIODevice::WriteOnly);
        conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(m_port).toUtf8());
        if (::geteuid() == 0)
            conf.write("user root\n");
        conf.close();
        m_p.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        if (!m_p.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    void stop()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        m_p.terminate();
        m_p.waitForFinished(5000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_p;
    int m_port = 0;
};

// An independent subscriber on its own thread: when each payload arrived.
class ThreadSubscriber {
public:
    explicit ThreadSubscriber(int port)
    {
        mosquitto_lib_init();
        m_m = mosquitto_new("mqtt_bench_sub", true, this);
        mosquitto_connect_callback_set(m_m, [](mosquitto* m, void*, int) {
            mosquitto_subscribe(m, nullptr, "bench/#", 0);
        });
        mosquitto_subscribe_callback_set(m_m, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<ThreadSubscriber*>(self)->m_subscribed = true;
        });
        mosquitto_message_callback_set(m_m, [](mosquitto*, void* self, const mosquitto_message* msg) {
            auto* s = static_cast<ThreadSubscriber*>(self);
            const qint64 now = NowUs();
            std::lock_guard lock(s->m_mutex);
            s->m_arrivals[QByteArray(static_cast<const char*>(msg->payload), msg->payloadlen)] = now;
        });
        mosquitto_connect(m_m, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_m);
    }
    ~ThreadSubscriber()
    {
        mosquitto_disconnect(m_m);
        mosquitto_loop_stop(m_m, true);
        mosquitto_destroy(m_m);
    }
    bool subscribed() const { return m_subscribed; }
    std::optional<qint64> arrival(const QByteArray& payload)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_arrivals.find(payload);
        return it == m_arrivals.end() ? std::nullopt : std::optional<qint64>(it->second);
    }

private:
    mosquitto* m_m = nullptr;
    std::atomic<bool> m_subscribed{false};
    std::mutex m_mutex;
    std::map<QByteArray, qint64> m_arrivals;
};

MqttAgent::Options AgentOptions(int port, const QString& prefix)
{
    MqttAgent::Options o;
    o.client.url = BrokerUrl{false, QStringLiteral("127.0.0.1"), port};
    o.client.clientId = QStringLiteral("mqtt_bench_%1").arg(::getpid());
    o.prefix = prefix;
    return o;
}

void Latency(int seconds)
{
    Broker broker;
    if (!broker.start()) {
        std::printf("latency: mosquitto did not start\n");
        return;
    }
    SimLineSettings ls;
    SimLineSettings::Parse(QStringLiteral("38400-8N1-RTU"), &ls);
    SimBus bus;
    bus.setWireTime(true);
    for (SimControllerConfig c : SimOptions::DemoControllers(ls, 4)) {
        c.noiseTenths = 3;  // the PV moves, so most replies change a state
        bus.addController(c);
    }
    SimSerialPort port(bus);
    qint64 lastArrivalUs = 0;
    QObject::connect(&port, &SerialPort::dataAvailable, [&](int) { lastArrivalUs = NowUs(); });
    const CommSettings settings = ls.programSettings(3);
    port.setLineSettings({settings.BaudRate, settings.DataBits, settings.StopBits, settings.ParityCode});
    // As in kxctl serve: the line is open and the monitor joins its engine.
    LineEngine::of(port).open();

    ThreadSubscriber sub(broker.port());
    MqttAgent agent(AgentOptions(broker.port(), QStringLiteral("bench")));
    agent.setLog([](const QString&) {});
    std::vector<std::pair<QByteArray, qint64>> sent;  // payload, when the reply that made it arrived
    auto publish = agent.publisherFor(QStringLiteral("COM3"));
    MqttLine::Options lo;
    lo.name = QStringLiteral("COM3");
    lo.addresses = {1, 2, 3, 4};
    lo.lineClient = 900;
    auto line = std::make_unique<MqttLine>(port, SystemClock::instance(), settings, lo,
                                           [&](const QString& t, const QByteArray& p, bool r) {
                                               const bool ok = publish(t, p, r);
                                               if (ok && t.endsWith(QLatin1String("/state")))
                                                   sent.emplace_back(p, lastArrivalUs);
                                               return ok;
                                           });
    MqttLine* l = line.get();
    agent.addLine(std::move(line));
    QString error;
    agent.start(&error);
    QElapsedTimer t;
    t.start();
    while (!(agent.client().isConnected() && sub.subscribed()) && t.elapsed() < 5000)
        kx::bench::RunFor(10);
    l->start();
    kx::bench::RunFor(seconds * 1000);
    l->stop();
    kx::bench::RunFor(200);
    std::vector<double> ms;
    for (const auto& [payload, arrivedUs] : sent)
        if (const auto got = sub.arrival(payload))
            ms.push_back(double(*got - arrivedUs) / 1000.0);
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("latency: no state reached the subscriber\n");
        return;
    }
    std::printf("reply arrived -> state delivered to a subscriber (loopback): %zu states of %zu published; "
                "median %.2f ms, 90%% %.2f ms, max %.2f ms (target: median <= 5 ms)\n",
                ms.size(), sent.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
}

// Four kxsim processes, each with eight controllers on its own COM number.
struct FourLines {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> sims;
    std::vector<std::unique_ptr<QtSerialPort>> ports;
    SimLineSettings ls;
    static constexpr int FirstCom = 5;

    bool start()
    {
        SimLineSettings::Parse(QStringLiteral("38400-8N1-RTU"), &ls);
        for (int k = 0; k < 4; ++k) {
            auto p = std::make_unique<QProcess>();
            QStringList args{QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"),
                             QString::number(FirstCom + k)};
            for (const SimControllerConfig& c : SimOptions::DemoControllers(ls, 8))
                args << QStringLiteral("--controller")
                     << QStringLiteral("%1:%2:%3").arg(c.address).arg(SimFamilyName(c.family), ls.text());
            p->start(QStringLiteral(KXSIM_PATH), args);
            if (!p->waitForStarted(5000) || !p->waitForReadyRead(5000))
                return false;
            sims.push_back(std::move(p));
        }
        return true;
    }
    std::unique_ptr<QtSerialPort> makePort()
    {
        const QString d = dir.path();
        return std::make_unique<QtSerialPort>(
            [d](int com) { return QDir(d).filePath(QStringLiteral("COM%1").arg(com)); });
    }
    ~FourLines()
    {
        for (auto& p : sims) {
            p->terminate();
            p->waitForFinished(5000);
        }
    }
};

// kxctl serve's MQTT part on the four lines, as the command wires it: each
// line's eight addresses polled by two monitor cycles through its engine.
struct Agent4 {
    std::vector<std::unique_ptr<QtSerialPort>> ports;  // outlive the lines on them
    std::unique_ptr<MqttService> service;

    Agent4(FourLines& f, int brokerPort)
    {
        MqttOptions o;
        o.url = BrokerUrl{false, QStringLiteral("127.0.0.1"), brokerPort};
        o.prefix = QStringLiteral("bench4");
        o.addresses = {1, 2, 3, 4, 5, 6, 7, 8};
        QString error;
        service = MqttService::Create(o, &error, nullptr);
        service->agent().setLog([](const QString&) {});
        for (int k = 0; k < 4; ++k) {
            ports.push_back(f.makePort());
            const int com = FourLines::FirstCom + k;
            const CommSettings settings = f.ls.programSettings(com);
            ports.back()->setPortNumber(com);
            ports.back()->setLineSettings({settings.BaudRate, settings.DataBits, settings.StopBits, settings.ParityCode});
            LineEngine::of(*ports.back()).open();
            service->addLine(LineEngine::of(*ports.back()), settings, QStringLiteral("COM%1").arg(com));
        }
        service->start(&error);
    }
    ~Agent4() { service->stop(); }
    MqttClient& client() { return service->agent().client(); }
    qint64 exchanges() const
    {
        qint64 n = 0;
        for (const auto& l : service->agent().lines())
            for (int slot = 0; slot < MonitorSlots; ++slot)
                n += l->view().execCount(slot);
        return n;
    }
    qint64 published() const
    {
        qint64 n = 0;
        for (const auto& l : service->agent().lines())
            n += l->statesPublished();
        return n;
    }
};

// The same polling without MQTT: bare monitor cycles (four addresses each)
// through the same engines, for the share the publishing adds.
struct Monitors4 {
    std::vector<std::unique_ptr<QtSerialPort>> ports;
    std::vector<std::unique_ptr<CommSettings>> settings;
    LinkTiming timing;
    std::vector<std::unique_ptr<MonitorLink>> links;

    explicit Monitors4(FourLines& f)
    {
        for (int k = 0; k < 4; ++k) {
            ports.push_back(f.makePort());
            const int com = FourLines::FirstCom + k;
            settings.push_back(std::make_unique<CommSettings>(f.ls.programSettings(com)));
            const CommSettings& cs = *settings.back();
            ports.back()->setPortNumber(com);
            ports.back()->setLineSettings({cs.BaudRate, cs.DataBits, cs.StopBits, cs.ParityCode});
            LineEngine::of(*ports.back()).open();
            for (int group = 0; group < 2; ++group) {
                links.push_back(std::make_unique<MonitorLink>(*ports.back(), SystemClock::instance(),
                                                              *settings.back(), timing));
                links.back()->JoinLine(900 + group);
                links.back()->ResetMonitorState();
                for (int slot = 0; slot < MonitorSlots; ++slot) {
                    links.back()->SetSlotAddress(slot, group * MonitorSlots + slot + 1);
                    links.back()->ConnectSlot(slot);
                }
            }
        }
    }
    ~Monitors4()
    {
        for (auto& l : links)
            l->CloseMonitorPort();
        links.clear();
    }
    qint64 exchanges() const
    {
        qint64 n = 0;
        for (const auto& l : links)
            for (int slot = 0; slot < MonitorSlots; ++slot)
                n += l->view().execCount(slot);
        return n;
    }
};

template <typename Rig>
std::pair<double, double> CpuAndRate(Rig& rig, int seconds, qint64* published = nullptr)
{
    kx::bench::RunFor(2000);  // identification and first page reads
    const double cpu0 = kx::bench::CpuSeconds();
    const qint64 ex0 = rig.exchanges();
    qint64 pub0 = 0;
    if constexpr (requires { rig.published(); })
        pub0 = rig.published();
    QElapsedTimer t;
    t.start();
    kx::bench::RunFor(seconds * 1000);
    const double wall = t.elapsed() / 1000.0;
    if constexpr (requires { rig.published(); })
        if (published)
            *published = qint64(double(rig.published() - pub0) / wall);
    return {100.0 * (kx::bench::CpuSeconds() - cpu0) / wall, double(rig.exchanges() - ex0) / wall};
}

void Load(int seconds)
{
    Broker broker;
    if (!broker.start()) {
        std::printf("load: mosquitto did not start\n");
        return;
    }
    std::pair<double, double> bare, with;
    qint64 published = 0;
    {
        FourLines f;
        if (!f.start()) {
            std::printf("load: kxsim did not start\n");
            return;
        }
        Monitors4 m(f);
        bare = CpuAndRate(m, seconds);
    }
    {
        FourLines f;
        if (!f.start())
            return;
        Agent4 a(f, broker.port());
        with = CpuAndRate(a, seconds, &published);
    }
    std::printf("4 lines x 8 controllers, 38400 RTU through kxsim, MQTT on: %.1f %% of one core "
                "(target <= 5 %%), %.0f exchanges/s, %lld states published/s; the same polling without MQTT: "
                "%.1f %%, %.0f exchanges/s\n",
                with.first, with.second, static_cast<long long>(published), bare.first, bare.second);
}

void Soak(int seconds)
{
    Broker broker;
    FourLines f;
    if (!broker.start() || !f.start()) {
        std::printf("soak: mosquitto or kxsim did not start\n");
        return;
    }
    Agent4 a(f, broker.port());
    const int quarter = seconds * 1000 / 4;
    kx::bench::RunFor(quarter);
    const long before = RssKb();
    broker.stop();
    kx::bench::RunFor(quarter);
    const long outageHalf = RssKb();
    kx::bench::RunFor(quarter);
    const long outageEnd = RssKb();
    const qint64 ex = a.exchanges();
    broker.start();
    QElapsedTimer back;
    back.start();
    while (!a.client().isConnected() && back.elapsed() < 70000)
        kx::bench::RunFor(50);
    const qint64 reconnectMs = back.elapsed();
    kx::bench::RunFor(quarter);
    const long after = RssKb();
    std::printf("memory over %d s, broker stopped for the middle %d s: resident %ld kB before, %ld and %ld kB "
                "during, %ld kB after; %lld exchanges polled by the outage's end; back %.1f s after the broker "
                "(backoff 1 s doubling to 60 s)\n",
                seconds, seconds / 2, before, outageHalf, outageEnd, after, static_cast<long long>(ex),
                a.client().isConnected() ? reconnectMs / 1000.0 : -1.0);
}

}  // namespace

int main(int argc, char** argv)
{
    // The loop kxctl serve runs on; KX_BENCH_EVENT_LOOP=qt measures on Qt's own.
    if (qEnvironmentVariable("KX_BENCH_EVENT_LOOP") != QLatin1String("qt"))
        QCoreApplication::setEventDispatcher(new EpollDispatcher);
    QCoreApplication app(argc, argv);
    SystemClock::SharpenTimers();
    int seconds = 10, soak = 60;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--soak") && i + 1 < args.size())
            soak = args[++i].toInt();
        else if (args[i].toInt() > 0)
            seconds = args[i].toInt();
        else {
            std::fprintf(stderr, "usage: mqtt_bench [SECONDS] [--soak SECONDS]\n");
            return 2;
        }
    }
    Latency(seconds);
    Load(seconds);
    Soak(soak);
    return 0;
}
