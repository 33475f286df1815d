// The Modbus TCP gateway on loopback in front of a scripted line: up to
// three clients write MBAP streams the fuzzer makes (whole frames, cut
// anywhere, bad headers, floods), close at any time, and the line answers
// each request, answers late, answers garbage or stays silent. After every
// step:
//  - never more than one request in flight on the line: a block goes out
//    only once the one before it has ended;
//  - every reply goes to the client and the transaction that asked, in the
//    order asked: each client checks its replies against the frames it sent
//    (a read of registers is answered by the line with the start register
//    as its first word, so a reply given to the wrong request shows);
//  - nothing is written to the line while writes are not allowed.
#include "FuzzInput.h"

#include "codec/FrameCodec.h"
#include "codec/MbapFrame.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"
#include "serve/ModbusGateway.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>
#include <deque>
#include <memory>

using namespace kx;
using kx::fuzz::FuzzInput;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_gateway";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void Spin()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
}

struct Asked {
    uint16_t transaction;
    uint8_t unit;
    QByteArray pdu;
};

struct Peer {
    QTcpSocket socket;
    MbapAssembler sent;  // the peer's own stream, read as the gateway reads it
    bool sentBad = false;
    std::deque<Asked> asked;
    MbapAssembler got;
    bool allowWrites = false;

    void expectFrom(const QByteArray& bytes)
    {
        sent.feed(bytes);
        for (;;) {
            auto s = sent.next();
            if (s.status == MbapAssembler::Step::NeedMore)
                return;
            if (s.status == MbapAssembler::Step::Bad) {
                sentBad = true;  // the gateway closes; nothing after it counts
                return;
            }
            asked.push_back({s.frame.transaction, s.frame.unit, s.frame.pdu});
        }
    }
    void check()
    {
        got.feed(socket.readAll());
        for (auto s = got.next(); s.status == MbapAssembler::Step::Complete; s = got.next()) {
            // A broadcast write that was carried has no reply (one the
            // gateway refused has): passed over, and only those.
            auto carriedBroadcast = [this](const Asked& a) {
                const int f = uint8_t(a.pdu[0]);
                return allowWrites && a.unit == 0 && (f == 0x05 || f == 0x06 || f == 0x0F || f == 0x10);
            };
            while (!asked.empty() && carriedBroadcast(asked.front())
                   && !(asked.front().transaction == s.frame.transaction && s.frame.unit == 0))
                asked.pop_front();
            KX_FUZZ_CHECK(!asked.empty());
            const Asked a = asked.front();
            asked.pop_front();
            KX_FUZZ_CHECK(s.frame.transaction == a.transaction);
            KX_FUZZ_CHECK(s.frame.unit == a.unit);
            const int fn = s.frame.function();
            const int askedFn = uint8_t(a.pdu[0]);
            KX_FUZZ_CHECK(fn == askedFn || fn == (askedFn | 0x80));
            if (fn == 0x03 && s.frame.pdu.size() >= 4) {
                // The line answered this very request: its start register.
                KX_FUZZ_CHECK(s.frame.pdu[2] == a.pdu[1] && s.frame.pdu[3] == a.pdu[2]);
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    App();
    FuzzInput in(data, size);
    FakeSerialPort port;
    ManualClock clock;
    const bool rtu = in.byte() & 1;
    port.setLineSettings(rtu ? LineSettings{38400, 8, 1, 0} : LineSettings{9600, 7, 1, 1});
    LineEngine& engine = LineEngine::of(port, clock);
    if (!engine.open())
        return 0;
    GatewayOptions options;
    options.port = 0;
    options.allowWrites = in.byte() & 1;
    options.maxClients = 2;
    options.queuePerClient = 1 + in.byte() % 16;
    options.replyTimeoutTicks = 2;
    ModbusGateway gateway(engine, rtu ? Framing::Rtu : Framing::Ascii, options, QStringLiteral("COM1"));
    QString why;
    if (!gateway.listen(&why))
        return 0;

    // The line: each request is answered (or not) as the script says, one
    // step later.
    int inFlight = 0;
    std::deque<QByteArray> toAnswer;
    QObject::connect(&engine, &LineEngine::finished, [&](const LineRequest&, const LineResult&) { --inFlight; });
    port.onWrite = [&](const QByteArray& block) {
        KX_FUZZ_CHECK(inFlight == 0);
        ++inFlight;
        Framing framing;
        int address = 0;
        QByteArray pdu;
        KX_FUZZ_CHECK(SerialFrameToPdu(block, &framing, &address, &pdu));
        const int fn = uint8_t(pdu[0]);
        KX_FUZZ_CHECK(options.allowWrites || !(fn == 0x05 || fn == 0x06 || fn == 0x0F || fn == 0x10));
        QByteArray reply;
        if (fn == 0x03 || fn == 0x04) {
            const int count = std::min(uint8_t(pdu[4]) | uint8_t(pdu[3]) << 8, 16);
            reply.append(char(fn));
            reply.append(char(2 * count));
            for (int i = 0; i < count; ++i)
                reply.append(pdu.mid(1, 2));  // the start register, every word
        } else {
            reply = pdu.left(5);
        }
        toAnswer.push_back(address == 0 ? QByteArray() : PduToSerialFrame(framing, address, reply));
    };

    std::vector<std::unique_ptr<Peer>> peers;
    for (int step = 0; step < 60 && !in.empty(); ++step) {
        const int op = in.byte();
        switch (op % 8) {
        case 0:
        case 1:
        case 2: {  // a peer writes part of its stream
            const size_t k = size_t(op / 8) % 3;
            while (peers.size() <= k) {
                peers.push_back(std::make_unique<Peer>());
                peers.back()->allowWrites = options.allowWrites;
                peers.back()->socket.connectToHost(QHostAddress::LocalHost, gateway.serverPort());
                peers.back()->socket.waitForConnected(1000);
            }
            Peer& p = *peers[k];
            QByteArray bytes;
            if (op & 0x40) {
                // A well-formed request: read, write or another function.
                MbapFrame f;
                f.transaction = uint16_t(in.word());
                f.unit = uint8_t(in.byte() % 6);
                const int fns[] = {0x03, 0x04, 0x06, 0x10, 0x08, 0x67};
                f.pdu.append(char(fns[in.byte() % 6]));
                f.pdu.append(in.bytes(4));
                while (f.pdu.size() < 5)
                    f.pdu.append('\0');
                bytes = f.toBytes();
            } else {
                bytes = in.bytes(1 + in.byte() % 40);
            }
            if (!p.sentBad)
                p.expectFrom(bytes);
            p.socket.write(bytes);
            break;
        }
        case 3:  // the line answers the oldest request
            if (!toAnswer.empty()) {
                const QByteArray r = toAnswer.front();
                toAnswer.pop_front();
                if (!r.isEmpty())
                    port.inject((op & 0x80) ? r.left(r.size() / 2) : r);
            }
            break;
        case 4:  // garbage on the line
            port.inject(in.bytes(1 + in.byte() % 8));
            break;
        case 5:  // time passes: gaps, time-outs
            clock.advance(1 + in.byte() % 60);
            port.advanceTicks(in.byte() % 3);
            toAnswer.clear();  // what was not answered by now never will be
            break;
        case 6:  // a peer goes, with whatever it had asked
            if (!peers.empty())
                peers.erase(peers.begin() + (op / 8) % peers.size());
            break;
        default:
            break;
        }
        Spin();
        for (auto& p : peers) {
            if (p->socket.state() == QAbstractSocket::ConnectedState && !p->sentBad)
                p->check();
        }
        KX_FUZZ_CHECK(inFlight <= 1);
    }
    gateway.stop();
    engine.closeNow();
    return 0;
}
