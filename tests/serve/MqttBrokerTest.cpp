// The MQTT agent against a real mosquitto broker, read by an independent
// subscriber (mosquitto_sub): the agent and its simulated line run in this
// process, on the event loop the test spins.
#include "support/MqttBroker.h"
#include "support/PtyPair.h"

#include "line/LineEngine.h"
#include "serve/mqtt/MqttAgent.h"
#include "serve/mqtt/MqttLine.h"
#include "serve/mqtt/MqttService.h"
#include "sim/SimBus.h"
#include "sim/SimLineSettings.h"
#include "sim/SimSerialPort.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::mqtt;
using kx::test::MqttBroker;
using kx::test::Spin;
using kx::test::SpinUntil;
using kx::test::Subscriber;

namespace {

// A payload that is not a JSON object, an empty one included, comes back as an empty object. A
// lookup in it then yields an undefined value, so a missing message shows up as a failed
// expectation further on.
QJsonObject Json(const QString& payload)
{
    return QJsonDocument::fromJson(payload.toUtf8()).object();
}

// One line of simulated controllers served to a broker.
// The line is opened by its owner and the monitor joins its engine, as in
// kxctl serve.
struct AgentRig {
    // The order of the members matters: the port refers to the bus and so must be built after it,
    // and since members are destroyed in reverse, the agent with its lines goes before the port
    // and the bus it polls.
    SimBus bus;
    SimSerialPort port{bus};
    CommSettings settings;
    std::unique_ptr<MqttAgent> agent;
    // Not owned: the agent takes the line over in the constructor, and this pointer stays usable
    // as long as the agent keeps it.
    MqttLine* line = nullptr;
    QStringList log;

    // `adjust` gets the options with the defaults filled in, just before the agent is built from
    // them. A change made after that point would have to reach the agent some other way.
    AgentRig(const BrokerUrl& url, const QString& prefix, const QString& lineName, const QList<int>& addresses,
             const std::function<void(MqttAgent::Options&)>& adjust = {})
    {
        // The same settings go to the port and to each simulated controller, so both ends of the
        // line agree on speed and framing.
        SimLineSettings ls;
        SimLineSettings::Parse(QStringLiteral("9600-7E1-ASCII"), &ls);
        settings = ls.programSettings(3);
        port.setLineSettings({settings.BaudRate, settings.DataBits, settings.StopBits, settings.ParityCode});
        LineEngine::of(port).setQuietMs(0);
        LineEngine::of(port).open();
        bus.setWireTime(false);
        // The filter applies to the bus alone; the monitor still polls the full list. With {1, 9}
        // a controller exists at 1, while 9 is polled and stays silent. Address 2 is a KX3 and the
        // other simulated ones are KXB.
        for (int a : addresses)
            if (a < 9)  // 9 and up: nobody answers there
                bus.addController({.address = a, .family = a == 2 ? SimFamily::KX3 : SimFamily::KXB, .line = ls});
        MqttAgent::Options o;
        o.client.url = url;
        // A broker drops a connected client when another one logs in with the same id, so the id
        // joins prefix and line: "kx/t1" and "COM3" give "kx/t1COM3".
        o.client.clientId = prefix + lineName;
        o.client.keepAliveSeconds = 5;
        o.prefix = prefix;
        if (adjust)
            adjust(o);
        agent = std::make_unique<MqttAgent>(o);
        agent->setLog([this](const QString& t) { log << t; });
        MqttLine::Options lo;
        lo.name = lineName;
        lo.addresses = addresses;
        lo.periodMs = 1000;
        lo.lineClient = 900;
        // The agent must exist by now, since the line is given its publisher for this line name.
        auto l = std::make_unique<MqttLine>(port, SystemClock::instance(), settings, lo,
                                            agent->publisherFor(lineName));
        // Taken before the move, after which `l` is empty.
        line = l.get();
        agent->addLine(std::move(l));
    }
    bool start()
    {
        // The agent goes first, and if it fails the line is not started. A true result does not
        // mean that the broker was reached: the tests with an unreachable broker or a wrong
        // password also expect true here, so wait for isConnected() where it matters.
        QString error;
        return agent->start(&error) && line->start();
    }
    // Counts the log entries that contain `part`, case-sensitively. Tests use it to tell one
    // message from one message per try.
    int logLines(const QString& part) const { return int(log.filter(part).size()); }
};

// The first field chooses TLS; the certificate test builds its URL by hand with true there.
BrokerUrl Plain(int port)
{
    return BrokerUrl{false, QStringLiteral("127.0.0.1"), port};
}

class MqttBrokerTest : public ::testing::Test {
protected:
    // Sockets, timers and QProcess need a QCoreApplication before the first rig or broker is
    // built.
    void SetUp() override { kx::test::EnsureCoreApp(); }
};

TEST_F(MqttBrokerTest, RetainedStateAvailabilityAndStatusReachAFreshSubscriber)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    AgentRig rig(Plain(broker.port()), QStringLiteral("kx/t1"), QStringLiteral("COM3"), {1, 9});
    // online() and stateOf() take the position in the address list, not the address: with {1, 9},
    // index 0 is address 1 and index 1 is address 9.
    ASSERT_TRUE(rig.start());
    // Address 9 does not answer: offline once the monitor gives it up.
    ASSERT_TRUE(SpinUntil([&] { return rig.line->online(0) && rig.line->statesPublished() > 0; }, 5000));
    // The log entry marks the moment the monitor gives address 9 up. The short spin after it lets
    // the messages that follow reach the broker before anyone subscribes.
    ASSERT_TRUE(SpinUntil([&] { return rig.logLines(QStringLiteral("address 9 does not answer")) > 0; }, 10000));
    Spin(200);

    // Subscribed only now: what it gets is what the broker retained.
    Subscriber sub(broker.port(), QStringLiteral("kx/t1/#"));
    ASSERT_TRUE(sub.waitFor(QStringLiteral("kx/t1/COM3/9/availability"), [](const QString&) { return true; }, 5000));
    EXPECT_EQ(sub.last(QStringLiteral("kx/t1/status")), QStringLiteral("online"));
    EXPECT_EQ(sub.last(QStringLiteral("kx/t1/COM3/1/availability")), QStringLiteral("online"));
    EXPECT_EQ(sub.last(QStringLiteral("kx/t1/COM3/9/availability")), QStringLiteral("offline"));
    const QJsonObject s = Json(sub.last(QStringLiteral("kx/t1/COM3/1/state")));
    EXPECT_EQ(s.value(QStringLiteral("model")).toString(), QStringLiteral("KXB"));
    EXPECT_EQ(s.value(QStringLiteral("address")).toInt(), 1);
    EXPECT_TRUE(s.value(QStringLiteral("online")).toBool());
    EXPECT_TRUE(s.value(QStringLiteral("pv")).isDouble());
    EXPECT_EQ(s.value(QStringLiteral("sv")).toDouble(), 100.0);  // the factory SV, 100.0 degrees
    EXPECT_EQ(s.value(QStringLiteral("unit")).toString(), QStringLiteral("C"));
    EXPECT_TRUE(s.value(QStringLiteral("alarms")).isObject());
    EXPECT_TRUE(s.value(QStringLiteral("status")).toObject().contains(QStringLiteral("run")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\+00:00$"))
                    .match(s.value(QStringLiteral("time")).toString())
                    .hasMatch())
        << s.value(QStringLiteral("time")).toString().toStdString();
    const QJsonObject gone = Json(sub.last(QStringLiteral("kx/t1/COM3/9/state")));
    // The default of true makes a missing "online" key fail as well.
    EXPECT_FALSE(gone.value(QStringLiteral("online")).toBool(true));
    // The key has to be there with a JSON null. An absent key would be undefined, for which
    // isNull() is false.
    EXPECT_TRUE(gone.value(QStringLiteral("pv")).isNull());
}

TEST_F(MqttBrokerTest, EveryStatePublishedShowsAWholeReadController)
{
    // A state made before all of a controller's blocks were read would show
    // the rest as zeros and every alarm on: a dashboard would see a false
    // alarm at every start and every return of the controller.
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    // Subscribed before the agent starts, so that the run of states is collected and not just the
    // last one the broker retained.
    Subscriber sub(broker.port(), QStringLiteral("kx/t0/COM3/1/state"));
    AgentRig rig(Plain(broker.port()), QStringLiteral("kx/t0"), QStringLiteral("COM3"), {1});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(SpinUntil([&] { return rig.line->statesPublished() >= 2; }, 5000));
    // The fault takes address 1 off the bus, and the wait below lasts until the monitor has given
    // it up. The count is read after that, so a higher one later must come from a state published
    // since.
    ASSERT_TRUE(rig.bus.faults().parse(QStringLiteral("vanish@1=0")));  // switched off
    ASSERT_TRUE(SpinUntil([&] { return !rig.line->online(0); }, 10000));
    const int beforeReturn = rig.line->statesPublished();
    // A default injector replaces the whole fault set, which brings the controller back.
    rig.bus.faults() = FaultInjector();  // and on again
    ASSERT_TRUE(SpinUntil([&] { return rig.line->online(0) && rig.line->statesPublished() > beforeReturn; }, 15000));
    Spin(300);
    int whole = 0;
    for (const QString& line : sub.lines()) {
        // A subscriber line is the topic, a space and the payload. Taking everything from the
        // second field on keeps any spaces inside the JSON.
        const QJsonObject s = Json(line.section(u' ', 1));
        // States from the outage say offline and carry no readings, so the checks below do not
        // apply to them.
        if (!s.value(QStringLiteral("online")).toBool())
            continue;
        ++whole;
        EXPECT_EQ(s.value(QStringLiteral("sv")).toDouble(), 100.0) << line.toStdString();
        EXPECT_NE(s.value(QStringLiteral("version")).toString(), QStringLiteral("0.00")) << line.toStdString();
        EXPECT_FALSE(s.value(QStringLiteral("alarms")).toObject().value(QStringLiteral("alm1")).toBool())
            << line.toStdString();
    }
    // Without this the loop could pass by finding no online state at all.
    EXPECT_GE(whole, 2);
}

TEST_F(MqttBrokerTest, ReconnectsAfterTheBrokerRestartsAndPublishesTheCurrentStateAgain)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    AgentRig rig(Plain(broker.port()), QStringLiteral("kx/t2"), QStringLiteral("COM3"), {1});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(SpinUntil([&] { return rig.line->statesPublished() > 0; }, 5000));

    broker.stop();  // no persistence: the retained messages go with it
    // The client has to notice the loss first. If the count below were taken earlier, a state
    // still going out would spoil the later comparison.
    ASSERT_TRUE(SpinUntil([&] { return !rig.agent->client().isConnected(); }, 3000));
    const int publishedBefore = rig.line->statesPublished();
    // The time inside the state changes with each newly made state, published or not, so it shows
    // polling while the publish count stands still.
    const QString timeBefore = rig.line->stateOf(0).value(QStringLiteral("time")).toString();
    // The tries at 1 s and 2 s fail (on a loaded machine a little later).
    EXPECT_TRUE(SpinUntil([&] { return rig.agent->client().backoffMs() >= 4000; }, 10000));
    // Polling went on (the state is made anew from the latest reply at least
    // once a period); nothing was queued for the broker meanwhile.
    EXPECT_TRUE(SpinUntil(
        [&] { return rig.line->stateOf(0).value(QStringLiteral("time")).toString() != timeBefore; }, 3000));
    // The count covers what was handed to a connected broker, so it must not move during the
    // outage although new states were made.
    EXPECT_EQ(rig.line->statesPublished(), publishedBefore);

    // The agent still holds the URL it was built with, so the reconnect depends on the broker
    // coming back on the same port.
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(SpinUntil([&] { return rig.agent->client().isConnected(); }, 10000));
    // The restarted broker began with nothing retained. Whatever this subscriber gets was
    // therefore published after the reconnect, even if no value on the controller had changed.
    Subscriber sub(broker.port(), QStringLiteral("kx/t2/#"));
    ASSERT_TRUE(sub.waitFor(QStringLiteral("kx/t2/COM3/1/state"), [](const QString&) { return true; }, 5000));
    EXPECT_EQ(sub.last(QStringLiteral("kx/t2/status")), QStringLiteral("online"));
    EXPECT_EQ(sub.last(QStringLiteral("kx/t2/COM3/1/availability")), QStringLiteral("online"));
    // A successful connection puts the wait back to its first value, so the next loss starts again
    // with quick tries.
    EXPECT_EQ(rig.agent->client().backoffMs(), MqttClient::FirstBackoffMs);
    // Successful connections count, failed tries do not: one at the start and one after the
    // restart make 2.
    EXPECT_EQ(rig.agent->client().connectCount(), 2);
    // One line for the loss and one for the failed tries, not one per try.
    EXPECT_EQ(rig.logLines(QStringLiteral("lost the broker")), 1) << rig.log.join(u'\n').toStdString();
    EXPECT_LE(rig.logLines(QStringLiteral("cannot")), 1) << rig.log.join(u'\n').toStdString();
}

TEST_F(MqttBrokerTest, UnreachableBrokerIsOneLogLineAndPollingGoesOn)
{
    // A loopback port with no listener, so each connection try fails.
    const int nobody = kx::test::FreeLoopbackPort();
    AgentRig rig(Plain(nobody), QStringLiteral("kx/t0"), QStringLiteral("COM3"), {1});
    ASSERT_TRUE(rig.start());
    // Long enough for several tries, with waits that start at about 1 s and then double. A log
    // line per try would show up in the count below.
    Spin(3500);
    EXPECT_FALSE(rig.agent->client().isConnected());
    EXPECT_EQ(rig.logLines(QStringLiteral("cannot reach the broker")), 1) << rig.log.join(u'\n').toStdString();
    // On a loaded machine the first cycle may still be on its way.
    EXPECT_TRUE(SpinUntil([&] { return rig.line->online(0); }, 10000));
    EXPECT_TRUE(rig.line->stateOf(0).value(QStringLiteral("pv")).isDouble());
    // States are made from the replies, as the line above shows, but none counts as published
    // without a connection.
    EXPECT_EQ(rig.line->statesPublished(), 0);
}

TEST_F(MqttBrokerTest, DiscoveryConfigsArePublishedAndRemoved)
{
    // One broker serves both rigs: the configs retained for the first must still be there for the
    // second to remove.
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    // The node name is prefix, line and address joined by underscores, with the slash of the
    // prefix replaced as well: "kx/t7", COM3 and 1 give kx_t7_COM3_1.
    const QString node = QStringLiteral("homeassistant/sensor/kx_t7_COM3_1");
    {
        AgentRig rig(Plain(broker.port()), QStringLiteral("kx/t7"), QStringLiteral("COM3"), {1},
                     [](MqttAgent::Options& o) { o.discovery = true; });
        ASSERT_TRUE(rig.start());
        Subscriber sub(broker.port(), QStringLiteral("homeassistant/#"));
        ASSERT_TRUE(sub.waitFor(node + QStringLiteral("/sv/config"), [](const QString&) { return true; }, 5000));
        const QJsonObject pv = Json(sub.last(node + QStringLiteral("/pv/config")));
        EXPECT_EQ(pv.value(QStringLiteral("state_topic")).toString(), QStringLiteral("kx/t7/COM3/1/state"));
        EXPECT_EQ(pv.value(QStringLiteral("value_template")).toString(), QStringLiteral("{{ value_json.pv }}"));
        EXPECT_EQ(pv.value(QStringLiteral("unit_of_measurement")).toString(), QStringLiteral("°C"));
        EXPECT_EQ(pv.value(QStringLiteral("availability")).toArray().size(), 2);
        // The predicate looks at the payload, so the wait ends when the config refers to the alarm
        // inside the state JSON and not merely when the topic appears.
        ASSERT_TRUE(sub.waitFor(QStringLiteral("homeassistant/binary_sensor/kx_t7_COM3_1/alm1/config"),
                                [](const QString& p) { return p.contains(QStringLiteral("alarms.alm1")); }, 5000));
        // The scope ends here too, so the first agent is gone before a second one with the same
        // client id connects.
        rig.agent->stop();
    }
    AgentRig rig(Plain(broker.port()), QStringLiteral("kx/t7"), QStringLiteral("COM3"), {1},
                 [](MqttAgent::Options& o) { o.discoveryRemove = true; });
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(SpinUntil([&] { return rig.agent->client().isConnected(); }, 5000));
    // Being connected does not mean that the removals have arrived, hence the extra time before
    // the fresh subscriber looks.
    Spin(500);
    // Removed: a fresh subscriber gets no retained config any more.
    Subscriber after(broker.port(), QStringLiteral("homeassistant/#"));
    // Nothing signals that a message is not coming, so the test waits a fixed time. A config still
    // retained would be delivered soon after subscribing.
    Spin(1000);
    EXPECT_TRUE(after.lines().isEmpty()) << after.lines().join(u'\n').toStdString();
}

TEST_F(MqttBrokerTest, RefusedLoginIsOneLogLineAndTheRightPasswordConnects)
{
    MqttBroker broker;
    // The user has to be known before the broker starts, as the login rules are part of its setup.
    ASSERT_TRUE(broker.addUser(QStringLiteral("plant"), QStringLiteral("s3cret-pass")));
    ASSERT_TRUE(broker.start());
    for (const auto& [password, accepted] :
         {std::pair{QStringLiteral("wrong-pass"), false}, std::pair{QStringLiteral("s3cret-pass"), true}}) {
        SCOPED_TRACE(password.toStdString());
        // The init-capture copies the password under its own name, because before C++20 a lambda
        // could not capture a structured binding directly.
        AgentRig rig(Plain(broker.port()), QStringLiteral("kx/t3"), QStringLiteral("COM3"), {1},
                     [&, password = password](MqttAgent::Options& o) {
                         o.client.user = QStringLiteral("plant");
                         o.client.password = password;
                     });
        ASSERT_TRUE(rig.start());
        if (accepted) {
            EXPECT_TRUE(SpinUntil([&] { return rig.agent->client().isConnected(); }, 5000));
        } else {
            Spin(3500);  // three tries
            EXPECT_FALSE(rig.agent->client().isConnected());
            EXPECT_EQ(rig.logLines(QStringLiteral("refused")), 1) << rig.log.join(u'\n').toStdString();
            // value(0) yields an empty string when no entry matches, so a missing log line fails
            // the test instead of reading past the end of the list.
            EXPECT_TRUE(rig.log.filter(QStringLiteral("refused")).value(0).contains(QStringLiteral("not authorised"),
                                                                                   Qt::CaseInsensitive))
                << rig.log.join(u'\n').toStdString();
        }
        // Checked for the accepted and the refused login alike: the password must not turn up in
        // any log entry.
        for (const QString& l : rig.log)
            EXPECT_FALSE(l.contains(password)) << l.toStdString();
    }
}

// The test's own CA and broker certificates, made with openssl.
bool MakeCertificates(const QString& dir, const QString& serverName)
{
    // A step succeeds if openssl ends within 20 s with exit code 0. If openssl cannot be started,
    // waitForFinished() returns false and the step fails too. The working directory lets the steps
    // share files by bare name.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    };
    QFile ext(dir + QStringLiteral("/san.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=" + serverName.toUtf8() + "\n");
    ext.close();
    // The order is fixed: the last step signs server.csr with ca.crt and ca.key, which the first
    // two steps create. The && chain stops at the first failure.
    return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=kx test CA", "-keyout",
                "ca.key", "-out", "ca.crt"})
        && run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=kx test broker", "-keyout", "server.key",
                "-out", "server.csr"})
        && run({"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-days",
                "2", "-extfile", "san.ext", "-out", "server.crt"});
}

TEST_F(MqttBrokerTest, TlsWithTheTestCaConnectsAndACertificateForAnotherHostIsRefused)
{
    for (const auto& [san, accepted] :
         {std::pair{QStringLiteral("IP:127.0.0.1"), true}, std::pair{QStringLiteral("DNS:other.example"), false}}) {
        SCOPED_TRACE(san.toStdString());
        MqttBroker broker;
        // The files must be in the broker's directory before start(), because mosquitto loads them
        // when it comes up.
        ASSERT_TRUE(MakeCertificates(broker.dir(), san));
        broker.extra << QStringLiteral("cafile ") + broker.path(QStringLiteral("ca.crt"))
                     << QStringLiteral("certfile ") + broker.path(QStringLiteral("server.crt"))
                     << QStringLiteral("keyfile ") + broker.path(QStringLiteral("server.key"));
        ASSERT_TRUE(broker.start());
        AgentRig rig(BrokerUrl{true, QStringLiteral("127.0.0.1"), broker.port()}, QStringLiteral("kx/t4"),
                     QStringLiteral("COM3"), {1},
                     [&](MqttAgent::Options& o) { o.client.caFile = broker.path(QStringLiteral("ca.crt")); });
        ASSERT_TRUE(rig.start());
        if (accepted) {
            ASSERT_TRUE(SpinUntil([&] { return rig.agent->client().isConnected(); }, 5000));
            // The listener speaks TLS to everyone, so the subscriber needs the CA file as well.
            Subscriber sub(broker.port(), QStringLiteral("kx/t4/status"),
                           {QStringLiteral("--cafile"), broker.path(QStringLiteral("ca.crt"))});
            EXPECT_TRUE(sub.waitFor(QStringLiteral("kx/t4/status"), [](const QString& p) { return p == "online"; },
                                    5000));
        } else {
            Spin(3500);  // the first try and two more after the backoff: still one line
            EXPECT_FALSE(rig.agent->client().isConnected());
            EXPECT_EQ(rig.logLines(QStringLiteral("cannot")), 1) << rig.log.join(u'\n').toStdString();
            EXPECT_TRUE(rig.log.join(u'\n').contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
                << rig.log.join(u'\n').toStdString();
        }
    }
}

void Publish(int port, const QString& topic, const QByteArray& payload)
{
    // With -s mosquitto_pub sends the whole of its standard input as one message. That carries
    // payloads far too long for a command line, such as the 10 MiB case below.
    QProcess p;
    p.start(QStringLiteral("mosquitto_pub"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                              QString::number(port), QStringLiteral("-t"), topic, QStringLiteral("-s")});
    p.waitForStarted(5000);
    p.write(payload);
    // The end of input is what completes the message; without it mosquitto_pub would go on
    // reading.
    p.closeWriteChannel();
    // The agent runs on this thread's event loop, so a plain blocking wait would stall it. Waiting
    // in 10 ms slices inside SpinUntil lets it go on working while the message goes out.
    while (p.state() != QProcess::NotRunning)
        SpinUntil([&] { return p.waitForFinished(10); }, 10000);
}

int WritesSent(const SimSerialPort& port)
{
    // ASCII frames: ':', address, then the function in hex.
    int n = 0;
    // In ":0106..." characters 1 and 2 are the address and 3 and 4 the function, here "06", write
    // one register. "10" is hex for 16, write several registers. Each match adds 1.
    for (const QByteArray& f : port.written)
        n += f.mid(3, 2) == "06" || f.mid(3, 2) == "10";
    return n;
}

TEST_F(MqttBrokerTest, WritesAreOffUnlessAskedFor)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    AgentRig rig(Plain(broker.port()), QStringLiteral("kx/t5"), QStringLiteral("COM3"), {1});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(SpinUntil([&] { return rig.line->online(0) && rig.agent->client().isConnected(); }, 5000));
    Subscriber results(broker.port(), QStringLiteral("kx/t5/+/+/result"));
    Spin(300);
    Publish(broker.port(), QStringLiteral("kx/t5/COM3/1/set/sv"), "65");
    // A fixed wait again, since the test is for something that must not happen: no result message,
    // no write frame.
    Spin(2000);
    EXPECT_TRUE(results.lines().isEmpty());
    EXPECT_EQ(WritesSent(rig.port), 0);
    // The SV register holds tenths of a degree, so 1000 is the untouched 100.0 and an accepted
    // "65" would have left 650. A register that cannot be read counts as 0 and fails.
    EXPECT_EQ(rig.bus.find(1)->peek(0x4701).value_or(0), 1000);
}

TEST_F(MqttBrokerTest, RemoteWritesAreCheckedBeforeAnythingIsSentAndConfirmedByReadBack)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    // Address 1 takes the SV cases and address 2, the KX3, the run/stop write at the end.
    AgentRig rig(Plain(broker.port()), QStringLiteral("kx/t6"), QStringLiteral("COM3"), {1, 2},
                 [](MqttAgent::Options& o) { o.writes = true; });
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(SpinUntil([&] { return rig.line->online(0) && rig.line->online(1) && rig.agent->client().isConnected(); },
                          5000));
    Subscriber results(broker.port(), QStringLiteral("kx/t6/+/+/result"));
    // Gives the subscriptions time to stand before the first message; a result sent earlier could
    // be missed.
    Spin(500);

    struct Case {
        const char* topic;
        QByteArray payload;
        const char* reason;  // empty: written and read back
        double readBack;
        int sv;              // the controller's SV register afterwards
    };
    // The accepted case has to stay last: the refused ones expect no write frame since the rig
    // started, the accepted one exactly one. "6O" ends in a letter O. The refusals for address 7
    // and line COM9 show that even a topic with no target behind it gets an answer.
    const Case cases[] = {
        {"COM3/1/set/sv", "99999", "out of range", 0, 1000},
        {"COM3/1/set/sv", "6O", "not a number", 0, 1000},
        {"COM3/1/set/sv", QByteArray(10 * 1024 * 1024, '7'), "too long", 0, 1000},
        {"COM3/7/set/sv", "50", "not polled", 0, 1000},
        {"COM9/1/set/sv", "50", "not served", 0, 1000},
        {"COM3/1/set/pid", "50", "cannot be set", 0, 1000},
        {"COM3/1/set/sv", "65.0", "", 65, 650},
    };
    for (const Case& c : cases) {
        // The payload is cut to 20 characters, or the 10 MiB case would fill the trace.
        SCOPED_TRACE(c.topic + (" " + c.payload.left(20).toStdString()));
        // Several cases share a result topic, so an answer left from the case before would end the
        // wait at once.
        results.clear();
        const QString topic = QStringLiteral("kx/t6/") + QLatin1String(c.topic);
        // The prefix has two levels, so fields 0 to 3 reach up to the address:
        // "kx/t6/COM3/1/set/sv" gives "kx/t6/COM3/1/result".
        const QString resultTopic = topic.section(u'/', 0, 3) + QStringLiteral("/result");
        Publish(broker.port(), topic, c.payload);
        ASSERT_TRUE(results.waitFor(resultTopic, [](const QString&) { return true; }, 20000));
        const QJsonObject r = Json(results.last(resultTopic));
        if (*c.reason) {
            EXPECT_FALSE(r.value(QStringLiteral("ok")).toBool(true));
            EXPECT_TRUE(r.value(QStringLiteral("reason")).toString().contains(QLatin1String(c.reason)))
                << r.value(QStringLiteral("reason")).toString().toStdString();
            EXPECT_FALSE(r.contains(QStringLiteral("written")));
            EXPECT_EQ(WritesSent(rig.port), 0);
        } else {
            EXPECT_TRUE(r.value(QStringLiteral("ok")).toBool());
            // The request is echoed as the text that came in, "65.0", while the value read back is
            // a number.
            EXPECT_EQ(r.value(QStringLiteral("asked")).toString(), QString::fromUtf8(c.payload));
            EXPECT_EQ(r.value(QStringLiteral("read_back")).toDouble(), c.readBack);
            EXPECT_EQ(WritesSent(rig.port), 1);
        }
        // Checked at address 1 in each case, also when the topic names another address or line: a
        // misdirected request must not land there.
        EXPECT_EQ(rig.bus.find(1)->peek(0x4701).value_or(0), c.sv);
    }
    // Run/stop on the KX3 at 2, by word.
    results.clear();
    Publish(broker.port(), QStringLiteral("kx/t6/COM3/2/set/run"), "stop");
    ASSERT_TRUE(results.waitFor(QStringLiteral("kx/t6/COM3/2/result"), [](const QString&) { return true; }, 20000));
    const QJsonObject r = Json(results.last(QStringLiteral("kx/t6/COM3/2/result")));
    EXPECT_TRUE(r.value(QStringLiteral("ok")).toBool()) << results.lines().join(u'\n').toStdString();
    // The read-back is the controller's state as a word, capitalised, whatever the spelling in the
    // request.
    EXPECT_EQ(r.value(QStringLiteral("read_back")).toString(), QStringLiteral("Stop"));
}

TEST_F(MqttBrokerTest, MoreThanFourAddressesShareTheLineInCyclesOfFour)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    SimLineSettings ls;
    SimLineSettings::Parse(QStringLiteral("9600-7E1-ASCII"), &ls);
    SimBus bus;
    bus.setWireTime(false);
    for (int a = 1; a <= 6; ++a)
        bus.addController({.address = a, .family = SimFamily::KXB, .line = ls});
    SimSerialPort port(bus);
    const CommSettings settings = ls.programSettings(3);
    port.setLineSettings({settings.BaudRate, settings.DataBits, settings.StopBits, settings.ParityCode});
    LineEngine::of(port).setQuietMs(0);
    // The service joins an engine that is already open, so the line is built by hand here instead
    // of with AgentRig.
    ASSERT_TRUE(LineEngine::of(port).open());  // the gateway's line, open before MQTT starts

    MqttOptions o;
    o.url = Plain(broker.port());
    o.prefix = QStringLiteral("kx/t8");
    o.writes = true;
    o.addresses = {1, 2, 3, 4, 5, 6};
    QString error;
    auto service = MqttService::Create(o, &error, nullptr);
    ASSERT_TRUE(service) << error.toStdString();
    service->agent().setLog([](const QString&) {});
    service->addLine(LineEngine::of(port), settings, QStringLiteral("COM3"));
    // Six addresses at four to a line make two: 1 to 4 and 5 to 6. Both work on the same engine
    // and under the same name, COM3.
    ASSERT_EQ(service->agent().lines().size(), 2u);
    ASSERT_TRUE(service->start(&error)) << error.toStdString();

    Subscriber sub(broker.port(), QStringLiteral("kx/t8/COM3/#"));
    // The first and last address of each group, so both groups are seen to be polled.
    for (int a : {1, 4, 5, 6})
        ASSERT_TRUE(sub.waitFor(QStringLiteral("kx/t8/COM3/%1/state").arg(a), [](const QString&) { return true; },
                                10000))
            << a;
    // Slots are numbered on across the groups: address 6 is second in its group but reports slot
    // 6.
    EXPECT_EQ(Json(sub.last(QStringLiteral("kx/t8/COM3/6/state"))).value(QStringLiteral("slot")).toInt(), 6);
    Spin(300);
    Publish(broker.port(), QStringLiteral("kx/t8/COM3/6/set/sv"), "42");
    ASSERT_TRUE(sub.waitFor(QStringLiteral("kx/t8/COM3/6/result"), [](const QString&) { return true; }, 20000));
    EXPECT_TRUE(Json(sub.last(QStringLiteral("kx/t8/COM3/6/result"))).value(QStringLiteral("ok")).toBool())
        << sub.last(QStringLiteral("kx/t8/COM3/6/result")).toStdString();
    // "42" is stored as 420 tenths at address 6, in the second group, while address 1 in the first
    // keeps its 1000.
    EXPECT_EQ(bus.find(6)->peek(0x4701).value_or(0), 420);
    EXPECT_EQ(bus.find(1)->peek(0x4701).value_or(0), 1000);
    service->stop();
}

TEST_F(MqttBrokerTest, TwoAgentsOnTwoBridgedBrokersReachOneSubscriber)
{
    MqttBroker first;
    ASSERT_TRUE(first.start());
    MqttBroker second;
    // The second broker connects to the first and passes on what is published under kx/ at QoS 0.
    // The first must be running by then, since its port goes into this configuration.
    second.extra << QStringLiteral("connection to-first")
                 << QStringLiteral("address 127.0.0.1:%1").arg(first.port())
                 << QStringLiteral("topic kx/# out 0");
    ASSERT_TRUE(second.start());
    // Both rigs poll an address 1, each on its own simulated bus, and the line name keeps their
    // topics apart.
    AgentRig a(Plain(first.port()), QStringLiteral("kx/site"), QStringLiteral("COM3"), {1});
    AgentRig b(Plain(second.port()), QStringLiteral("kx/site"), QStringLiteral("COM4"), {1});
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    Subscriber sub(first.port(), QStringLiteral("kx/site/+/1/state"));
    EXPECT_TRUE(sub.waitFor(QStringLiteral("kx/site/COM3/1/state"), [](const QString&) { return true; }, 10000));
    // The COM4 agent knows just the second broker, so its state can reach this subscriber only
    // over the bridge.
    EXPECT_TRUE(sub.waitFor(QStringLiteral("kx/site/COM4/1/state"), [](const QString&) { return true; }, 10000));
}

}  // namespace
