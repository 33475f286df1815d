// kxctl serve --mqtt as a process, against kxsim on a pseudo-terminal and a
// real mosquitto, read by mosquitto_sub: the broker says the agent is gone
// when it is killed, and the command refuses bad options with one line.
#include "KxsimProcess.h"
#include "support/MqttBroker.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kx::test {

// Runs the agent as a background process between a simulator and a broker, and judges it only by
// what a separate subscriber receives. The broker and the simulator are started before the agent,
// because its options name the port of the one and the COM port of the other. Tests of refused
// options run the command to its end instead and look at its exit status and its stderr.
class MqttServeTest : public KxsimProcess {};

// Waits until the agent has published a controller, then kills it. The agent cannot send anything
// itself at that point, so the "offline" that follows can only come from the broker.
TEST_F(MqttServeTest, KilledAgentIsMarkedOfflineByItsLastWill)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    startSim({QStringLiteral("1:KXB"), QStringLiteral("2:KX3")});
    QProcess agent;
    // The listening port is picked at run time, so the test does not depend on a fixed port being
    // free.
    startKxctl(agent, {QStringLiteral("serve"), QStringLiteral("--port"), QString::number(Com), QStringLiteral("--line"),
                       QStringLiteral("9600-7E1-ASCII"), QStringLiteral("--listen"),
                       QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort()), QStringLiteral("--mqtt"),
                       QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()), QStringLiteral("--mqtt-prefix"),
                       QStringLiteral("kx/e2e"), QStringLiteral("--poll-addresses"), QStringLiteral("1-2")});
    ASSERT_TRUE(agent.waitForStarted(5000));
    Subscriber sub(broker.port(), QStringLiteral("kx/e2e/#"));
    // The predicate accepts any payload: the first state of address 2 ends the wait.
    ASSERT_TRUE(sub.waitFor(QStringLiteral("kx/e2e/COM6/2/state"), [](const QString&) { return true; }, 10000))
        << agent.readAllStandardError().toStdString();
    // Read without a wait of its own: once a state has arrived, the agent's status must already be
    // there.
    EXPECT_EQ(sub.last(QStringLiteral("kx/e2e/status")), QStringLiteral("online"));
    const QJsonObject s = QJsonDocument::fromJson(sub.last(QStringLiteral("kx/e2e/COM6/2/state")).toUtf8()).object();
    EXPECT_EQ(s.value(QStringLiteral("model")).toString(), QStringLiteral("KX3"));

    agent.kill();  // SIGKILL: no goodbye, the broker publishes the will
    // Collects the ended process, so that the QProcess is not destroyed while still running.
    agent.waitForFinished(5000);
    // The same subscriber has already seen "online", so this needs a new message on the topic.
    EXPECT_TRUE(sub.waitFor(QStringLiteral("kx/e2e/status"), [](const QString& p) { return p == "offline"; }, 10000));
    // A fresh subscriber sees the retained will too.
    Subscriber later(broker.port(), QStringLiteral("kx/e2e/status"));
    EXPECT_TRUE(later.waitFor(QStringLiteral("kx/e2e/status"), [](const QString& p) { return p == "offline"; }, 5000));
}

TEST_F(MqttServeTest, WithoutAddressesTheControllersThatAnswerIdentificationArePublished)
{
    MqttBroker broker;
    ASSERT_TRUE(broker.start());
    startSim({QStringLiteral("7:KXB"), QStringLiteral("12:KX3")});
    QProcess agent;
    // No --poll-addresses here: the agent has to find the controllers at 7 and 12 by itself.
    startKxctl(agent, {QStringLiteral("serve"), QStringLiteral("--port"), QString::number(Com), QStringLiteral("--line"),
                       QStringLiteral("9600-7E1-ASCII"), QStringLiteral("--listen"),
                       QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort()), QStringLiteral("--mqtt"),
                       QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()), QStringLiteral("--mqtt-prefix"),
                       QStringLiteral("kx/found")});
    ASSERT_TRUE(agent.waitForStarted(5000));
    Subscriber sub(broker.port(), QStringLiteral("kx/found/#"));
    // Slots are numbered from 1 in the order of the addresses, not by the address: 7 becomes slot
    // 1 and 12 becomes slot 2.
    const struct {
        int address;
        const char* model;
        int slot;
    } want[] = {{7, "KXB", 1}, {12, "KX3", 2}};
    for (const auto& w : want) {
        const QString topic = QStringLiteral("kx/found/COM6/%1/state").arg(w.address);
        // The ASSERT stops the test when no state comes, since the checks below would only parse
        // an empty payload.
        ASSERT_TRUE(sub.waitFor(topic, [](const QString&) { return true; }, 15000))
            << agent.readAllStandardError().toStdString();
        const QJsonObject s = QJsonDocument::fromJson(sub.last(topic).toUtf8()).object();
        EXPECT_EQ(s.value(QStringLiteral("model")).toString(), QLatin1String(w.model));
        EXPECT_EQ(s.value(QStringLiteral("slot")).toInt(), w.slot);
        EXPECT_TRUE(s.value(QStringLiteral("online")).toBool());
        EXPECT_EQ(sub.last(QStringLiteral("kx/found/COM6/%1/availability").arg(w.address)), QStringLiteral("online"));
    }
    // Nothing is made up for the addresses nobody answered at.
    for (int a : {1, 2, 3, 4})
        EXPECT_TRUE(sub.last(QStringLiteral("kx/found/COM6/%1/state").arg(a)).isEmpty()) << a;
    // SIGTERM, unlike the kill in the test before, lets the agent end in order, which must give
    // exit status 0.
    agent.terminate();
    EXPECT_TRUE(agent.waitForFinished(10000));
    EXPECT_EQ(agent.exitCode(), 0);
}

// The simulator runs and the port, line and listening address are all good, so a refusal can only
// come from the options each case adds.
TEST_F(MqttServeTest, BadOptionsAreOneClearLine)
{
    startSim({QStringLiteral("1:KXB")});
    QTemporaryDir dir;
    // A path inside a fresh temporary folder where nothing is created, so reading it must fail.
    const QString missing = dir.filePath(QStringLiteral("missing"));
    struct Case {
        QStringList args;
        const char* says;
    };
    // Each case breaks one rule: 70000 lies above the highest port, 65535, and 1-40 asks for 40
    // addresses where 32 are allowed. The case with a password on the command line must be pointed
    // to the option that reads it from a file.
    const Case cases[] = {
        {{"--mqtt", "mqtt://:1883"}, "no host"},
        {{"--mqtt", "mqtt://broker:70000"}, "1 to 65535"},
        {{"--mqtt", "mqtt://broker", "--mqtt-password", "topsecret"}, "--mqtt-password-file"},
        {{"--mqtt", "mqtt://broker", "--mqtt-user", "u", "--mqtt-password-file", missing}, "cannot be read"},
        {{"--mqtt", "mqtts://broker", "--mqtt-ca", missing}, "cannot be read"},
        {{"--poll-addresses", "1-40", "--mqtt", "mqtt://broker"}, "at most 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ToolRun r = kxctl(QStringList{"serve", "--port", QString::number(Com), "--line", "9600-7E1-ASCII",
                                            "--listen", QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort())}
                                + c.args);
        // Status 2 is the refusal of the options; a run that got as far as serving would not end
        // by itself and would hit the time-out of kxctl(), which gives -1.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        // The message must not repeat the password. The check runs for every case, though only one
        // passes it.
        EXPECT_FALSE(r.err.contains(QStringLiteral("topsecret")));
    }
    const ToolRun help = kxctl({QStringLiteral("serve"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // These are the topic patterns and the environment variable that the help must name, on stdout
    // and with status 0.
    for (const char* topic : {"PREFIX/status", "PREFIX/LINE/ADDRESS/state", "PREFIX/LINE/ADDRESS/availability",
                              "PREFIX/LINE/ADDRESS/set/WHAT", "PREFIX/LINE/ADDRESS/result", "KX_MQTT_PASSWORD"})
        EXPECT_TRUE(help.out.contains(QLatin1String(topic))) << topic;
}

}  // namespace kx::test
