/*
 * Runs network lines end to end over real TCP connections on the loopback address. TestServer
 * plays the device server or gateway, and PortFor builds a port whose URL leads to it; the URL's
 * scheme selects a raw line, Telnet with COM port control, or Modbus TCP. Client and server share
 * one thread, so the server's handlers run only while events are processed: a test has to wait
 * with WaitUntil before it checks what the server received. Handlers must be set on the server
 * before the port is opened, since some of them answer during opening.
 */
#include "codec/FrameCodec.h"
#include "serial/LinePort.h"
#include "serial/NetworkPort.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kx;
using kx::test::WaitUntil;

namespace {
// Takes ints so that values above 127, such as 0xFF, can be listed without a cast; each is
// narrowed to one byte here.
QByteArray B(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out += char(b);
    return out;
}
constexpr int IAC = 255, WILL = 251, DO = 253, DONT = 254, SB = 250, SE = 240;

// A device server on a loopback port the system picks. `onData` sees what
// the client sent and may answer.
class TestServer {
public:
    TestServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Only the newest connection is kept here, and it stays null until the event loop has
            // delivered newConnection, which may be later than the client's own connect.
            client = server.nextPendingConnection();
            if (onConnect)
                onConnect(client);
            // The socket is captured by value, so each handler keeps reading from its own
            // connection even after client has moved on to a newer one.
            QObject::connect(client, &QTcpSocket::readyRead, [this, c = client] {
                const QByteArray in = c->readAll();
                // Collects across connections and includes any negotiation, so a test that
                // compares exact bytes clears it first.
                got += in;
                if (onData)
                    onData(c, in);
            });
        });
    }
    QString url(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.serverPort()); }
    QTcpServer server;
    QTcpSocket* client = nullptr;
    QByteArray got;
    std::function<void(QTcpSocket*)> onConnect;
    std::function<void(QTcpSocket*, const QByteArray&)> onData;
};

// Answers the COM port offer as a server that supports it.
void AcceptComPort(TestServer& s)
{
    s.onData = [](QTcpSocket* c, const QByteArray& in) {
        // Looks only at the piece just received and not at everything in got, so the offer is
        // answered once and later traffic does not repeat the answer.
        if (in.contains(B({IAC, WILL, 44})))
            c->write(B({IAC, DO, 44, IAC, WILL, 1}));  // and offers echo, which we decline
    };
}

// The resolver ignores the COM number and returns the same URL for each; the number shows up in
// the port's messages. The line settings are made before opening, so that an rfc2217 port has
// settings to send as it opens.
std::unique_ptr<NetworkPort> PortFor(const QString& url, int com = 7)
{
    auto p = std::make_unique<NetworkPort>([url](int) { return url; });
    p->setPortNumber(com);
    p->setLineSettings({9600, 7, 1, 1});
    return p;
}

// A free loopback port nobody listens on.
quint16 ClosedPort()
{
    // Listening on port 0 gets a free number from the system; closing again leaves that number
    // without a listener, so a connection to it is refused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}
}  // namespace

class NetworkPortTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureCoreApp(); }
};

TEST_F(NetworkPortTest, RawLineCarriesBytesUnchangedAndCannotChangeItsSettings)
{
    TestServer server;
    const auto port = PortFor(server.url("tcp"));
    EXPECT_TRUE(port->fixedLineReason().contains(QStringLiteral("COM7 (%1) is a raw TCP line").arg(server.url("tcp"))));
    ASSERT_TRUE(port->open()) << qPrintable(port->errorString());
    EXPECT_GE(port->roundTripMs(), 1);

    // Contains two 0xFF bytes, which Telnet escaping would double. The server must get exactly
    // these 8 bytes and not 10, and nothing from the change of settings that follows.
    const QByteArray rtu = B({0x01, 0x03, 0xFF, 0xFF, 0x00, 0x02, 0xC4, 0x0B});
    port->putBlock(rtu);
    port->setLineSettings({38400, 8, 1, 0});  // nothing to send on a raw line
    ASSERT_TRUE(WaitUntil([&] { return server.got.size() >= rtu.size(); }, 2000));
    EXPECT_EQ(server.got.toHex(), rtu.toHex());

    int announced = 0;
    QObject::connect(port.get(), &SerialPort::dataAvailable, [&](int n) { announced = n; });
    server.client->write(B({0x01, 0x03, 0x04, 0xFF, 0xFF}));
    ASSERT_TRUE(WaitUntil([&] { return announced == 5; }, 2000));
    // A read with a count takes just that many bytes and leaves the rest in order for the next
    // read: 2 of the 5, then the remaining 3.
    EXPECT_EQ(port->read(2), B({0x01, 0x03}));
    EXPECT_EQ(port->read(), B({0x04, 0xFF, 0xFF}));
}

// open() has to let events run while it waits, because the server that answers the offer lives on
// the same thread.
TEST_F(NetworkPortTest, Rfc2217SetsTheLineAndEscapesBothWays)
{
    TestServer server;
    AcceptComPort(server);
    const auto port = PortFor(server.url("rfc2217"));
    EXPECT_TRUE(port->fixedLineReason().isEmpty());
    ASSERT_TRUE(port->open()) << qPrintable(port->errorString());
    // The offers, then the line as set before opening, then the controls.
    ASSERT_TRUE(WaitUntil([&] { return server.got.contains(TelnetComPort::ControlCommands()); }, 2000));
    EXPECT_EQ(server.got.left(TelnetComPort::Greeting().size()), TelnetComPort::Greeting());
    EXPECT_TRUE(server.got.contains(TelnetComPort::LineCommands({9600, 7, 1, 1})));
    ASSERT_TRUE(WaitUntil([&] { return server.got.contains(B({IAC, DONT, 1})); }, 2000));

    server.got.clear();
    port->setLineSettings({38400, 8, 1, 0});
    port->putBlock(B({0x11, 0xFF, 0x22}));
    // The new settings must go out ahead of the data, and the 0xFF in the data is doubled, so its
    // 3 bytes become 4.
    const QByteArray expected = TelnetComPort::LineCommands({38400, 8, 1, 0}) + B({0x11, 0xFF, 0xFF, 0x22});
    ASSERT_TRUE(WaitUntil([&] { return server.got.size() >= expected.size(); }, 2000));
    EXPECT_EQ(server.got.toHex(), expected.toHex());

    // Escaped 0xFF, a command the client does not know, a server notice.
    server.client->write(B({0x01, IAC, IAC, 0x02, IAC, 246, IAC, SB, 44, 107, 0x10, IAC, SE, 0x03}));
    ASSERT_TRUE(WaitUntil([&] { return port->bytesWaiting() >= 4; }, 2000));
    EXPECT_EQ(port->read().toHex(), B({0x01, 0xFF, 0x02, 0x03}).toHex());
}

TEST_F(NetworkPortTest, ReceivedBytesAreAcknowledgedAtOnce)
{
    // A server with Nagle's algorithm on, as a stock device server is, sends
    // the next piece of a reply only once the piece before is acknowledged.
    // Held back until the next request (TCP's habit on a connection that
    // answers), the acknowledgement comes after the delayed-ACK timer,
    // 40 ms or more, and every exchange waits for it. So once the port has
    // handed on a piece, the server must have nothing left unacknowledged.
    for (const char* scheme : {"tcp", "rfc2217"}) {
        SCOPED_TRACE(scheme);
        TestServer server;
        server.onConnect = [](QTcpSocket* c) { c->setSocketOption(QAbstractSocket::LowDelayOption, 0); };
        server.onData = [](QTcpSocket* c, const QByteArray& in) {
            if (in.contains(B({IAC, WILL, 44})))
                c->write(B({IAC, DO, 44}));
            // Requests may arrive joined in one piece, so it answers once for each '?' found
            // rather than once for each piece.
            for (qsizetype i = in.count('?'); i > 0; --i)
                c->write(":");  // the first character of a reply
        };
        const auto port = PortFor(server.url(scheme));
        ASSERT_TRUE(port->open()) << qPrintable(port->errorString());
        // Enough exchanges for the connection to leave the quick
        // acknowledgements TCP gives at its start.
        int late = 0;
        for (int i = 0; i < 16; ++i) {
            port->putBlock("?");
            ASSERT_TRUE(WaitUntil([&] { return port->bytesWaiting() > 0; }, 2000));
            const int fd = int(server.client->socketDescriptor());
            int unacked = 0;
            QElapsedTimer t;
            t.start();
            // Asks the kernel how many bytes the server has sent that are not yet acknowledged. It
            // sleeps instead of running the event loop, so the port gets no further turn, and it
            // gives up after 25 ms, well under the 40 ms of a delayed acknowledgement.
            while (ioctl(fd, SIOCOUTQ, &unacked) == 0 && unacked > 0 && t.elapsed() < 25)
                usleep(200);
            late += unacked > 0;
            // Also empties the port, without which bytesWaiting() would be above zero at once in
            // the next round and the wait would prove nothing.
            EXPECT_EQ(port->read(), ":");
        }
        EXPECT_EQ(late, 0);
    }
}

TEST_F(NetworkPortTest, FailuresToOpenSayWhyWithinSeconds)
{
    struct Case {
        const char* what;
        // Runs before the port exists, so the handlers it installs are in place when the
        // connection arrives.
        std::function<QString(TestServer&)> setUp;  // returns the URL
        const char* reason;
    };
    const Case cases[] = {
        {"refused port", [](TestServer&) { return QStringLiteral("tcp://127.0.0.1:%1").arg(ClosedPort()); },
         "refused"},
        {"server refuses COM port control",
         [](TestServer& s) {
             s.onData = [](QTcpSocket* c, const QByteArray&) { c->write(B({IAC, DONT, 44})); };
             return s.url("rfc2217");
         },
         "refused COM port control"},
        {"server never answers the offer", [](TestServer& s) { return s.url("rfc2217"); }, "did not answer"},
        {"server closes at once",
         [](TestServer& s) {
             s.onConnect = [](QTcpSocket* c) { c->disconnectFromHost(); };
             return s.url("rfc2217");
         },
         "closed the connection"},
    };
    for (const Case& c : cases) {
        TestServer server;
        const QString url = c.setUp(server);
        const auto port = PortFor(url);
        // The two limits add up to 1.5 s, so the 2.5 s bound below leaves a second to spare even
        // if both are used up.
        port->setTimeouts(1000, 500);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(port->open()) << c.what;
        EXPECT_LT(t.elapsed(), 2500) << c.what;
        EXPECT_FALSE(port->isOpen()) << c.what;
        // The message must open with the COM number and the full URL; the reason after it is
        // matched loosely, as part of the text and in either case.
        EXPECT_TRUE(port->errorString().startsWith(QStringLiteral("Cannot open COM7 (%1): ").arg(url))) << c.what;
        EXPECT_TRUE(port->errorString().contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << c.what << ": " << qPrintable(port->errorString());
    }
}

TEST_F(NetworkPortTest, HostThatDoesNotAnswerFailsAtTheBound)
{
    // A listener that never accepts, its backlog full: further handshakes
    // get no answer, as from a host that is down.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    // The address was bound with port 0, so the number the system chose has to be read back before
    // a URL can be made from it.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(a.sin_port));
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    // Even with a backlog of 0 Linux lets a connection queue up, so several sockets are used to
    // fill it.
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, ntohs(a.sin_port));
    }
    // connectToHost only starts the attempt; the fillers need the event loop to run for a while
    // before they occupy the queue.
    WaitUntil([] { return false; }, 200);
    const auto port = PortFor(url);
    port->setTimeouts(800, 500);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(port->open());
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(port->errorString().contains(QLatin1String("timed out"))) << qPrintable(port->errorString());
    ::close(fd);
}

TEST_F(NetworkPortTest, DroppedConnectionIsLostOnceAndConnectingAgainWorks)
{
    TestServer server;
    const auto port = PortFor(server.url("tcp"));
    ASSERT_TRUE(port->open());
    // Armed just before the drop, so the connection is lost while a trigger is still pending.
    const int trigger = port->addTimerTrigger();
    QStringList lost;
    QObject::connect(port.get(), &SerialPort::portLost, [&](const QString& t) { lost << t; });
    // The port can be open before the server's handler has run, and client would still be null
    // when abort() is called on it.
    ASSERT_TRUE(WaitUntil([&] { return server.client != nullptr; }, 2000));
    port->setTimerTrigger(trigger, 20, true);
    server.client->abort();
    ASSERT_TRUE(WaitUntil([&] { return !lost.isEmpty(); }, 2000));
    WaitUntil([] { return false; }, 50);
    // Comparing the whole list checks the count too: a second portLost during the 50 ms above
    // would make it two entries.
    EXPECT_EQ(lost, QStringList{QStringLiteral("COM7 (%1) was lost").arg(server.url("tcp"))});
    EXPECT_FALSE(port->isOpen());
    port->putBlock("x");  // dropped, no crash

    server.got.clear();
    ASSERT_TRUE(port->open()) << qPrintable(port->errorString());
    port->putBlock(":01\r\n");
    // An exact match, so it also shows that the "x" written while the line was down was not kept
    // and sent after connecting again.
    ASSERT_TRUE(WaitUntil([&] { return server.got == ":01\r\n"; }, 2000));
}

TEST_F(NetworkPortTest, LinePortChoosesByWhatTheComNumberStandsForAtEachOpen)
{
    TestServer server;
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QString target = server.url("tcp");
    // Captures target by reference, so assigning to it later changes what COM7 stands for without
    // touching the port.
    LinePort port([&](int) { return target; });
    port.setPortNumber(7);
    port.setLineSettings({9600, 8, 1, 0});
    // Added while the number stands for a network line and used further down on the pty, so the
    // handle must stay valid when the kind of line changes.
    const int trigger = port.addTimerTrigger();
    EXPECT_FALSE(port.fixedLineReason().isEmpty());
    ASSERT_TRUE(port.open()) << qPrintable(port.errorString());
    EXPECT_TRUE(port.isNetworkLine());
    port.putBlock("net");
    ASSERT_TRUE(WaitUntil([&] { return server.got == "net"; }, 2000));
    port.close();

    target = pty.slavePath();
    // Already empty before the port is opened again, so the answer follows the current target and
    // not the line that was last open.
    EXPECT_TRUE(port.fixedLineReason().isEmpty());
    ASSERT_TRUE(port.open()) << qPrintable(port.errorString());
    EXPECT_FALSE(port.isNetworkLine());
    port.putBlock("pty");
    EXPECT_EQ(pty.readMaster(1000), QByteArray("pty"));
    bool fired = false;
    QObject::connect(&port, &SerialPort::triggerExpired, [&](int h) { fired = h == trigger; });
    port.setTimerTrigger(trigger, 1, true);
    EXPECT_TRUE(WaitUntil([&] { return fired; }, 1000));

    target = QStringLiteral("tcp://127.0.0.1");
    port.close();
    EXPECT_FALSE(port.open());
    EXPECT_TRUE(port.errorString().contains(QLatin1String("no port given"))) << qPrintable(port.errorString());
}

TEST_F(NetworkPortTest, ModbusTcpLineCarriesEachRequestUnderItsOwnTransaction)
{
    TestServer gateway;
    std::vector<MbapFrame> requests;
    MbapAssembler in;
    gateway.onData = [&](QTcpSocket*, const QByteArray& bytes) {
        in.feed(bytes);
        // TCP may split or join frames, so bytes are fed as they come and every complete frame is
        // taken out before returning.
        for (auto s = in.next(); s.status == MbapAssembler::Step::Complete; s = in.next())
            requests.push_back(s.frame);
    };
    const auto port = PortFor(gateway.url("modbus-tcp"));
    EXPECT_TRUE(port->modbusOnly());
    EXPECT_TRUE(port->fixedLineReason().contains(QLatin1String("stop the gateway and use the line directly")));
    ASSERT_TRUE(port->open()) << qPrintable(port->errorString());
    QByteArray rx;
    QObject::connect(port.get(), &SerialPort::dataAvailable, [&](int) { rx += port->read(); });
    auto reply = [&](uint16_t transaction, int unit, const QByteArray& pdu) {
        MbapFrame f;
        f.transaction = transaction;
        f.unit = uint8_t(unit);
        f.pdu = pdu;
        gateway.client->write(f.toBytes());
    };

    // An RTU request goes out as its PDU; the reply comes back framed as RTU.
    port->putBlock(B({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    ASSERT_TRUE(WaitUntil([&] { return requests.size() == 1; }, 2000));
    EXPECT_EQ(requests[0].unit, 1);
    // The unit 0x01 has moved to the frame's header and the checksum 84 0A is gone, so the 8 bytes
    // of the request leave a PDU of 5.
    EXPECT_EQ(requests[0].pdu.toHex(), "0300000001");
    const uint16_t first = requests[0].transaction;
    reply(first, 1, B({0x03, 0x02, 0x12, 0x34}));
    ASSERT_TRUE(WaitUntil([&] { return !rx.isEmpty(); }, 2000));
    EXPECT_EQ(rx, BuildRtuFrame(B({0x01, 0x03, 0x02, 0x12, 0x34})));

    // The next one, in ASCII: a late reply to the first is dropped, and the
    // gateway's "no answer" shows as silence; then its real reply is taken.
    // The link's reply time-out (20 ticks) ends as soon as the gateway says
    // so, not after its wait.
    rx.clear();
    const int timeout = port->addTimerTrigger();
    bool expired = false;
    // Latches: once the time-out has been seen, a later trigger with another handle cannot clear
    // it.
    QObject::connect(port.get(), &SerialPort::triggerExpired, [&](int h) { expired = expired || h == timeout; });
    port->putBlock(BuildAsciiFrame(B({0x02, 0x03, 0x00, 0x10, 0x00, 0x01})));
    port->setTimerTrigger(timeout, 20, true);
    ASSERT_TRUE(WaitUntil([&] { return requests.size() == 2; }, 2000));
    EXPECT_NE(requests[1].transaction, first);
    // Carries the first request's transaction number, so it must be recognised as stale although
    // the second request is still open. If it got through, rx would not be empty below.
    reply(first, 1, B({0x03, 0x02, 0x00, 0x00}));
    QElapsedTimer waited;
    waited.start();
    // 0x83 is function 3 with the exception bit set, and 0x0B is the gateway's code for a device
    // that did not respond. It must end the wait without putting anything into rx.
    reply(requests[1].transaction, 2, B({0x83, 0x0B}));
    ASSERT_TRUE(WaitUntil([&] { return expired; }, 2000));
    EXPECT_LT(waited.elapsed(), 500);
    EXPECT_TRUE(rx.isEmpty()) << rx.toHex().constData();

    port->putBlock(BuildAsciiFrame(B({0x02, 0x03, 0x00, 0x10, 0x00, 0x01})));
    ASSERT_TRUE(WaitUntil([&] { return requests.size() == 3; }, 2000));
    reply(requests[2].transaction, 2, B({0x83, 0x02}));  // a controller's own exception passes
    ASSERT_TRUE(WaitUntil([&] { return !rx.isEmpty(); }, 2000));
    // The same function with code 0x02 does reach the reader, and in ASCII framing, because the
    // request it answers was sent in ASCII.
    EXPECT_EQ(rx, BuildAsciiFrame(B({0x02, 0x83, 0x02})));

    // A broken header from the gateway drops the line, saying why.
    QStringList lost;
    QObject::connect(port.get(), &SerialPort::portLost, [&](const QString& t) { lost << t; });
    // The header reads transaction 9, protocol 7, length 3. Modbus TCP requires protocol 0, so the
    // stream can no longer be relied on and the port closes.
    gateway.client->write(B({0x00, 0x09, 0x00, 0x07, 0x00, 0x03, 0x02, 0x83, 0x02}));
    ASSERT_TRUE(WaitUntil([&] { return !lost.isEmpty(); }, 2000));
    EXPECT_TRUE(lost[0].contains(QLatin1String("protocol id 7"))) << qPrintable(lost[0]);
    EXPECT_FALSE(port->isOpen());
}
