// kxctl over network lines: Debian's ser2net in front of a kxsim
// pseudo-terminal, with a raw and an RFC 2217 accepter on loopback ports
// picked here, named as COM7 and COM8 by files in the ports directory; and
// kxsim serving its bus on a TCP port itself.
#include "KxsimProcess.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using kx::test::ToolRun;

// Takes kxctl to simulated controllers over TCP instead of a local port. Most tests start the
// simulator first and then ser2net on its pseudo-terminal, and name the two accepters by small
// files holding a URL, which kxctl finds as COM ports. The raw accepter stays at one line setting,
// while the RFC 2217 one lets the client change it, and the tests check both what works and how
// the raw line refuses. Others let the simulator listen on TCP itself, or use a server that drops
// its connections.
quint16 FreeLoopbackPort()
{
    QTcpServer s;
    // Port 0 lets the system choose. The socket closes on return, which leaves the number for the
    // process that is to listen on it.
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Makes a real connection and drops it at once, so the server sees a short-lived client on each
// probe.
bool Accepts(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

// A server on a loopback port that takes each connection and closes it as
// soon as the first bytes arrive: a line lost during the first exchange. It
// runs on a thread of its own, since the test waits on kxctl meanwhile.
class ClosingServer {
public:
    // On a failed call the constructor returns with the port still 0 and no thread started; the
    // test checks the port before using it.
    ClosingServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks one; getsockname then reads back which.
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p {m_fd, POLLIN, 0};
                // The short time-out brings the loop back to m_stop about every 50 ms; a blocking
                // accept would keep the destructor waiting for a client.
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    continue;
                pollfd q {c, POLLIN, 0};
                char buf[64];
                // Waits for the first bytes before closing, so that kxctl has opened the line and
                // begun its exchange. A client that sends nothing is dropped after 5 s.
                if (::poll(&q, 1, 5000) > 0)
                    (void)::read(c, buf, sizeof buf);
                ::close(c);
            }
        });
    }
    ~ClosingServer()
    {
        // The order matters: the thread is told to stop and joined before its listening socket is
        // closed, since it polls that descriptor until it ends.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

class NetworkLine : public kx::test::KxsimProcess {
protected:
    void TearDown() override
    {
        // ser2net goes first because it works on the simulator's pseudo-terminal.
        stopSer2net();
        KxsimProcess::TearDown();
    }

    // ser2net with a raw accepter (the line fixed at `rawLine`, ser2net's
    // notation such as 9600e71) and an RFC 2217 accepter, both on COM6's
    // pseudo-terminal; COM7 and COM8 name them.
    void startSer2net(const QString& rawLine = QStringLiteral("9600e71"))
    {
        // Looks only in these two folders and not in PATH, which often lacks /usr/sbin for
        // ordinary users.
        const QString ser2net = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/usr/bin"});
        // Skipping, like a failed ASSERT, returns only from this helper, so every test that calls
        // it has to check IsSkipped() and HasFatalFailure() before going on.
        if (ser2net.isEmpty())
            GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh installs it)";
        // COM6 is a symbolic link made by the simulator, so startSim() must have run; ser2net gets
        // the terminal behind it.
        const QString pty = QFileInfo(QDir(ports()).filePath(QStringLiteral("COM6"))).symLinkTarget();
        m_raw = FreeLoopbackPort();
        m_telnet = FreeLoopbackPort();
        const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // %1 and %2 are the two ports, %3 the pseudo-terminal used by both connectors, and %4 the
        // raw line's setting. The last arg() fills %3 and %4 in one pass, so a path containing a
        // percent sign would not be expanded again.
        f.write(QStringLiteral("%YAML 1.1\n---\n"
                               "connection: &raw\n"
                               "  accepter: tcp,127.0.0.1,%1\n"
                               "  connector: serialdev,%3,%4,local\n"
                               "  options:\n"
                               "    chardelay: false\n"
                               "connection: &rfc2217\n"
                               "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                               "  connector: serialdev,%3,9600e71,local\n"
                               "  options:\n"
                               "    chardelay: false\n")
                    .arg(m_raw)
                    .arg(m_telnet)
                    .arg(pty, rawLine)
                    .toUtf8());
        // Closing writes out the buffered text before ser2net reads the file.
        f.close();
        m_ser2net.setProcessChannelMode(QProcess::MergedChannels);
        // With -n ser2net stays in the foreground, so the process held here is the server itself
        // and can be stopped or killed by the test.
        m_ser2net.start(ser2net, {"-n", "-u", "-c", config, "-P", m_dir.filePath(QStringLiteral("ser2net.pid"))});
        ASSERT_TRUE(m_ser2net.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        // A started process is not yet a listening one, so both ports are probed until they accept
        // or 5 s have passed.
        while (!(Accepts(m_raw) && Accepts(m_telnet)) && t.elapsed() < 5000)
            QThread::msleep(50);
        ASSERT_TRUE(Accepts(m_telnet)) << m_ser2net.readAll().toStdString();
        writeEntry(7, rawUrl());
        writeEntry(8, telnetUrl());
    }

    // Asks first and kills after 3 s. It does nothing when no server runs, so TearDown can call it
    // after a skip or after a test has killed the server itself.
    void stopSer2net()
    {
        if (m_ser2net.state() == QProcess::NotRunning)
            return;
        m_ser2net.terminate();
        if (!m_ser2net.waitForFinished(3000)) {
            m_ser2net.kill();
            m_ser2net.waitForFinished(3000);
        }
    }

    // Writes a one-line file named after the COM number, replacing an earlier one. The ports
    // folder must exist already.
    void writeEntry(int com, const QString& text)
    {
        QFile f(QDir(ports()).filePath(QStringLiteral("COM%1").arg(com)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8() + '\n');
    }

    // Holds a usable port only after startSer2net() has picked one; before that the number is 0.
    QString rawUrl() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_raw); }
    QString telnetUrl() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_telnet); }
    QString makeFirmware()
    {
        const QString path = m_dir.filePath(QStringLiteral("b.kxf"));
        QProcess p;
        p.start(QStringLiteral(KXSIM_PATH), {"--make-firmware", path, "--model", "KXB", "--version", "1.0A",
                                             "--records", "120"});
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. The path
        // is returned even if the file was not made.
        EXPECT_TRUE(p.waitForFinished(10000));
        return path;
    }

    QProcess m_ser2net;
    quint16 m_raw = 0;
    quint16 m_telnet = 0;
};

// Checks that both entries are listed with their URLs, polls the two controllers through each of
// them, and uploads once with the URL in place of a COM number.
TEST_F(NetworkLine, MonitorAndUploadThroughBothAccepters)
{
    startSim({"1:KXB", "2:KX3"});
    startSer2net();
    if (IsSkipped() || HasFatalFailure())
        return;

    const ToolRun list = kxctl({"ports"});
    EXPECT_TRUE(list.out.contains(QStringLiteral("COM7\t%1\n").arg(rawUrl()))) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("COM8\t%1\n").arg(telnetUrl()))) << list.out.toStdString();

    for (const char* port : {"7", "8"}) {
        const ToolRun mon = kxctl({"monitor", "--port", port, "--line", "9600-7E1-ASCII", "--address", "1,2",
                                   "--cycles", "2"});
        EXPECT_EQ(mon.exitCode, 0) << port << mon.err.toStdString();
        // The monitor prints the family letter: B for the KXB at address 1, G for the KX3 at
        // address 2.
        EXPECT_TRUE(mon.out.contains("model=B") && mon.out.contains("model=G")) << port << mon.out.toStdString();
    }
    // The URL straight on the command line.
    const QString par = m_dir.filePath(QStringLiteral("kx3.par"));
    const ToolRun up = kxctl({"upload", "--port", telnetUrl(), "--line", "9600-7E1-ASCII", "--address", "2",
                              "--out", par});
    EXPECT_EQ(up.exitCode, 0) << up.err.toStdString() << up.out.toStdString();
    EXPECT_EQ(QFileInfo(par).size(), 260);
}

// The two controllers differ in speed and mode, and the raw accepter is fixed at the setting of
// the first. Finding both takes a line whose speed can be changed during the search.
TEST_F(NetworkLine, ScanOfTwoSettingsNeedsRfc2217)
{
    startSim({"2:KXC:9600-8N1-ASCII", "9:KXB:19200-8N1-RTU"});
    startSer2net(QStringLiteral("9600n81"));
    if (IsSkipped() || HasFatalFailure())
        return;

    // The stars leave speed and mode open. The range is hexadecimal, 1 to 16 in decimal, so it
    // covers both stations.
    const ToolRun scan = kxctl({"scan", "--port", "8", "--line", "*-8N1-*", "--range", "01H~10H"});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_EQ(scan.out, QStringLiteral("02H 9600,8,N,1,ASCII\n09H 19200,8,N,1,RTU\n"
                                       "Search Completed,Found 2 items\n"));

    const ToolRun raw = kxctl({"scan", "--port", "7", "--line", "*-8N1-*", "--range", "01H~10H"});
    EXPECT_EQ(raw.exitCode, 2);  // the port cannot do it
    EXPECT_TRUE(raw.err.contains(QStringLiteral("COM7 (%1) is a raw TCP line").arg(rawUrl()))) << raw.err.toStdString();
    // At the server's own settings the raw line searches the addresses.
    const ToolRun fixed = kxctl({"scan", "--port", "7", "--line", "9600-8N1-ASCII", "--range", "01H~10H"});
    // Station 9 talks 19200 RTU and stays unseen at this setting, so one item is the right count.
    EXPECT_EQ(fixed.out, QStringLiteral("02H 9600,8,N,1,ASCII\nSearch Completed,Found 1 items\n"))
        << fixed.err.toStdString();

    // Moving a controller to 38400 RTU would need the line to follow it, which the raw accepter
    // cannot do, so the command refuses.
    const ToolRun set = kxctl({"set-line", "--port", "7", "--address", "2", "--line", "9600-8N1-ASCII",
                               "--new-address", "5", "--new-line", "38400-8N1-RTU"});
    EXPECT_EQ(set.exitCode, 2);
    EXPECT_TRUE(set.err.contains("raw TCP line")) << set.err.toStdString();
}

// The controller starts in its boot state. The update runs at 38400 8N1 whatever --line says, so
// the raw entry, fixed at 9600 7E1, must be refused and the RFC 2217 entry must carry it through.
TEST_F(NetworkLine, FirmwareUpdateThroughRfc2217AndRefusedOnRaw)
{
    startSim({"1:KXB:boot"});
    startSer2net();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString kxb = makeFirmware();

    const ToolRun raw = kxctl({"fw", "update", kxb, "--port", "7", "--line", "9600-7E1-ASCII"});
    EXPECT_EQ(raw.exitCode, 2);
    EXPECT_TRUE(raw.err.contains("38400 8N1") && raw.err.contains("raw TCP line")) << raw.err.toStdString();

    const ToolRun up = kxctl({"fw", "update", kxb, "--port", "8", "--line", "9600-7E1-ASCII"});
    EXPECT_EQ(up.exitCode, 0) << up.out.toStdString() << up.err.toStdString();
    // The text is matched letter for letter as the tool prints it.
    EXPECT_TRUE(up.out.contains("UPDATE SUCESSED")) << up.out.toStdString();
}

TEST_F(NetworkLine, ServerGoingAwayEndsTheJobWithStatusThree)
{
    startSim({"1:KXB"});
    startSer2net();
    if (IsSkipped() || HasFatalFailure())
        return;
    QProcess mon;
    // Without --cycles the monitor has no end of its own, so only the loss of the line can finish
    // it.
    startKxctl(mon, {"monitor", "--port", "8", "--line", "9600-7E1-ASCII", "--address", "1"});
    ASSERT_TRUE(mon.waitForStarted(5000));
    // Waiting for the first slot line makes sure the monitor is already polling; killing the
    // server earlier would test a failed opening instead.
    const QByteArray out = ReadUntil(mon, "slot=1");
    ASSERT_TRUE(out.contains("slot=1")) << out.toStdString();
    // Only ser2net dies. The simulator lives on, so what kxctl notices is the closed connection
    // and not a silent controller.
    m_ser2net.kill();
    m_ser2net.waitForFinished(3000);
    ASSERT_TRUE(mon.waitForFinished(5000));
    EXPECT_EQ(mon.exitCode(), 3);
    const QString err = QString::fromLocal8Bit(mon.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("COM8 (%1) was lost").arg(telnetUrl()))) << err.toStdString();

    // Unreachable now: a clear refusal, status 2 or 1, never a hang.
    const ToolRun again = kxctl({"monitor", "--port", "8", "--line", "9600-7E1-ASCII", "--address", "1",
                                 "--cycles", "1"}, 10000);
    // COM8 still names the old port, where nobody listens now, so the connection attempt is
    // refused. A run that hung would fail the next check, because its error text would speak of
    // the time-out.
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains("refused")) << again.err.toStdString();
}

TEST_F(NetworkLine, KxsimListensOnATcpPort)
{
    QProcess sim;
    // Port 0 makes the simulator choose a free port and print the real one in its first line.
    sim.start(QStringLiteral(KXSIM_PATH), {"--listen", "tcp://127.0.0.1:0", "--wire-time", "off", "--controller",
                                           "3:KXC:19200-8N1-RTU"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString first = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(first.startsWith("kxsim: serving tcp://127.0.0.1:")) << first.toStdString();
    // What follows the fixed prefix is the URL, taken as printed for --port.
    const QString url = first.mid(QStringLiteral("kxsim: serving ").size());

    const ToolRun mon = kxctl({"monitor", "--port", url, "--line", "19200-8N1-RTU", "--address", "3", "--cycles",
                               "2"});
    EXPECT_EQ(mon.exitCode, 0) << mon.err.toStdString();
    EXPECT_TRUE(mon.out.contains("model=C")) << mon.out.toStdString();
    sim.terminate();
    sim.waitForFinished(5000);
}

// A silent station on a network line: every command's time-out names the
// line as its open errors do, and the monitor says on stderr why it ended.
TEST_F(NetworkLine, TimeOutsAndLossesNameTheLine)
{
    // Uses the simulator's own TCP port, so this test needs no ser2net and has nothing to skip.
    QProcess sim;
    sim.start(QStringLiteral(KXSIM_PATH), {"--listen", "tcp://127.0.0.1:0", "--wire-time", "off", "--controller",
                                           "3:KXC:9600-7E1-ASCII"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString url = QString::fromLocal8Bit(sim.readLine()).trimmed().mid(QStringLiteral("kxsim: serving ").size());
    // startSim() is not used here, so the test makes the ports folder itself before it writes an
    // entry.
    QDir().mkpath(ports());
    writeEntry(10, url);
    const QString onLine = QStringLiteral("on COM10 (%1)").arg(url);
    const QStringList at {"--port", "10", "--line", "9600-7E1-ASCII"};
    const QString par = m_dir.filePath(QStringLiteral("c.par"));

    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    };
    // Address 9 is nobody's. Commands that ask once end with status 1, while monitor and record,
    // which keep polling, end with 3. The frame for send is valid: its bytes 09 03 47 00 00 02 add
    // up to 55 hex, and AB brings the sum to 100 hex, so only the missing station can cause the
    // silence.
    const Case cases[] = {
        {{"params", "--address", "9", "--timeout", "5"}, 1, "the controller at address 9 on COM10"},
        {{"upload", "--address", "9", "--timeout", "5", "--out", m_dir.filePath("x.par")}, 1, "address 9 on COM10"},
        {{"monitor", "--address", "9"}, 3, "kxctl monitor: no controller answers any more on COM10"},
        {{"send", ":090347000002AB"}, 1, "kxctl send: no reply on COM10"},
        {{"record", "--address", "9", "--samples", "1"}, 3, "kxctl record: no controller answers any more on COM10"},
    };
    for (const Case& c : cases) {
        const ToolRun r = kxctl(c.args + at);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.first().toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says)) && r.err.contains(onLine))
            << c.args.first().toStdString() << ": " << r.err.toStdString();
    }
    // Station 3 does answer, which shows that the line was alive during the cases above. The file
    // it writes is needed again by the download below.
    ASSERT_EQ(kxctl(QStringList {"upload", "--address", "3", "--out", par} + at).exitCode, 0);
    sim.terminate();
    sim.waitForFinished(5000);

    // Lost during the first exchange: status 3, as for a later loss.
    ClosingServer closing;
    ASSERT_NE(closing.port(), 0);
    const QString closingUrl = QStringLiteral("tcp://127.0.0.1:%1").arg(closing.port());
    writeEntry(11, closingUrl);
    const QStringList lost {"--port", "11", "--line", "9600-7E1-ASCII", "--address", "3"};
    // Each command opens a connection of its own, and the server closes every one after the first
    // bytes. The download takes the file uploaded before, so it fails on the line and not on its
    // input.
    for (const QStringList& args : {QStringList {"upload", "--out", m_dir.filePath("y.par")},
                                    QStringList {"download", "--yes", par},
                                    QStringList {"ramp", "read", "--out", m_dir.filePath("y.r$s")},
                                    QStringList {"menu", "read", "--out", m_dir.filePath("y.m$s")}}) {
        const ToolRun r = kxctl(args + lost);
        EXPECT_EQ(r.exitCode, 3) << args.first().toStdString() << r.err.toStdString();
        // The message must name both the COM number and the URL behind it, as it does for a line
        // lost later in a job.
        EXPECT_TRUE(r.err.contains(QStringLiteral("COM11 (%1) was lost").arg(closingUrl))) << r.err.toStdString();
        // The page jobs begin with a page read: they say nothing was touched.
        if (args.first() == QLatin1String("ramp") || args.first() == QLatin1String("menu"))
            EXPECT_TRUE(r.err.contains(QLatin1String("nothing was read or written"))) << r.err.toStdString();
    }
}

}  // namespace
