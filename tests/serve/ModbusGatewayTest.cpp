// The gateway over real TCP on loopback, in front of simulated controllers
// on an in-process 38400 RTU line with wire timing.
#include "serve/ModbusGateway.h"

#include "serve/mqtt/MqttLine.h"
#include "serve/mqtt/MqttService.h"
#include "sim/SimSerialPort.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace kx;
using kx::test::WaitUntil;

namespace {

QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }

// A Modbus TCP client that collects whatever comes back.
struct Client {
    QTcpSocket socket;
    MbapAssembler in;
    std::vector<MbapFrame> replies;
    bool closed = false;

    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            in.feed(socket.readAll());
            for (auto s = in.next(); s.status == MbapAssembler::Step::Complete; s = in.next())
                replies.push_back(s.frame);
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(2000);
    }
    void ask(uint16_t transaction, int unit, const QByteArray& pdu)
    {
        MbapFrame f;
        f.transaction = transaction;
        f.unit = uint8_t(unit);
        f.pdu = pdu;
        socket.write(f.toBytes());
    }
    bool waitFor(size_t n, int ms = 3000) { return WaitUntil([&] { return replies.size() >= n; }, ms); }
};

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureCoreApp(); }

    // Controllers 1..count at 38400 8N1 RTU; the gateway in front of them.
    void start(GatewayOptions options = {}, int count = 3)
    {
        SimLineSettings line;
        SimLineSettings::Parse(QStringLiteral("38400-8N1-RTU"), &line);
        for (int a = 1; a <= count; ++a)
            bus.addController({.address = a, .family = a == 1 ? SimFamily::KXA : SimFamily::KXB, .line = line});
        port = std::make_unique<SimSerialPort>(bus);
        port->setLineSettings({38400, 8, 1, 0});
        engine = &LineEngine::of(*port);
        engine->setQuietMs(0);
        ASSERT_TRUE(engine->open());
        options.port = 0;
        gateway = std::make_unique<ModbusGateway>(*engine, Framing::Rtu, options, QStringLiteral("COM3"));
        QObject::connect(gateway.get(), &ModbusGateway::logLine, [this](const QString& t) { log << t; });
        QString why;
        ASSERT_TRUE(gateway->listen(&why)) << qPrintable(why);
        // The line's one-request-at-a-time rule, watched at every send.
        QObject::connect(engine, &LineEngine::finished, [this](const LineRequest&, const LineResult&) { ++finished; });
    }
    int linesSent() const { return int(port->written.size()); }
    bool logHas(const char* text) const
    {
        return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.contains(QLatin1String(text)); });
    }

    SimBus bus;
    std::unique_ptr<SimSerialPort> port;
    LineEngine* engine = nullptr;
    std::unique_ptr<ModbusGateway> gateway;
    QStringList log;
    int finished = 0;
};

// The PV block 4700H of a KXA/KXB, as a read PDU.
const QByteArray ReadPv = H("0347000002");

}  // namespace

TEST_F(GatewayTest, PipelinedRequestsOfTwoClientsAreAnsweredInOrderAndTakeTurnsOnTheLine)
{
    start();
    Client a(gateway->serverPort()), b(gateway->serverPort());
    // Three requests each, written at once; a's to 1 and 2, b's to 3.
    for (uint16_t t : {0x0101, 0x0102, 0x0103})
        a.ask(t, t == 0x0102 ? 2 : 1, ReadPv);
    for (uint16_t t : {0x0201, 0x0202, 0x0203})
        b.ask(t, 3, ReadPv);
    ASSERT_TRUE(a.waitFor(3));
    ASSERT_TRUE(b.waitFor(3));
    const std::vector<std::pair<Client*, std::vector<int>>> want = {{&a, {1, 2, 1}}, {&b, {3, 3, 3}}};
    for (const auto& [c, units] : want) {
        for (size_t i = 0; i < 3; ++i) {
            const MbapFrame& r = c->replies[i];
            EXPECT_EQ(r.transaction, (c == &a ? 0x0101 : 0x0201) + int(i));
            EXPECT_EQ(r.unit, units[i]);
            ASSERT_EQ(r.pdu.size(), 6) << r.pdu.toHex().constData();
            EXPECT_EQ(r.pdu.left(2), H("0304"));
        }
    }
    // Round robin: the line carried a, b, a, b, a, b.
    ASSERT_EQ(linesSent(), 6);
    QList<int> stations;
    for (const QByteArray& w : port->written)
        stations << uint8_t(w[0]);
    EXPECT_EQ(stations, (QList<int>{1, 3, 2, 3, 1, 3}));
}

TEST_F(GatewayTest, WhatTheGatewayRefusesNeverReachesTheLine)
{
    struct Case {
        const char* name;
        int unit;
        const char* pdu;
        const char* reply;
    } cases[] = {
        {"single write, read-only", 1, "0647010064", "8601"},
        {"multiple write, read-only", 1, "10470100010200 64", "9001"},
        {"broadcast write, read-only", 0, "0647010064", "8601"},
        {"diagnostics: not forwarded", 1, "0800000000", "8801"},
        {"unknown function", 1, "2b0e0100", "ab01"},
        {"read of broadcast", 0, "0347000002", "830a"},
        {"address above 247", 248, "0347000002", "830a"},
        {"read with a byte too many", 1, "034700000200", "8303"},
        {"identification too short", 1, "670012", "e703"},
    };
    start();
    Client c(gateway->serverPort());
    uint16_t t = 1;
    for (const Case& k : cases)
        c.ask(t++, k.unit, QByteArray::fromHex(QByteArray(k.pdu).replace(' ', "")));
    ASSERT_TRUE(c.waitFor(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(c.replies[i].transaction, i + 1) << cases[i].name;
        EXPECT_EQ(c.replies[i].pdu.toHex(), cases[i].reply) << cases[i].name;
    }
    EXPECT_EQ(linesSent(), 0);
    EXPECT_FALSE(c.closed);
}

TEST_F(GatewayTest, WritesGoThroughOnlyWhenAllowedAndBroadcastsGetNoReply)
{
    GatewayOptions o;
    o.allowWrites = true;
    start(o);
    Client c(gateway->serverPort());
    c.ask(7, 0, H("06470a0001"));   // broadcast: carried, not answered
    c.ask(8, 2, H("0347000002"));   // answered, and after the broadcast's wait
    ASSERT_TRUE(c.waitFor(1));
    WaitUntil([] { return false; }, 100);
    ASSERT_EQ(c.replies.size(), 1u);
    EXPECT_EQ(c.replies[0].transaction, 8);
    ASSERT_EQ(linesSent(), 2);
    EXPECT_EQ(uint8_t(port->written[0][0]), 0);
}

TEST_F(GatewayTest, ADeadStationIsAnsweredAtOnceWithoutTheLineAndProbedBack)
{
    GatewayOptions o;
    o.probeIntervalMs = 300;
    start(o, 3);
    Client c(gateway->serverPort());
    // Station 4 is switched off: two time-outs, then it is dead.
    c.ask(1, 4, ReadPv);
    c.ask(2, 4, ReadPv);
    ASSERT_TRUE(c.waitFor(2, 5000));
    EXPECT_EQ(c.replies[1].pdu.toHex(), "830b");
    EXPECT_TRUE(gateway->isDead(4));
    EXPECT_TRUE(logHas("station 4 does not answer"));

    const int sent = linesSent();
    QElapsedTimer t;
    t.start();
    c.ask(3, 4, ReadPv);
    c.ask(4, 1, ReadPv);  // the others keep their line
    ASSERT_TRUE(c.waitFor(4));
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_EQ(c.replies[2].pdu.toHex(), "830b");
    EXPECT_EQ(c.replies[3].pdu.left(2), H("0304"));
    EXPECT_LE(linesSent(), sent + 2);  // station 1's request, and at most a probe

    // Switched on again: a probe finds it, and it is served from then on.
    SimLineSettings line;
    SimLineSettings::Parse(QStringLiteral("38400-8N1-RTU"), &line);
    bus.addController({.address = 4, .family = SimFamily::KXB, .line = line});
    ASSERT_TRUE(WaitUntil([&] { return !gateway->isDead(4); }, 3000));
    EXPECT_TRUE(logHas("station 4 answers again"));
    c.ask(5, 4, ReadPv);
    ASSERT_TRUE(c.waitFor(5));
    EXPECT_EQ(c.replies[4].pdu.left(2), H("0304"));
}

TEST_F(GatewayTest, ReadsInsideAPolledBlockComeFromTheCache)
{
    GatewayOptions o;
    o.cacheMs = 2000;
    o.maxClients = 10;
    o.polls = {{2, 0x4700, 2}};
    start(o);
    ASSERT_TRUE(WaitUntil([&] { return finished >= 1; }, 2000));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 10; ++i)
        clients.push_back(std::make_unique<Client>(gateway->serverPort()));
    for (auto& c : clients) {
        c->ask(1, 2, H("0347010001"));  // the second word of the block
        c->ask(2, 2, H("0347000003"));  // reaches past it: the line answers
    }
    for (auto& c : clients) {
        ASSERT_TRUE(c->waitFor(2));
        EXPECT_EQ(c->replies[0].pdu.left(2), H("0302"));
        EXPECT_EQ(c->replies[1].pdu.left(2), H("0306"));
        EXPECT_EQ(c->replies[0].pdu.mid(2), c->replies[1].pdu.mid(4, 2));
    }
    EXPECT_EQ(gateway->counts().fromCache, 10);
    EXPECT_EQ(gateway->counts().forwarded, 10);
}

TEST_F(GatewayTest, ReadsOfWhatTheMqttMonitorReadsComeFromItsReplies)
{
    GatewayOptions o;
    o.cacheMs = 800;
    start(o);
    gateway->fillCacheFrom(&mqtt::MqttService::IsMonitorClient);
    // Requests of the gateway's connections that reached the line.
    int carried = 0;
    QObject::connect(engine, &LineEngine::finished, [&](const LineRequest& r, const LineResult&) {
        if (r.client > 0 && r.client <= ModbusGateway::LastConnectionClient)
            ++carried;
    });
    int monitorPvReads = 0;
    QObject::connect(engine, &LineEngine::finished, [&](const LineRequest& r, const LineResult& res) {
        if (mqtt::MqttService::IsMonitorClient(r.client) && res.ok() && r.bytes.mid(1, 3) == H("034700"))
            ++monitorPvReads;
    });

    // The MQTT monitor polls station 2 (a KXB) through the line's engine,
    // as kxctl serve --mqtt has it.
    SimLineSettings ls;
    SimLineSettings::Parse(QStringLiteral("38400-8N1-RTU"), &ls);
    mqtt::MqttLine::Options lo;
    lo.name = QStringLiteral("COM3");
    lo.addresses = {2};
    lo.lineClient = ModbusGateway::LastConnectionClient + 1;
    mqtt::MqttLine monitor(*port, engine->clock(), ls.programSettings(3), lo,
                           [](const QString&, const QByteArray&, bool) { return true; });
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(WaitUntil([&] { return monitorPvReads >= 2; }, 5000));

    struct Case {
        const char* name;
        int unit;
        const char* pdu;
        bool cached;
    } cases[] = {
        {"PV and SV, inside the monitor's 4700H block", 2, "0347000002", true},
        {"the SV alone", 2, "0347010001", true},
        {"the same registers by function 04", 2, "0447000002", false},
        {"a register the monitor never reads", 2, "0312340001", false},
        {"a station the monitor does not poll", 3, "0347000002", false},
        {"the same again: a connection's reply fills nothing", 3, "0347000002", false},
    };
    Client c(gateway->serverPort());
    uint16_t t = 0;
    for (const Case& k : cases) {
        const int before = carried;
        c.ask(++t, k.unit, QByteArray::fromHex(k.pdu));
        ASSERT_TRUE(c.waitFor(t)) << k.name;
        EXPECT_EQ(carried, before + (k.cached ? 0 : 1)) << k.name;
    }
    // Words where they belong: the SV (factory 100.0) both times.
    EXPECT_EQ(c.replies[0].pdu.left(2), H("0304"));
    EXPECT_EQ(c.replies[0].pdu.mid(4), H("03e8"));
    EXPECT_EQ(c.replies[1].pdu, H("030203e8"));
    EXPECT_EQ(gateway->counts().fromCache, 2);

    // Once the monitor stops, its last replies grow too old to answer from.
    monitor.stop();
    WaitUntil([] { return false; }, o.cacheMs + 100);
    const int before = carried;
    c.ask(++t, 2, H("0347000002"));
    ASSERT_TRUE(c.waitFor(t));
    EXPECT_EQ(carried, before + 1);
    EXPECT_EQ(c.replies.back().pdu.mid(4), H("03e8"));
}

TEST_F(GatewayTest, BadClientsAreClosedAloneAndTheOthersGoOn)
{
    GatewayOptions o;
    o.maxClients = 3;
    o.idleTimeoutMs = 300;
    start(o);
    Client good(gateway->serverPort());
    struct Case {
        const char* name;
        const char* bytes;
        const char* logged;
    } cases[] = {
        {"protocol id not 0", "000100010006010347000002", "protocol id 1"},
        {"length 0", "000100000000", "length 0"},
        {"length above 254", "0001000001000103", "length 256"},
    };
    for (const Case& k : cases) {
        Client bad(gateway->serverPort());
        bad.socket.write(QByteArray::fromHex(k.bytes) + QByteArray(6, '\0'));
        EXPECT_TRUE(WaitUntil([&] { return bad.closed; }, 2000)) << k.name;
        EXPECT_TRUE(logHas(k.logged)) << k.name;
    }
    // A client that goes while its request is on the line: the answer is
    // dropped, and the next client's request gets its own.
    {
        Client gone(gateway->serverPort());
        gone.ask(9, 2, ReadPv);
        gone.socket.flush();
        WaitUntil([&] { return linesSent() == 1; }, 1000);
        gone.socket.abort();
    }
    good.ask(1, 1, H("6700120003"));
    ASSERT_TRUE(good.waitFor(1));
    EXPECT_EQ(good.replies[0].pdu.left(2), H("6706"));

    // A header sent one byte at a time is still one request.
    const QByteArray slow = QByteArray::fromHex("000200000006010347000002");
    for (char b : slow) {
        good.socket.write(QByteArray(1, b));
        WaitUntil([] { return false; }, 10);
    }
    ASSERT_TRUE(good.waitFor(2));
    EXPECT_EQ(good.replies[1].transaction, 2);

    // Hundreds of connections at once: refused beyond the limit, and the
    // client that is in is served as before.
    {
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < 300; ++i) {
            crowd.push_back(std::make_unique<QTcpSocket>());
            crowd.back()->connectToHost(QHostAddress::LocalHost, gateway->serverPort());
        }
        good.ask(3, 2, ReadPv);
        ASSERT_TRUE(good.waitFor(3, 5000));
        EXPECT_EQ(good.replies[2].transaction, 3);
        EXPECT_TRUE(WaitUntil([&] { return gateway->clientCount() <= 3; }, 3000));
    }
    ASSERT_TRUE(WaitUntil([&] { return gateway->clientCount() == 1; }, 3000));

    // The limit on connections: the fourth of four is refused.
    Client second(gateway->serverPort()), third(gateway->serverPort()), fourth(gateway->serverPort());
    EXPECT_TRUE(WaitUntil([&] { return fourth.closed; }, 2000));
    EXPECT_FALSE(third.closed);
    EXPECT_TRUE(logHas("refused"));
    // Idle clients are closed after their time-out.
    EXPECT_TRUE(WaitUntil([&] { return second.closed && third.closed; }, 2000));
    EXPECT_TRUE(logHas("idle"));
}

TEST_F(GatewayTest, AFloodFromOneClientIsTakenSixteenAtATimeAndAnsweredInOrder)
{
    start();
    Client flood(gateway->serverPort()), other(gateway->serverPort());
    int most = 0;
    QObject::connect(engine, &LineEngine::finished,
                     [&](const LineRequest&, const LineResult&) { most = std::max(most, engine->queued()); });
    QByteArray burst;
    for (int t = 0; t < 40; ++t) {
        MbapFrame f;
        f.transaction = uint16_t(t);
        f.unit = 1 + t % 3;
        f.pdu = ReadPv;
        burst += f.toBytes();
    }
    flood.socket.write(burst);
    WaitUntil([&] { return flood.replies.size() >= 2; }, 2000);
    other.ask(77, 2, ReadPv);
    ASSERT_TRUE(other.waitFor(1));
    // The other client's request did not wait behind the whole burst.
    EXPECT_LT(flood.replies.size(), 10u);
    ASSERT_TRUE(flood.waitFor(40, 10000));
    for (int t = 0; t < 40; ++t) {
        EXPECT_EQ(flood.replies[size_t(t)].transaction, t);
        EXPECT_EQ(flood.replies[size_t(t)].unit, 1 + t % 3);
    }
    EXPECT_LE(most, 16 + 1);  // the burst's sixteen and the other client's one
}

TEST_F(GatewayTest, ALostLineIsSaidAndReopened)
{
    GatewayOptions o;
    o.probeIntervalMs = 200;
    start(o);
    Client c(gateway->serverPort());
    c.ask(1, 1, ReadPv);
    ASSERT_TRUE(c.waitFor(1));
    port->failNextOpen(QStringLiteral("No such file or directory"));
    port->loseDevice(QStringLiteral("COM3 (/dev/ttyUSB0) was lost"));
    ASSERT_TRUE(WaitUntil([&] { return logHas("line lost"); }, 1000));
    c.ask(2, 1, ReadPv);
    ASSERT_TRUE(c.waitFor(2));
    EXPECT_EQ(c.replies[1].pdu.toHex(), "830a");
    // The first reopen fails, a later one finds the device back.
    ASSERT_TRUE(WaitUntil([&] { return logHas("line back"); }, 3000));
    c.ask(3, 1, ReadPv);
    ASSERT_TRUE(c.waitFor(3));
    EXPECT_EQ(c.replies[2].pdu.left(2), H("0304"));
    EXPECT_FALSE(c.closed);
}

TEST_F(GatewayTest, AClientThatNeverReadsItsAnswersIsClosed)
{
    start();
    Client deaf(gateway->serverPort()), other(gateway->serverPort());
    deaf.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QObject::disconnect(&deaf.socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // Requests the gateway answers itself (a function it does not forward),
    // as fast as it takes them; their answers pile up unread.
    MbapFrame f;
    f.unit = 1;
    f.pdu = H("0800000000");
    QByteArray burst;
    for (int i = 0; i < 4000; ++i)
        burst += f.toBytes();
    QElapsedTimer t;
    t.start();
    while (!deaf.closed && t.elapsed() < 10000) {
        if (deaf.socket.bytesToWrite() < 1 << 20)
            deaf.socket.write(burst);
        WaitUntil([] { return false; }, 5);
    }
    EXPECT_TRUE(deaf.closed);
    EXPECT_TRUE(logHas("leaves its answers unread"));
    other.ask(1, 2, ReadPv);
    ASSERT_TRUE(other.waitFor(1));
    EXPECT_EQ(other.replies[0].pdu.left(2), H("0304"));
}
