// kxctl serve in front of a kxsim line, read at the same time by independent
// Modbus TCP masters (libmodbus, pymodbus, mbpoll) and by kxctl monitor
// through the same gateway as a modbus-tcp:// line.
#include "KxsimProcess.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <csignal>

namespace {

// Puts kxctl's gateway between simulated controllers and several Modbus TCP clients, and checks
// what each client sees and what the gateway logs. A test picks a free port by letting the system
// choose one and closing that listener, starts the simulator and then the gateway, and waits for
// the gateway's log line before any client connects. The gateway's standard error is gathered in
// one string, which later checks search as a whole. The last test starts neither simulator nor
// gateway line and only checks refused arguments.
quint16 FreeLoopbackPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class ServeLine : public kx::test::KxsimProcess {
protected:
    // A failed ASSERT leaves a test at once, with its processes still running. The monitor is
    // ended first, then the gateway it reads through, and the base class cleans up last.
    void TearDown() override
    {
        for (QProcess* p : {&m_monitor, &m_serve}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
        KxsimProcess::TearDown();
    }

    // Waits until kxctl serve's stderr holds `text`; returns all of it so far.
    QString serveLogUntil(const QString& text, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        // Waits in slices of 100 ms so the text is noticed soon after it arrives. Running out of
        // time is not reported here: the caller gets what was read and must check it.
        while (!m_serveLog.contains(text) && t.elapsed() < ms) {
            m_serve.waitForReadyRead(100);
            m_serveLog += QString::fromLocal8Bit(m_serve.readAllStandardError());
        }
        return m_serveLog;
    }

    QProcess m_serve;
    QProcess m_monitor;
    // Reading standard error empties the process's buffer, so each piece is appended here. A
    // direct read that is not appended would be lost to later checks.
    QString m_serveLog;
};

kx::test::ToolRun RunTool(const QString& program, const QStringList& args, int ms = 60000)
{
    QProcess p;
    p.start(program, args);
    kx::test::ToolRun r;
    // A program that cannot be started also ends up here, because waiting for it fails as well;
    // the caller then finds the reason in err.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    // A crash becomes -1, which no normal exit status can be, so it is not taken for a refusal by
    // the program.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

TEST_F(ServeLine, IndependentMastersAndTheMonitorShareTheLineThroughTheGateway)
{
    startSim({"1:KXA:38400-8N1-RTU", "2:KXB:38400-8N1-RTU", "3:KXC:38400-8N1-RTU"});
    const quint16 port = FreeLoopbackPort();
    const QString host = QStringLiteral("127.0.0.1");
    startKxctl(m_serve, {"serve", "--port", "6", "--line", "38400-8N1-RTU", "--listen",
                         QStringLiteral("%1:%2").arg(host).arg(port), "--probe-interval", "1"});
    // Clients may connect only once this line is logged; before that the port might not be
    // listening yet.
    ASSERT_TRUE(serveLogUntil("serving Modbus TCP").contains(QStringLiteral("127.0.0.1:%1 (read-only)").arg(port)))
        << m_serveLog.toStdString();

    // The monitor polls all three through the gateway the whole time.
    startKxctl(m_monitor, {"monitor", "--port", QStringLiteral("modbus-tcp://%1:%2").arg(host).arg(port), "--line",
                           "38400-8N1-RTU", "--address", "1,2,3"});
    // Seeing slot 3 and slot 1 in the same output shows that the monitor reaches its controllers
    // before the other masters add their load.
    const QByteArray first = ReadUntil(m_monitor, "slot=3 address=3 model=C pv=");
    ASSERT_TRUE(first.contains("slot=1 address=1 model=A pv=")) << first.toStdString();

#ifdef KX_MODBUS_PEER
    {
        const kx::test::ToolRun r = RunTool(QStringLiteral(KX_MODBUS_PEER), {host, QString::number(port), "1,2,3", "4"});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out.count(QStringLiteral(" words ")), 3) << r.out.toStdString();
    }
#endif
    // Looks only in /usr/bin, so a python3 found earlier on the PATH is not used. Importing the
    // module first tells a missing pymodbus from a failing exchange.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
    if (!python.isEmpty() && RunTool(python, {"-c", "import pymodbus.client"}).exitCode == 0) {
        const kx::test::ToolRun r = RunTool(python, {QStringLiteral(PYMODBUS_PEER), host, QString::number(port), "1,2,3", "5"});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        // Three stations read five times each, 3 * 5 = 15 lines.
        EXPECT_EQ(r.out.count(QStringLiteral("unit ")), 15);
    } else {
        // A missing tool fails the test instead of skipping it, but the remaining steps still run.
        ADD_FAILURE() << "pymodbus is not installed (scripts/install-deps.sh installs it)";
    }
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (!mbpoll.isEmpty()) {
        // Zero-based references: 4700H is 18176.
        const kx::test::ToolRun r = RunTool(mbpoll, {"-m", "tcp", "-p", QString::number(port), "-a", "2", "-0", "-r",
                                                 "18176", "-c", "2", "-1", host});
        // The same station is then asked to take a write at the next register, 18177. The read
        // working first shows that the refusal concerns writing and not the station or the
        // connection.
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("[18176]:"))) << r.out.toStdString();
        // mbpoll's write is refused: the gateway is read-only.
        const kx::test::ToolRun w = RunTool(mbpoll, {"-m", "tcp", "-p", QString::number(port), "-a", "2", "-0", "-r",
                                                 "18177", "-1", host, "100"});
        EXPECT_NE(w.exitCode, 0);
        EXPECT_TRUE((w.out + w.err).contains(QStringLiteral("Illegal function"), Qt::CaseInsensitive))
            << (w.out + w.err).toStdString();
    } else {
        ADD_FAILURE() << "mbpoll is not installed (scripts/install-deps.sh installs it)";
    }

    // The monitor never lost a controller meanwhile.
    const QByteArray later = ReadUntil(m_monitor, "slot=3 address=3 model=C pv=", 5000);
    const QString monitorErr = QString::fromLocal8Bit(m_monitor.readAllStandardError());
    EXPECT_FALSE(monitorErr.contains(QStringLiteral("time out"))) << monitorErr.toStdString();
    EXPECT_FALSE(later.contains("disconnected")) << later.toStdString();
    EXPECT_EQ(m_monitor.state(), QProcess::Running);

    // What needs the line itself is refused through the gateway, naming why.
    const kx::test::ToolRun scan =
        kxctl({"scan", "--port", QStringLiteral("modbus-tcp://%1:%2").arg(host).arg(port)});
    EXPECT_NE(scan.exitCode, 0);
    EXPECT_TRUE(scan.err.contains(QStringLiteral("stop the gateway and use the line directly"))) << scan.err.toStdString();

    // SIGTERM: it stops cleanly, logging it.
    m_monitor.kill();
    m_monitor.waitForFinished(3000);
    ::kill(pid_t(m_serve.processId()), SIGTERM);
    // SIGTERM left to its default action would count as a crash; a normal exit with status 0 shows
    // that kxctl handled the signal and shut itself down.
    ASSERT_TRUE(m_serve.waitForFinished(5000));
    EXPECT_EQ(m_serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_serve.exitCode(), 0);
    // Picks up what was logged while stopping. It has to come before the check that the log ends
    // with "stopped".
    m_serveLog += QString::fromLocal8Bit(m_serve.readAllStandardError());
    EXPECT_TRUE(m_serveLog.contains(QStringLiteral("station 4 does not answer"))) << m_serveLog.toStdString();
    EXPECT_TRUE(m_serveLog.endsWith(QStringLiteral("stopped\n"))) << m_serveLog.toStdString();
}

TEST_F(ServeLine, OneProcessServesSeveralLinesEachOnItsOwnAddress)
{
    // COM6 (a pseudo-terminal, ASCII) and a raw TCP line (kxsim listening, RTU).
    startSim({"1:KXB:9600-7E1-ASCII"});
    QProcess tcpSim;
    tcpSim.start(QStringLiteral(KXSIM_PATH), {"--listen", "tcp://127.0.0.1:0", "--wire-time", "off", "--controller",
                                              "2:KXC:19200-8N1-RTU"});
    // The simulator listens on port 0, so the real port is known only from its first line of
    // output. The text after the fixed prefix is the URL to serve.
    ASSERT_TRUE(tcpSim.waitForStarted(5000) && tcpSim.waitForReadyRead(5000));
    const QString first = QString::fromLocal8Bit(tcpSim.readLine()).trimmed();
    const QString url = first.mid(QStringLiteral("kxsim: serving ").size());
    ASSERT_TRUE(url.startsWith("tcp://")) << first.toStdString();

    const quint16 a = FreeLoopbackPort(), b = FreeLoopbackPort();
    // --line and --listen apply to the --port before them, so the order of the arguments decides
    // which line is served on which address.
    startKxctl(m_serve, {"serve", "--port", "6", "--line", "9600-7E1-ASCII", "--listen", QStringLiteral(":%1").arg(a),
                         "--port", url, "--line", "19200-8N1-RTU", "--listen", QStringLiteral("127.0.0.1:%1").arg(b)});
    serveLogUntil(QStringLiteral("127.0.0.1:%1").arg(b));
    ASSERT_EQ(m_serveLog.count(QStringLiteral("serving Modbus TCP")), 2) << m_serveLog.toStdString();

    // Each line's controller through its own gateway, and only there.
    struct Case {
        quint16 port;
        const char* address;
        const char* model;
    } cases[] = {{a, "1", "model=B"}, {b, "2", "model=C"}};
    for (const Case& c : cases) {
        // Each gateway is read with both line settings, four runs in all: what the client names
        // with --line need not match the protocol of the line behind the gateway.
        for (const char* line : {"9600-7E1-ASCII", "38400-8N1-RTU"}) {
            const kx::test::ToolRun mon =
                kxctl({"monitor", "--port", QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(c.port), "--line", line,
                       "--address", c.address, "--cycles", "2"});
            EXPECT_EQ(mon.exitCode, 0) << mon.err.toStdString();
            EXPECT_TRUE(mon.out.contains(QLatin1String(c.model))) << mon.out.toStdString();
        }
    }
    // Station 2 exists only behind the second gateway. An answer here would mean that requests
    // cross from one line to the other.
    const kx::test::ToolRun other = kxctl({"monitor", "--port", QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(a),
                                           "--line", "9600-7E1-ASCII", "--address", "2", "--cycles", "1"});
    EXPECT_NE(other.exitCode, 0);
    ::kill(pid_t(m_serve.processId()), SIGINT);
    ASSERT_TRUE(m_serve.waitForFinished(5000));
    EXPECT_EQ(m_serve.exitCode(), 0);
    // This simulator is local to the test and unknown to the fixture's TearDown, so it is stopped
    // here.
    tcpSim.terminate();
    tcpSim.waitForFinished(5000);
}

TEST_F(ServeLine, ArgumentsThatCannotBeServedAreRefusedBeforeAnythingOpens)
{
    // Each row has one fault and a piece of the message that must name it. The two --poll rows
    // differ in this: the first lacks --cache-ms, the second has it but gives no register count.
    struct Case {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"serve"}, "give the line to serve with --port"},
        {{"serve", "--listen", ":1502", "--port", "6"}, "--listen belongs to a line"},
        {{"serve", "--port", "6", "--listen", "nohost:1502"}, "no IP address"},
        {{"serve", "--port", "6", "--poll", "1:0x4700:2"}, "--cache-ms"},
        {{"serve", "--port", "6", "--cache-ms", "500", "--poll", "1:0x4700"}, "ADDR:REG:COUNT"},
        {{"serve", "--port", "6", "--max-clients", "0"}, "--max-clients needs"},
        {{"serve", "--port", "modbus-tcp://127.0.0.1:1"}, "behind a Modbus TCP gateway"},
    };
    for (const Case& c : cases) {
        // No simulator is running, so status 2 together with the expected text shows that the
        // arguments alone were the reason.
        const kx::test::ToolRun r = kxctl(c.args, 10000);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
}
