#include "line/LineEngine.h"

#include "codec/FrameCodec.h"
#include "codec/LinkTiming.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"

#include <gtest/gtest.h>

#include <QList>
#include <memory>

namespace kx {
namespace {

QByteArray Ascii(const char* hexBody) { return BuildAsciiFrame(QByteArray::fromHex(hexBody)); }
QByteArray Rtu(const char* hexBody) { return BuildRtuFrame(QByteArray::fromHex(hexBody)); }

// A fake port and a manual clock that move together: the port's ticks are
// the engine's time-outs, the clock its silences and quiet waits.
struct Rig {
    FakeSerialPort port;
    ManualClock clock;
    LineEngine* engine = nullptr;
    qint64 sinceTick = 0;
    QList<std::pair<QByteArray, ReplyOutcome>> dropped;

    explicit Rig(Framing framing = Framing::Ascii, int quietMs = 0)
    {
        port.quietMs = quietMs;
        LineSettings l;
        if (framing == Framing::Rtu) {
            l.baud = 38400;
            l.dataBits = 8;
            l.parity = 0;
        }
        port.setLineSettings(l);
        engine = &LineEngine::of(port, clock);
        QObject::connect(engine, &LineEngine::dropped,
                         [this](const QByteArray& b, ReplyOutcome why) { dropped.append({b, why}); });
    }
    void run(qint64 ms)
    {
        for (qint64 i = 0; i < ms; ++i) {
            clock.advance(1);
            if (++sinceTick == TickMs) {
                sinceTick = 0;
                port.advanceTicks(1);
            }
        }
    }
    int submit(const QByteArray& bytes, Framing framing, int address, int function,
               std::shared_ptr<QList<LineResult>> into, int client = 0)
    {
        LineRequest r;
        r.bytes = bytes;
        r.framing = framing;
        r.address = address;
        r.function = function;
        r.timeoutTicks = 4;
        r.client = client;
        r.done = [into](const LineResult& res) { into->append(res); };
        return engine->submit(std::move(r));
    }
};

const QByteArray AsciiAsk = Ascii("010347000001");
const QByteArray AsciiReply = Ascii("0103020190");

// Each line case: what the line carries around the controller's reply, and
// what the asker must get.
TEST(LineEngine, AsciiReplyIsFoundWhateverElseTheLineCarries)
{
    struct Case {
        const char* name;
        QList<QByteArray> chunks;  // arrive 2 ms apart after the request goes out
        ReplyOutcome want;
        int noise;
    } cases[] = {
        {"whole", {AsciiReply}, ReplyOutcome::Reply, 0},
        {"one byte at a time", [] { QList<QByteArray> l; for (char c : AsciiReply) l << QByteArray(1, c); return l; }(),
         ReplyOutcome::Reply, 0},
        {"noise before ':'", {QByteArray::fromHex("0023FF"), AsciiReply}, ReplyOutcome::Reply, 3},
        {"another station first", {Ascii("0203020190"), AsciiReply}, ReplyOutcome::Reply, 0},
        {"exception", {Ascii("018302")}, ReplyOutcome::Exception, 0},
        {"wrong LRC", {QByteArray(":010302019000\r\n")}, ReplyOutcome::Checksum, 0},
        {"nothing", {}, ReplyOutcome::Timeout, 0},
        {"half a frame", {AsciiReply.left(6)}, ReplyOutcome::Noise, 6},
    };
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.engine->open());
        auto got = std::make_shared<QList<LineResult>>();
        rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
        ASSERT_EQ(rig.port.written.size(), 1) << c.name;
        for (const QByteArray& chunk : c.chunks) {
            rig.port.inject(chunk);
            rig.run(2);
        }
        rig.run(2000);
        ASSERT_EQ(got->size(), 1) << c.name;
        EXPECT_EQ(got->at(0).outcome, c.want) << c.name;
        EXPECT_EQ(got->at(0).noiseBytes, c.noise) << c.name;
        if (c.want == ReplyOutcome::Reply)
            EXPECT_EQ(got->at(0).frame, AsciiReply) << c.name;
    }
}

TEST(LineEngine, RtuRepliesEndByTheirLengthNotBySilence)
{
    Rig rig(Framing::Rtu);
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(Rtu("010347000001"), Framing::Rtu, 1, 3, got);
    rig.submit(Rtu("010347000001"), Framing::Rtu, 1, 3, got);
    rig.port.inject(Rtu("018302"));
    // Done at once: nothing waits for silence after a 5-byte exception.
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Exception);
    EXPECT_EQ(got->at(0).exceptionCode, 2);
    rig.run(3);  // the gap between frames
    ASSERT_EQ(rig.port.written.size(), 2);
    rig.port.inject(Rtu("0103020190"));
    ASSERT_EQ(got->size(), 2);
    EXPECT_EQ(got->at(1).pdu, QByteArray::fromHex("0103020190"));

    // A reply that comes in pieces with pauses longer than the RTU silence
    // (an adapter's or a pseudo-terminal's chunks) is still one reply.
    rig.submit(Rtu("010347000004"), Framing::Rtu, 1, 3, got);
    rig.run(3);
    ASSERT_EQ(rig.port.written.size(), 3);
    const QByteArray longer = Rtu("0103080001000200030004");
    rig.port.inject(longer.left(1));
    rig.run(5);
    rig.port.inject(longer.mid(1, 6));
    rig.run(5);
    EXPECT_EQ(got->size(), 2);
    rig.port.inject(longer.mid(7));
    ASSERT_EQ(got->size(), 3);
    EXPECT_EQ(got->at(2).outcome, ReplyOutcome::Reply);
}

TEST(LineEngine, TheGapBeforeARequestIsKeptInMicroseconds)
{
    Rig rig(Framing::Rtu);
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    for (int i = 0; i < 2; ++i) {
        LineRequest r;
        r.bytes = Rtu("010347000001");
        r.framing = Framing::Rtu;
        r.address = 1;
        r.function = 3;
        r.gapMs = 5;    // what a clock without microseconds would keep
        r.gapUs = 1750; // kept instead: on this clock, rounded up to 2 ms
        r.done = [got](const LineResult& res) { got->append(res); };
        rig.engine->submit(std::move(r));
    }
    rig.port.inject(Rtu("0103020190"));
    ASSERT_EQ(got->size(), 1);
    rig.run(1);
    EXPECT_EQ(rig.port.written.size(), 1);
    rig.run(1);
    EXPECT_EQ(rig.port.written.size(), 2);
}

TEST(LineEngine, RtuReplyInBurstsIsNotCutByThePausesBetweenThem)
{
    // An adapter or a pseudo-terminal hands an RTU reply on in bursts with
    // pauses longer than 3.5 characters: a frame that tells its length is
    // whole only with its last byte, and one that never gets it ends at its
    // time-out.
    const QByteArray reply = Rtu("010308000100000000000A");
    for (const bool whole : {true, false}) {
        Rig rig(Framing::Rtu);
        ASSERT_TRUE(rig.engine->open());
        auto got = std::make_shared<QList<LineResult>>();
        rig.submit(Rtu("010347000004"), Framing::Rtu, 1, 3, got);
        for (const QByteArray& burst : {reply.left(2), reply.mid(2, 9), reply.mid(11, whole ? -1 : 1)}) {
            rig.port.inject(burst);
            rig.run(5);
        }
        if (whole) {
            ASSERT_EQ(got->size(), 1);
            EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Reply);
            EXPECT_EQ(got->at(0).frame, reply);
        } else {
            EXPECT_TRUE(got->isEmpty());
            rig.run(5 * TickMs);
            ASSERT_EQ(got->size(), 1);
            EXPECT_NE(got->at(0).outcome, ReplyOutcome::Reply);
        }
    }
}

TEST(LineEngine, RtuUnknownFunctionEndsAtSilence)
{
    Rig rig(Framing::Rtu);
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(Rtu("0142"), Framing::Rtu, 1, 0x42, got);
    rig.port.inject(Rtu("0142AABB"));
    EXPECT_TRUE(got->isEmpty());
    rig.run(3);
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Reply);
}

TEST(LineEngine, OneRequestInFlightAndAGluedSecondReplyAnswersNothing)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    EXPECT_EQ(rig.port.written.size(), 1);
    rig.port.inject(AsciiReply + AsciiReply);
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Reply);
    ASSERT_EQ(rig.port.written.size(), 2);
    // The copy glued to the first reply is dropped, not taken as the second.
    rig.run(1000);
    ASSERT_EQ(got->size(), 2);
    EXPECT_EQ(got->at(1).outcome, ReplyOutcome::Timeout);
    ASSERT_FALSE(rig.dropped.isEmpty());
    EXPECT_EQ(rig.dropped.first().second, ReplyOutcome::Late);
}

TEST(LineEngine, BytesAfterAReplyHoldTheNextRequestUntilTheLineIsQuiet)
{
    // A controller that sends its reply twice: the copy is still arriving
    // when the first one is whole.
    Rig rig(Framing::Ascii, 110);
    ASSERT_TRUE(rig.engine->open());
    rig.run(120);
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    ASSERT_EQ(rig.port.written.size(), 1);
    rig.port.inject(AsciiReply + AsciiReply.left(4));
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(rig.port.written.size(), 1) << "sent into the rest of the copy";
    rig.run(10);
    rig.port.inject(AsciiReply.mid(4));
    rig.run(100);
    EXPECT_EQ(rig.port.written.size(), 1);
    rig.run(20);
    ASSERT_EQ(rig.port.written.size(), 2);
    rig.port.inject(AsciiReply);
    ASSERT_EQ(got->size(), 2);
    EXPECT_EQ(got->at(1).outcome, ReplyOutcome::Reply);
}

TEST(LineEngine, ALateTailAfterOpeningIsDroppedBeforeTheFirstSend)
{
    Rig rig(Framing::Ascii, 110);
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    EXPECT_TRUE(rig.port.written.isEmpty());
    rig.run(20);
    rig.port.inject("00CF\r\n");  // an earlier program's last reply
    rig.run(100);
    EXPECT_TRUE(rig.port.written.isEmpty()) << "sent before the line fell quiet";
    rig.run(20);
    ASSERT_EQ(rig.port.written.size(), 1);
    rig.port.inject(AsciiReply);
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Reply);
    ASSERT_EQ(rig.dropped.size(), 1);
    EXPECT_EQ(rig.dropped[0].second, ReplyOutcome::Late);
}

// A search tries one setting after another: the tail of a garbled answer
// at the old settings must not meet the next probe, yet a probe nobody
// answered needs no second full wait.
TEST(LineEngine, ALineChangeWaitsForQuietAndASilentTimeOutOnlyTheRest)
{
    Rig rig(Framing::Ascii, 110);
    ASSERT_TRUE(rig.engine->open());
    rig.run(110);
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    ASSERT_EQ(rig.port.written.size(), 1);
    rig.run(300);
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Timeout);
    // Silent since the request left the wire, longer than the quiet time.
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    ASSERT_EQ(rig.port.written.size(), 2);

    // Asked while a request is in flight, the change waits for its end.
    LineSettings fast;
    fast.baud = 38400;
    rig.engine->changeLine(fast);
    EXPECT_EQ(rig.port.lineSettings().baud, 9600);
    rig.port.inject(AsciiReply);
    ASSERT_EQ(got->size(), 2);
    EXPECT_EQ(got->at(1).outcome, ReplyOutcome::Reply);
    EXPECT_EQ(rig.port.lineSettings().baud, 38400);
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    rig.run(60);
    rig.port.inject(QByteArray("\xF0\x0F", 2));  // a tail at the old baud
    rig.run(100);
    EXPECT_EQ(rig.port.written.size(), 2) << "sent before the line fell quiet at its new settings";
    rig.run(20);
    EXPECT_EQ(rig.port.written.size(), 3);
    ASSERT_FALSE(rig.dropped.isEmpty());
    EXPECT_EQ(rig.dropped.last().second, ReplyOutcome::Late);
}

TEST(LineEngine, ALineThatNeverFallsQuietEndsEachRequestWithinItsBound)
{
    for (int periodMs : {1, 200}) {
        Rig rig(Framing::Ascii, 110);
        ASSERT_TRUE(rig.engine->open());
        auto got = std::make_shared<QList<LineResult>>();
        for (int i = 0; i < 3; ++i)
            rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
        for (int t = 0; t < 10000 && got->size() < 3; t += periodMs) {
            rig.port.inject("A");
            rig.run(periodMs);
        }
        ASSERT_EQ(got->size(), 3) << periodMs;
        for (const LineResult& r : *got)
            EXPECT_TRUE(r.outcome == ReplyOutcome::Noise || r.outcome == ReplyOutcome::Timeout) << periodMs;
    }
}

TEST(LineEngine, ClientsTakeTurnsAndPriorityGoesFirst)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->open());
    QList<int> order;
    auto ask = [&](int client, int priority) {
        LineRequest r;
        r.bytes = AsciiAsk;
        r.address = 1;
        r.function = 3;
        r.client = client;
        r.priority = priority;
        r.done = [&order, client, priority](const LineResult&) { order << client * 10 + priority; };
        rig.engine->submit(std::move(r));
    };
    ask(1, 0);  // goes out at once
    ask(1, 0);
    ask(1, 0);
    ask(2, 0);
    ask(2, 0);
    ask(3, 1);
    for (int i = 0; i < 6; ++i)
        rig.port.inject(AsciiReply);
    EXPECT_EQ(order, (QList<int>{10, 31, 20, 10, 20, 10}));
}

TEST(LineEngine, CloseWaitsForTheReplyInFlight)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    bool closed = false;
    rig.engine->close([&] { closed = true; });
    EXPECT_TRUE(rig.port.isOpen());
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Cancelled);
    rig.port.inject(AsciiReply);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(rig.port.isOpen());
    ASSERT_EQ(got->size(), 2);
    EXPECT_EQ(got->at(1).outcome, ReplyOutcome::Reply);
    EXPECT_EQ(rig.port.written.size(), 1);

    // A reply that never comes holds the close no longer than its time-out.
    Rig silent;
    ASSERT_TRUE(silent.engine->open());
    silent.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    bool closed2 = false;
    silent.engine->close([&] { closed2 = true; });
    silent.run(4 * TickMs + 5);
    EXPECT_TRUE(closed2);
}

TEST(LineEngine, BootAnswersEndByTheirCountAndAWrongSumAtSilence)
{
    const QByteArray erase = QByteArray::fromHex("0103010106");
    const QByteArray erased = QByteArray::fromHex("0103010005");
    QByteArray badSum = erased;
    badSum[4] = char(0x07);
    struct Case {
        const char* name;
        QByteArray bytes;
        int runMs;  // before the outcome is due
        ReplyOutcome want;
    } cases[] = {
        {"stray bytes before", QByteArray::fromHex("00f800") + erased, 0, ReplyOutcome::Reply},
        {"a stray byte after", erased + QByteArray::fromHex("00"), 0, ReplyOutcome::Reply},
        {"a wrong sum", badSum, 3, ReplyOutcome::Checksum},
    };
    for (const Case& c : cases) {
        Rig rig(Framing::Rtu);  // 38400 8N1, the boot loader's line
        ASSERT_TRUE(rig.engine->open());
        auto got = std::make_shared<QList<LineResult>>();
        rig.submit(erase, Framing::Boot, -1, 0x03, got);
        rig.port.inject(c.bytes);
        if (c.runMs > 0) {
            EXPECT_TRUE(got->isEmpty()) << c.name;
            rig.run(c.runMs);
        }
        ASSERT_EQ(got->size(), 1) << c.name;
        EXPECT_EQ(got->at(0).outcome, c.want) << c.name;
        EXPECT_EQ(got->at(0).frame, c.want == ReplyOutcome::Reply ? erased : badSum) << c.name;
    }
}

TEST(LineEngine, OpeningAgainCallsOffAWaitingClose)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    bool closed = false;
    rig.engine->close([&] { closed = true; });
    ASSERT_TRUE(rig.engine->open());
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    rig.port.inject(AsciiReply);
    ASSERT_EQ(got->size(), 1);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(rig.port.isOpen());
    ASSERT_EQ(rig.port.written.size(), 2);  // the one asked after opening again goes out
    rig.port.inject(AsciiReply);
    ASSERT_EQ(got->size(), 2);
    EXPECT_EQ(got->at(1).outcome, ReplyOutcome::Reply);
}

TEST(LineEngine, APortLostEndsEveryRequest)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    rig.submit(AsciiAsk, Framing::Ascii, 1, 3, got);
    rig.port.loseDevice("unplugged");
    ASSERT_EQ(got->size(), 2);
    EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Lost);
    EXPECT_EQ(got->at(1).outcome, ReplyOutcome::Lost);
}

TEST(LineEngine, BroadcastWaitsItsTimeOutAndExpectsNothing)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->open());
    auto got = std::make_shared<QList<LineResult>>();
    LineRequest r;
    r.bytes = Ascii("0006470F0001");
    r.noReply = true;
    r.timeoutTicks = 2;
    r.done = [got](const LineResult& res) { got->append(res); };
    rig.engine->submit(std::move(r));
    rig.run(TickMs);
    EXPECT_TRUE(got->isEmpty());
    rig.run(2 * TickMs);
    ASSERT_EQ(got->size(), 1);
    EXPECT_EQ(got->at(0).outcome, ReplyOutcome::Reply);
}

// A controller that answers every request 2 ms after it came, and may send
// each reply a second time: the copy begins `copyAfterMs` after the reply
// ended (-1: no copy; 0: in the same read) and comes a byte every `everyMs`.
struct CopyingController {
    Rig& rig;
    int copyAfterMs = -1;
    int everyMs = 1;
    bool sameAnswer = false;  // every ask answered alike (registers holding the same values)
    QList<qint64> sentAtMs;

    static QByteArray Ask(int k) { return Ascii(QByteArray("010347").append(QByteArray::number(k, 16).rightJustified(2, '0')).append("0001")); }
    static QByteArray Answer(int k) { return Ascii(QByteArray("01030200").append(QByteArray::number(k, 16).rightJustified(2, '0'))); }

    explicit CopyingController(Rig& r) : rig(r)
    {
        rig.port.onWrite = [this](const QByteArray& ask) {
            sentAtMs << rig.clock.nowMs();
            const int k = ask.mid(7, 2).toInt(nullptr, 16);
            const QByteArray reply = Answer(sameAnswer ? 0 : k);
            const int copyAfter = copyAfterMs, every = everyMs;
            rig.clock.callLater(2, &rig.port, [this, reply, copyAfter, every] {
                if (copyAfter == 0) {
                    rig.port.inject(reply + reply.left(3));
                    for (int i = 3; i < reply.size(); ++i)
                        rig.clock.callLater((i - 2) * every, &rig.port, [this, b = reply.mid(i, 1)] { rig.port.inject(b); });
                    return;
                }
                rig.port.inject(reply);
                for (int i = 0; copyAfter > 0 && i < reply.size(); ++i)
                    rig.clock.callLater(copyAfter + i * every, &rig.port, [this, b = reply.mid(i, 1)] { rig.port.inject(b); });
            });
        };
    }
};

TEST(LineEngine, ALineThatSendsRepliesTwiceSettlesAfterEachReplyAndACleanOneNever)
{
    struct Case {
        const char* name;
        int copyAfterMs;
        int everyMs;
    } cases[] = {
        {"the copy glued to the reply", 0, 1},
        {"the copy begins once the reply is whole", 1, 1},
        {"the copy begins later and trickles in", 4, 3},
    };
    constexpr int Asks = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Framing::Ascii, 110);
        CopyingController ctl(rig);
        ctl.copyAfterMs = c.copyAfterMs;
        ctl.everyMs = c.everyMs;
        ASSERT_TRUE(rig.engine->open());
        rig.run(120);
        auto got = std::make_shared<QList<LineResult>>();
        for (int k = 1; k <= Asks; ++k)
            rig.submit(CopyingController::Ask(k), Framing::Ascii, 1, 3, got);
        rig.run(5000);
        ASSERT_EQ(got->size(), Asks);
        // The first copy may run into the next request before the line is
        // known for it (the asker then gets that copy whole, never a mix);
        // from then on every request gets its own answer.
        int foreign = 0;
        for (int k = 1; k <= Asks; ++k) {
            const LineResult& r = got->at(k - 1);
            if (r.ok() && r.frame == CopyingController::Answer(k))
                continue;
            ++foreign;
            EXPECT_LE(k, 2);
            EXPECT_TRUE(!r.ok() || r.frame == CopyingController::Answer(k - 1)) << k << ": " << r.frame.toStdString();
        }
        EXPECT_LE(foreign, 1);
        // No request went out while a copy was still on the line.
        const int copyMs = c.copyAfterMs + int(CopyingController::Answer(1).size()) * c.everyMs;
        for (int k = 3; k < ctl.sentAtMs.size(); ++k)
            EXPECT_GE(ctl.sentAtMs[k] - ctl.sentAtMs[k - 1], 2 + copyMs) << k;
        // Settling costs the copy's time and a few milliseconds more, not
        // a whole quiet wait per reply.
        EXPECT_LT(ctl.sentAtMs.last() - ctl.sentAtMs[3], (Asks - 4) * (2 + copyMs + 40));
    }

    // A clean line: each request goes out the moment the last reply is
    // whole, also when one reply is the same as the one before.
    Rig rig(Framing::Ascii, 110);
    CopyingController ctl(rig);
    ASSERT_TRUE(rig.engine->open());
    rig.run(120);
    auto got = std::make_shared<QList<LineResult>>();
    for (bool same : {false, true}) {
        ctl.sameAnswer = same;
        ctl.sentAtMs.clear();
        got->clear();
        for (int k = 1; k <= Asks; ++k)
            rig.submit(CopyingController::Ask(k), Framing::Ascii, 1, 3, got);
        rig.run(100);
        ASSERT_EQ(got->size(), Asks);
        EXPECT_EQ(ctl.sentAtMs.last() - ctl.sentAtMs.first(), 2 * (Asks - 1)) << same;
    }
    ctl.sameAnswer = false;

    // A line that stops sending copies goes back to full speed.
    ctl.copyAfterMs = 1;
    rig.submit(CopyingController::Ask(1), Framing::Ascii, 1, 3, got);
    rig.submit(CopyingController::Ask(2), Framing::Ascii, 1, 3, got);
    rig.run(1000);
    ctl.copyAfterMs = -1;
    rig.run(31'000);
    ctl.sentAtMs.clear();
    for (int k = 1; k <= 3; ++k)
        rig.submit(CopyingController::Ask(k), Framing::Ascii, 1, 3, got);
    rig.run(100);
    ASSERT_EQ(ctl.sentAtMs.size(), 3);
    EXPECT_EQ(ctl.sentAtMs.last() - ctl.sentAtMs.first(), 4);
}

}  // namespace
}  // namespace kx
