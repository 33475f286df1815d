// The traffic decoder: what each frame kind means, its checksum verdict,
// and how received chunks are cut into frames and unframed pieces.
#include "codec/FrameCodec.h"
#include "codec/FrameDecoder.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace kx;

// fromHex skips characters that are not hex digits, so the blanks in the literals change nothing:
// "07034700000 2D0D9" still gives the eight bytes 07 03 47 00 00 02 D0 D9.
QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// Makes a record on the main link at a fixed time. The model keeps its default, so the decoder
// gets no family from the sender unless a test sets one afterwards.
FrameRecord Rec(FrameDirection dir, const QByteArray& bytes, const QString& error = {})
{
    FrameRecord r;
    // 12 hours are 720 minutes, then 43201 seconds with the one added, and 43201250 ms in the end.
    // The trace and CSV tests expect this time as text.
    r.atMs = ((12 * 60 + 0) * 60 + 1) * 1000 + 250;  // 12:00:01.250
    r.link = TrafficLink::Main;
    r.direction = dir;
    r.bytes = bytes;
    r.error = error;
    return r;
}

// The direction is part of the meaning: the same function 06 body reads as "write" when sent and
// as "echo write" when received.
constexpr auto Out = FrameDirection::ToControllers;
constexpr auto In = FrameDirection::FromControllers;

TEST(FrameDecoder, EachFrameKindReadsAsWhatItDoes)
{
    struct Case {
        FrameDirection dir;
        QByteArray bytes;
        FrameKind kind;
        // A station of -1 means the case does not compare it, as for the boot loader frames. The
        // function keeps the exception bit, so a refused function 03 is expected as 0x83; for a
        // boot loader frame it is the command byte.
        int station, function;
        FrameCheck check;
        FrameSeverity severity;
        const char* meaning;
    };
    // Two checksums worked through: in the first ASCII request 09+03+47+00+00+02 is 55H, and its
    // two's complement AB is the LRC. The boot loader's write record adds up to 282H, of which the
    // low byte 82 is sent. In the identification reply the second word, 0002, gives KXC and the
    // bytes 01 50 give V1.50.
    const Case cases[] = {
        // Requests as the program sends them (vectors checked by hand and by kxsim).
        {Out, Hex("07034700000 2D0D9"), FrameKind::Rtu, 7, 3, FrameCheck::Right, FrameSeverity::Normal,
         "read 4700H ×2"},
        {Out, QByteArray(":090347000002AB\r\n"), FrameKind::Ascii, 9, 3, FrameCheck::Right, FrameSeverity::Normal,
         "read 4700H ×2"},
        {Out, QByteArray(":0106470101F4BC\r\n"), FrameKind::Ascii, 1, 6, FrameCheck::Right, FrameSeverity::Normal,
         "write 4701H = 0x01F4 (500)"},
        {Out, BuildRtuFrame(Hex("0067001200 03")), FrameKind::Rtu, 0, 0x67, FrameCheck::Right,
         FrameSeverity::Normal, "broadcast identify 0012H ×3"},
        {Out, BuildRtuFrame(Hex("0510470000020400 0100 02")), FrameKind::Rtu, 5, 0x10, FrameCheck::Right,
         FrameSeverity::Normal, "write 4700H ×2: 0001 0002"},
        // Replies.
        {In, BuildRtuFrame(Hex("0103040 0DE0258")), FrameKind::Rtu, 1, 3, FrameCheck::Right, FrameSeverity::Normal,
         "reply 2 words: 00DE 0258"},
        {In, BuildRtuFrame(Hex("018302")), FrameKind::Rtu, 1, 0x83, FrameCheck::Right, FrameSeverity::Exception,
         "exception 02 illegal address to function 03"},
        {In, BuildRtuFrame(Hex("0367060002000201 50")), FrameKind::Rtu, 3, 0x67, FrameCheck::Right,
         FrameSeverity::Normal, "identification: KXC V1.50"},
        {In, BuildRtuFrame(Hex("0106470101F4")), FrameKind::Rtu, 1, 6, FrameCheck::Right, FrameSeverity::Normal,
         "echo write 4701H = 0x01F4 (500)"},
        // A CRC that does not fit is a failure, whatever the bytes say.
        {In, Hex("0103040 0DE025800 00"), FrameKind::Rtu, 1, 3, FrameCheck::Wrong, FrameSeverity::Failure,
         "reply 2 words: 00DE 0258"},
        {In, QByteArray(":010304000A0014FF\r\n"), FrameKind::Ascii, 1, 3, FrameCheck::Wrong, FrameSeverity::Failure,
         "reply 2 words: 000A 0014"},
        // Boot loader: 01, command, L, L bytes, 8-bit sum.
        {Out, Hex("01050006"), FrameKind::BootLoader, -1, 5, FrameCheck::Right, FrameSeverity::Normal,
         "boot loader: read option bytes"},
        {Out, Hex("01030101 06"), FrameKind::BootLoader, -1, 3, FrameCheck::Right, FrameSeverity::Normal,
         "boot loader: erase, 01"},
        {Out, Hex("0101060312 34AABBCC" "82"), FrameKind::BootLoader, -1, 1, FrameCheck::Right,
         FrameSeverity::Normal, "boot loader: write record 1234H, 3 data bytes"},
        {In, Hex("0105025AA5 07"), FrameKind::BootLoader, -1, 5, FrameCheck::Right, FrameSeverity::Normal,
         "boot loader: option bytes: 5A A5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meaning);
        // A decoder remembers the family a station identified itself as, so each case gets a new
        // one and no row can depend on the rows before it.
        FrameDecoder decoder;
        const DecodedFrame d = decoder.decode(Rec(c.dir, c.bytes));
        EXPECT_EQ(d.kind, c.kind);
        if (c.station >= 0)
            EXPECT_EQ(d.station, c.station);
        EXPECT_EQ(d.function, c.function);
        EXPECT_EQ(d.check, c.check);
        EXPECT_EQ(d.severity, c.severity);
        EXPECT_EQ(d.meaning, QString::fromUtf8(c.meaning));
    }
}

// One decoder lives through the whole test and the order of the calls matters: the same write is
// decoded before and after the identification reply, and only the second time does it get a name.
TEST(FrameDecoder, NamesRegistersByTheFamilyItLearnedFromIdentification)
{
    // The namer knows 0x470C as a one-decimal "Pb" on a KXB only.
    FrameDecoder decoder([](Family model, int reg) {
        if (reg == 0x470C && model == Family::KXB)
            return RegisterInfo{QStringLiteral("Pb"), 1};
        return RegisterInfo{};
    });
    const FrameRecord write = Rec(Out, BuildRtuFrame(Hex("0206470C01F4")));
    EXPECT_EQ(decoder.decode(write).meaning, QStringLiteral("write 470CH = 0x01F4 (500)"));

    // This call is needed for its effect as well as its text: it ties station 2 on the main link
    // to KXB. After it 0x01F4, decimal 500, is shown with one decimal as 50.0.
    EXPECT_EQ(decoder.decode(Rec(In, BuildRtuFrame(Hex("0267060002000101 20")))).meaning,
              QStringLiteral("identification: KXB V1.20"));
    EXPECT_EQ(decoder.decode(write).meaning, QStringLiteral("write 470CH (Pb) = 0x01F4 (50.0)"));
    // Another line's station 2 is another controller.
    FrameRecord second = write;
    second.link = TrafficLink::Second;
    EXPECT_EQ(decoder.decode(second).meaning, QStringLiteral("write 470CH = 0x01F4 (500)"));

    // The family the sender named wins over what the station showed, and
    // is all a broadcast has.
    struct Case {
        const char* body;
        // The letter the sender names, turned into a Family below. 0 gives Family::None, which
        // leaves the decoder with what it has learned; station 0 has not identified itself here,
        // so that broadcast stays without a name.
        int model;
        const char* meaning;
    } cases[] = {
        {"0206470C01F4", 'A', "write 470CH = 0x01F4 (500)"},
        {"0006470C01F4", 0, "broadcast write 470CH = 0x01F4 (500)"},
        {"0006470C01F4", 'A', "broadcast write 470CH = 0x01F4 (500)"},
        {"0006470C01F4", 'B', "broadcast write 470CH (Pb) = 0x01F4 (50.0)"},
    };
    for (const Case& c : cases) {
        FrameRecord r = Rec(Out, BuildRtuFrame(Hex(c.body)));
        r.model = FamilyFromLetter(c.model);
        EXPECT_EQ(decoder.decode(r).meaning, QString::fromLatin1(c.meaning)) << c.body << ' ' << c.model;
    }
}

TEST(FrameDecoder, SplitKeepsEveryByteInExactlyOneRow)
{
    const QByteArray reply = BuildRtuFrame(Hex("01030400DE0258"));
    struct Case {
        const char* name;
        QByteArray chunk;
        QStringList reasons;  // per row, empty for a frame
    };
    // A read reply announces its own length: byte count 04 plus five is nine bytes, just what the
    // last chunk has, so it counts as a frame in spite of its CRC. The explicit length 40 covers
    // two ASCII frames of 19 bytes and the stray 13 00; without it the text would end at the zero
    // byte.
    const Case cases[] = {
        {"whole RTU reply", reply, {QString()}},
        {"garbage around an RTU reply", Hex("FF00") + reply + Hex("13"),
         {QStringLiteral("bytes before a frame"), QString(), QStringLiteral("bytes after the frame")}},
        {"two replies in one chunk", reply + reply, {QString(), QString()}},
        {"noise, an ASCII reply and a cut one", QByteArray("\x11\x13:010304000A0014DE\r\n:0103", 27),
         {QStringLiteral("bytes before a frame"), QString(), QStringLiteral("cut frame (no CR LF)")}},
        {"an ASCII frame cut by the next", QByteArray(":0103:010304000A0014DE\r\n"),
         {QStringLiteral("cut frame (a new frame begins before its CR LF)"), QString()}},
        {"a reply sent twice and two stray bytes", QByteArray(":010304000A0014DE\r\n:010304000A0014DE\r\n\x13\x00", 40),
         {QString(), QString(), QStringLiteral("bytes after the frame")}},
        {"two bytes", Hex("0103"), {QStringLiteral("too short for a frame")}},
        {"bytes at another baud", Hex("F0F0E0F0F0E0F0"),
         {QStringLiteral("no frame with a right checksum (another baud or framing?)")}},
        // A reply of the length its header announces is a frame with a wrong CRC.
        {"reply with a broken CRC", Hex("01030400DE02580000"), {QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<FrameRecord> rows = FrameDecoder::SplitReceived(Rec(In, c.chunk, QStringLiteral("oops")));
        QByteArray joined;
        QStringList reasons;
        for (const FrameRecord& r : rows) {
            joined += r.bytes;
            reasons << r.unframedReason;
        }
        // Joining the rows must give back the chunk, which rules out lost, repeated and reordered
        // bytes at once.
        EXPECT_EQ(joined, c.chunk);
        EXPECT_EQ(reasons, c.reasons);
        // The link's verdict goes on the (last) frame, once.
        int errors = 0;
        for (const FrameRecord& r : rows)
            errors += !r.error.isEmpty();
        // Chunks without a frame are held to this too: the error must not vanish when there is
        // just an unframed row to carry it.
        EXPECT_EQ(errors, 1);
    }
}

TEST(FrameDecoder, TraceAndCsvLines)
{
    FrameDecoder decoder;
    const FrameRecord sent = Rec(Out, QByteArray(":090347000002AB\r\n"));
    EXPECT_EQ(FrameDecoder::TraceLine(sent, decoder.decode(sent)),
              QStringLiteral("12:00:01.250 main ->   9 3A 30 39 30 33 34 37 30 30 30 30 30 32 41 42 0D 0A"
                             "  \":090347000002AB\" | read 4700H ×2 | LRC ok"));
    // An empty record with an error is how a missing answer is logged: the station shows as "?",
    // and the error follows the "!!".
    const FrameRecord silent = Rec(In, {}, QStringLiteral("Received Data Timeout !"));
    EXPECT_EQ(FrameDecoder::TraceLine(silent, decoder.decode(silent)),
              QStringLiteral("12:00:01.250 main <-   ? | no reply  !! Received Data Timeout !"));
    FrameRecord garbage = Rec(In, Hex("FF13"));
    // With a reason set, the line gives that reason in place of a meaning and shows no checksum
    // verdict.
    garbage.unframedReason = QStringLiteral("bytes before a frame");
    EXPECT_EQ(FrameDecoder::TraceLine(garbage, decoder.decode(garbage)),
              QStringLiteral("12:00:01.250 main <-   ? FF 13 | unframed bytes: bytes before a frame"));

    const FrameRecord exception = Rec(In, BuildRtuFrame(Hex("018302")), QStringLiteral("illegal address  !!!"));
    const QString csv = FrameDecoder::CsvLine(exception, decoder.decode(exception), 42);
    // Counting commas compares the number of columns only as long as no field holds a comma
    // itself, which is true of this record's texts.
    EXPECT_EQ(csv.split(u',').size(), FrameDecoder::CsvHeader().split(u',').size());
    EXPECT_TRUE(csv.startsWith(QStringLiteral("12:00:01.250,42,main,received,1,83,"
                                              "exception 02 illegal address to function 03,CRC ok,"
                                              "illegal address  !!!,01 83 02")))
        << csv.toStdString();
    // A time past midnight of the first day still reads as a time of day.
    EXPECT_EQ(FrameDecoder::TimeText(24LL * 3600 * 1000 + 61001), QStringLiteral("00:01:01.001"));
}

}  // namespace
