/*
 * Checks how received bytes are cut into replies and how a finished reply is then judged. Chunks
 * go into a ReplyAssembler through feed, and next is called until it answers NeedMore; silence
 * brings out what only a quiet line can end. ASCII frames end at CR LF, RTU frames at a length
 * derived from their first bytes, and boot loader frames at the count they carry. JudgeReply takes
 * one frame and compares it with the station and function that were asked.
 */
#include "codec/ReplyAssembler.h"

#include "codec/FrameCodec.h"

#include <gtest/gtest.h>

#include <QStringList>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QString, which these macros open if Qt was built with one. Failed comparisons then show readable
// text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace kx {
namespace {

// The bodies run from the station to the last data byte; the builders add the checksum and, for
// ASCII, the colon and the CR LF.
QByteArray Ascii(const char* hexBody) { return BuildAsciiFrame(QByteArray::fromHex(hexBody)); }
QByteArray Rtu(const char* hexBody) { return BuildRtuFrame(QByteArray::fromHex(hexBody)); }

// Feeds `chunks` one after another, then (when `silence`) tells the
// assembler the line fell quiet; returns every step as "frame:<hex>" or
// "noise:<hex>".
QStringList Steps(Framing framing, const QList<QByteArray>& chunks, bool silence = false)
{
    ReplyAssembler a(framing);
    QStringList steps;
    // The loops below stop at NeedMore before they call this, so a step that is not Complete is
    // noise.
    auto note = [&](const AssembledFrame& f) {
        steps << QString("%1:%2").arg(f.status == AssembledFrame::Complete ? "frame" : "noise",
                                      QString::fromLatin1(f.frame.toHex()));
    };
    for (const QByteArray& c : chunks) {
        a.feed(c);
        // One chunk can yield more than one step, as glued frames do, so the assembler is emptied
        // before the next chunk goes in.
        for (AssembledFrame f = a.next(); f.status != AssembledFrame::NeedMore; f = a.next())
            note(f);
    }
    if (silence) {
        for (AssembledFrame f = a.silence(); f.status != AssembledFrame::NeedMore; f = a.silence())
            note(f);
    }
    return steps;
}

QString FrameStep(const QByteArray& f) { return "frame:" + QString::fromLatin1(f.toHex()); }
QString NoiseStep(const QByteArray& f) { return "noise:" + QString::fromLatin1(f.toHex()); }

TEST(ReplyAssembler, AsciiDelimitsByColonAndCrLf)
{
    const QByteArray reply = Ascii("0103020190");
    const QByteArray other = Ascii("0206470F0001");
    const QByteArray noise = QByteArray::fromHex("0023FF");
    // The end of a frame whose start was missed. Its CR LF must not make it a frame, because no
    // colon came before it.
    const QByteArray tail = QByteArray("00CF\r\n");
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        QStringList want;
    } cases[] = {
        {"whole", {reply}, {FrameStep(reply)}},
        {"byte by byte", [&] { QList<QByteArray> l; for (char c : reply) l << QByteArray(1, c); return l; }(),
         {FrameStep(reply)}},
        {"noise before ':'", {noise + reply}, {NoiseStep(noise), FrameStep(reply)}},
        {"late tail then reply", {tail, reply}, {NoiseStep(tail), FrameStep(reply)}},
        {"two glued frames", {reply + other}, {FrameStep(reply), FrameStep(other)}},
        {"frame cut by a new ':'", {reply.left(5) + other}, {NoiseStep(reply.left(5)), FrameStep(other)}},
        {"split across chunks with noise after", {reply.left(3), reply.mid(3) + "\x01\x02"},
         {FrameStep(reply), NoiseStep("\x01\x02")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Steps(Framing::Ascii, c.chunks), c.want) << c.name;
    // An unterminated frame is noise once the line falls silent.
    EXPECT_EQ(Steps(Framing::Ascii, {reply.left(7)}, true), QStringList{NoiseStep(reply.left(7))});
}

TEST(ReplyAssembler, AsciiNeverHoldsMoreThanTheLongestFrame)
{
    ReplyAssembler a(Framing::Ascii);
    int noise = 0;
    // These 10000 bytes hold no colon, so no frame can begin in them; they must be handed out as
    // noise and not pile up.
    for (int i = 0; i < 100; ++i) {
        a.feed(QByteArray(100, 'A'));
        for (AssembledFrame f = a.next(); f.status != AssembledFrame::NeedMore; f = a.next())
            noise += f.status == AssembledFrame::Noise ? int(f.frame.size()) : 0;
        ASSERT_LE(a.buffered(), MaxAsciiFrame);
    }
    // Here a colon does open a frame, but its CR LF never comes, so the limit must also hold
    // inside a frame.
    a.feed(":" + QByteArray(600, '0'));
    for (AssembledFrame f = a.next(); f.status != AssembledFrame::NeedMore; f = a.next())
        noise += int(f.frame.size());
    EXPECT_LE(a.buffered(), MaxAsciiFrame);
    // The first part can give at most 10000 bytes of noise, so a larger sum proves that bytes of
    // the endless frame were given up as well.
    EXPECT_GT(noise, 10000);
}

TEST(ReplyAssembler, RtuLengthRulePerFunction)
{
    // Two or three bytes are enough for the rule. A read reply with count 02 has address,
    // function, count, two data bytes and two CRC bytes, 2 + 5 = 7; the identification has 6 + 5 =
    // 11. The high bit of the function marks an exception, so 0xE7 is a refused 0x67 and ends at
    // 5.
    struct Case {
        const char* body;
        int length;  // whole frame with CRC, -1 ends at silence
    } cases[] = {
        {"010302", 7},          // read: byte count + 5
        {"010402", 7},
        {"016706", 11},         // identification by its byte count
        {"0106470F", 8},        // single write
        {"0110470F", 8},        // multiple write
        {"0183", 5},            // any exception
        {"01E7", 5},
        {"0186", 5},
        {"0142", -1},           // unknown function: silence
    };
    for (const Case& c : cases) {
        const QByteArray b = QByteArray::fromHex(c.body);
        EXPECT_EQ(RtuReplyLength(reinterpret_cast<const uint8_t*>(b.constData()), int(b.size())), c.length)
            << c.body;
    }
    const QByteArray one = QByteArray::fromHex("01");
    // A lone address gives 0, not known yet. That differs from -1, where more bytes would not help
    // and silence has to end the frame.
    EXPECT_EQ(RtuReplyLength(reinterpret_cast<const uint8_t*>(one.constData()), 1), 0);
}

TEST(ReplyAssembler, RtuFramesWithoutWaitingForSilence)
{
    const QByteArray read = Rtu("0103020190");
    const QByteArray write = Rtu("0106470F0001");
    // If the third byte of an exception were taken for a byte count, 01 83 02 would claim 2 + 5 =
    // 7 bytes and swallow the first two of a reply glued behind it.
    const QByteArray exc = Rtu("018302");
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        QStringList want;
    } cases[] = {
        {"read", {read}, {FrameStep(read)}},
        {"split", {read.left(2), read.mid(2)}, {FrameStep(read)}},
        {"exception ends at 5", {exc}, {FrameStep(exc)}},
        {"glued read and write", {read + write}, {FrameStep(read), FrameStep(write)}},
        {"exception then reply", {exc + read}, {FrameStep(exc), FrameStep(read)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Steps(Framing::Rtu, c.chunks), c.want) << c.name;
}

TEST(ReplyAssembler, RtuNoiseBeforeTheAskedStationIsSkipped)
{
    const QByteArray read = Rtu("0203020190");
    ReplyAssembler a(Framing::Rtu);
    // Knowing the station asked, the assembler can pass over 00 23 FF and start the frame at 02.
    a.expectAddress(2);
    a.feed(QByteArray::fromHex("0023FF") + read);
    QStringList steps;
    for (AssembledFrame f = a.next(); f.status != AssembledFrame::NeedMore; f = a.next())
        steps << QString::fromLatin1(f.frame.toHex());
    // last() needs a list that is not empty. Only the last step is compared, so the number of
    // pieces the noise falls into is left open.
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last(), QString::fromLatin1(read.toHex()));
}

// Boot loader answers, sums worked by hand: option bytes 12 34, erase and
// record status 00, the step after the erase.
const QByteArray BootOptions = QByteArray::fromHex("0105021234" "4e");
// Start, command, count, data and the low byte of the sum: 01+03+01+00 = 05. A whole answer is the
// count plus four bytes, here five.
const QByteArray BootErased = QByteArray::fromHex("01030100" "05");
const QByteArray BootAfterErase = QByteArray::fromHex("0107020000" "0a");
const QByteArray BootWritten = QByteArray::fromHex("01010100" "03");

TEST(ReplyAssembler, BootFramesEndByTheirCountAndSkipWhatIsNoFrame)
{
    QByteArray badSum = BootErased;
    // Index 4 is the sum of this five-byte answer.
    badSum[4] = char(0x06);
    // In the row with the stray 0x01, reading from the first byte gives 01 01 03, which announces
    // seven bytes where six have come; the assembler must find the whole answer one byte later
    // without waiting. A wrong sum is no proof of a frame either, so such bytes come out only at
    // silence.
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        bool silence;
        QStringList want;
    } cases[] = {
        {"whole", {BootOptions}, false, {FrameStep(BootOptions)}},
        {"byte by byte", [] { QList<QByteArray> l; for (char c : BootAfterErase) l << QByteArray(1, c); return l; }(),
         false, {FrameStep(BootAfterErase)}},
        {"stray bytes before 0x01", {QByteArray::fromHex("00f800") + BootOptions}, false,
         {NoiseStep(QByteArray::fromHex("00f800")), FrameStep(BootOptions)}},
        {"a stray 0x01 before the answer", {QByteArray::fromHex("01") + BootErased}, false,
         {NoiseStep(QByteArray::fromHex("01")), FrameStep(BootErased)}},
        {"a stray byte after the answer", {BootWritten + QByteArray::fromHex("7f")}, false,
         {FrameStep(BootWritten), NoiseStep(QByteArray::fromHex("7f"))}},
        {"a stray byte in the next chunk", {BootWritten, QByteArray::fromHex("00")}, false,
         {FrameStep(BootWritten), NoiseStep(QByteArray::fromHex("00"))}},
        {"two glued answers", {BootOptions + BootErased}, false, {FrameStep(BootOptions), FrameStep(BootErased)}},
        {"a wrong sum waits for silence", {badSum}, false, {}},
        {"a wrong sum at silence", {badSum}, true, {FrameStep(badSum)}},
        {"short of its count at silence", {BootOptions.left(4)}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Steps(Framing::Boot, c.chunks, c.silence), c.want) << c.name;

    // Bytes that keep coming without ever making a frame are cut.
    ReplyAssembler a(Framing::Boot);
    // From any 01 the bytes read as an answer with count 01, but 01+FF+01+FF has the low byte 00
    // and the byte in the sum's place is 01, so no frame can come of them.
    for (int i = 0; i < 50; ++i) {
        a.feed(QByteArray::fromHex("01ff01ff01ff01ff01ff"));
        while (a.next().status != AssembledFrame::NeedMore) {}
        ASSERT_LT(a.buffered(), MaxBootFrame);
    }
}

TEST(ReplyAssembler, JudgeNamesEveryOutcome)
{
    QByteArray badLrc = Ascii("0103020190");
    // The third character from the end is the last LRC digit, before CR LF. Another hex digit
    // takes its place, so the frame stays readable and fails by its checksum alone.
    badLrc[badLrc.size() - 3] = badLrc[badLrc.size() - 3] == '0' ? '1' : '0';
    QByteArray badCrc = Rtu("0103020190");
    // XOR with a value other than zero changes the byte, whatever the CRC came out as.
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0x55);
    struct Case {
        const char* name;
        Framing framing;
        QByteArray frame;
        ReplyOutcome want;
        int code;
    } cases[] = {
        {"ascii reply", Framing::Ascii, Ascii("0103020190"), ReplyOutcome::Reply, 0},
        {"ascii exception", Framing::Ascii, Ascii("018302"), ReplyOutcome::Exception, 2},
        {"ascii checksum", Framing::Ascii, badLrc, ReplyOutcome::Checksum, 0},
        {"ascii other address", Framing::Ascii, Ascii("0203020190"), ReplyOutcome::OtherAddress, 0},
        {"ascii other function", Framing::Ascii, Ascii("0106470F0001"), ReplyOutcome::OtherFunction, 0},
        {"ascii not hex", Framing::Ascii, QByteArray(":01XX\r\n"), ReplyOutcome::Format, 0},
        {"rtu reply", Framing::Rtu, Rtu("0103020190"), ReplyOutcome::Reply, 0},
        {"rtu exception", Framing::Rtu, Rtu("018303"), ReplyOutcome::Exception, 3},
        {"rtu checksum", Framing::Rtu, badCrc, ReplyOutcome::Checksum, 0},
        {"rtu other address", Framing::Rtu, Rtu("0903020190"), ReplyOutcome::OtherAddress, 0},
        // The boot loader names no station; its answer repeats the command.
        {"boot reply", Framing::Boot, BootErased, ReplyOutcome::Reply, 0},
        {"boot sum", Framing::Boot, QByteArray::fromHex("0103010006"), ReplyOutcome::Checksum, 0},
        {"boot other command", Framing::Boot, BootOptions, ReplyOutcome::OtherFunction, 0},
        {"boot cut short", Framing::Boot, BootErased.left(4), ReplyOutcome::Format, 0},
    };
    for (const Case& c : cases) {
        // All cases are judged as the answer to function 03 of station 1. So 018302 is an
        // exception with code 2, and of the boot loader answers BootErased, command 03, is a reply
        // while BootOptions, command 05, is not.
        const JudgedReply j = JudgeReply(c.framing, c.frame, 1, 0x03);
        EXPECT_EQ(j.outcome, c.want) << c.name;
        EXPECT_EQ(j.exceptionCode, c.code) << c.name;
    }
    const JudgedReply ok = JudgeReply(Framing::Rtu, Rtu("0103020190"), 1, 0x03);
    // The pdu still begins with the station address; just the CRC is taken off.
    EXPECT_EQ(ok.pdu, QByteArray::fromHex("0103020190"));
    EXPECT_EQ(OutcomeName(ReplyOutcome::Exception, 2), "exception 02");
}

}  // namespace
}  // namespace kx
