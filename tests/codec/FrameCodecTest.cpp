/*
 * Feeds fixed inputs to the codec's free functions and compares each result with a literal, so no
 * port or clock is involved. The checksum tests go from the bare sum to the whole frame, whose
 * builders append those same values. The number tests pin the edges: width, sign, blank text,
 * stray characters and values too large. No test leaves state behind for another.
 */
#include "codec/FrameCodec.h"

#include <gtest/gtest.h>

using namespace kx;

TEST(FrameCodec, LrcOfTheDetectionProbe)
{
    // The length 13 counts the colon and 12 hex digits. The bytes 01+03+47+01+00+01 add up to 4DH,
    // and 100H - 4DH gives the LRC B3H.
    const QString probe = QStringLiteral(":010347010001");
    EXPECT_EQ(AsciiLrc(probe, 13), 0xB3);
    EXPECT_EQ(AsciiLrc(QStringLiteral(":01"), 2), 0);  // len <= 2
    EXPECT_EQ(QString::fromLatin1(BuildAsciiFrame(QByteArray::fromHex("010347010001"))),
              QStringLiteral(":010347010001B3\r\n"));
}

// Vectors from published Modbus RTU examples, not computed by this code.
TEST(FrameCodec, Crc16KnownVectors)
{
    struct { const char* hex; uint16_t crc; } cases[] = {
        {"010347010001", 0x7EC1},
        {"010347000002", 0xBFD0},
        {"01030000000A", 0xCDC5},  // station 1 read 10 at 0
        {"110300" "6B0003", 0x8776},  // station 17 read 3 at 0x006B
        {"", 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc16(QByteArray::fromHex(c.hex)), c.crc) << c.hex;
    }
    // The CRC goes out low byte first: 0x7EC1 ends the frame as C1 7E.
    EXPECT_EQ(BuildRtuFrame(QByteArray::fromHex("010347010001")).toHex().toUpper(),
              QByteArray("010347010001C17E"));
}

TEST(FrameCodec, HexConversions)
{
    EXPECT_EQ(ByteToHex(0x3C), "3C");
    EXPECT_EQ(ByteToHex(256), "00");
    EXPECT_EQ(ByteToHex(-1), "FF");
    EXPECT_EQ(HexPairToByte(u'B', u'3'), 0xB3);
    EXPECT_EQ(HexPairToByte(u'0', u'9'), 9);

    // The first character only holds a place and is skipped: (13 - 1) / 2 = 6 bytes, decoded into
    // the same buffer.
    QByteArray buf(" 010347000002");
    HexFrameToBytes(buf, (int(buf.size()) - 1) / 2);
    EXPECT_EQ(buf.left(6), QByteArray::fromHex("010347000002"));
    EXPECT_EQ(HexFrameToBytes(QStringLiteral(" 0103")), QByteArray::fromHex("0103"));
    EXPECT_EQ(BytesToHex(QByteArray::fromHex("00ff7a")), "00FF7A");
}

TEST(FrameCodec, FormatNumbers)
{
    EXPECT_EQ(FormatFixedDecimal(3, 2), "03");
    EXPECT_EQ(FormatFixedDecimal(1234, 4), "1234");
    EXPECT_EQ(FormatFixedDecimal(5, 0), "");
    // Outside what callers pass: defined results, no overflow.
    EXPECT_EQ(FormatFixedDecimal(5, 20), "00000000000000000005");
    EXPECT_EQ(FormatFixedDecimal(2147483647, 12), "002147483647");
    // A width too small keeps the low digits and drops the high ones.
    EXPECT_EQ(FormatFixedDecimal(123, 2), "23");
    EXPECT_EQ(FormatFixedDecimal(-5, 2), "00");
    EXPECT_EQ(FormatSigned16(0x7FFF0000), " 0");
    EXPECT_EQ(FormatSigned16(0x1FFFF), "-1");

    // From 32768 up the value is taken less 65536: 0xFF9C is 65436, so -100. Others get a space
    // where the minus would stand.
    struct { int v; const char* text; } signedCases[] = {
        {0, " 0"}, {0x0064, " 100"}, {32767, " 32767"}, {32768, "-32768"}, {0xFF9C, "-100"}, {65535, "-1"},
    };
    for (const auto& c : signedCases)
        EXPECT_EQ(FormatSigned16(c.v), QString::fromLatin1(c.text)) << c.v;
}

TEST(FrameCodec, ParseFixedPointTable)
{
    // Surplus decimals are cut, not rounded (12.34 at one decimal is 123), and absent ones count
    // as zeros (1.5 at three is 1500).
    struct { const char* text; int decimals; int expected; } cases[] = {
        {"12.5", 1, 125},   {"12", 1, 120},     {"  -3.25", 1, -32}, {".5", 1, 5},
        {"12a", 1, InvalidNumber}, {"12.5", 0, 12}, {".x", 2, InvalidNumber},
        {"-32761", 0, -32761}, {"12.34", 1, 123}, {"1.5", 3, 1500}, {"1.5a", 3, InvalidNumber},
        {"", 1, 0}, {"   ", 2, 0}, {"1 2", 0, InvalidNumber}, {"-", 1, 0}, {"7.", 2, 700},
        {"99999999999999", 0, 0x7FFFFFFF},  // saturates instead of wrapping
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFixedPoint(QString::fromLatin1(c.text), c.decimals), c.expected)
            << '"' << c.text << "\" with " << c.decimals;
}

TEST(FrameCodec, PadHexFieldAndFractionZeroPad)
{
    struct { const char* text; int width; const char* expected; } pads[] = {
        {"1", 4, "0001"}, {"1G", 2, ""}, {"a1", 2, ""}, {"", 2, "00"},
        {"4700", 4, "4700"}, {"12345", 4, "12345"}, {"1234Z", 4, "1234Z"},
    };
    for (const auto& c : pads)
        EXPECT_EQ(PadHexField(QString::fromLatin1(c.text), c.width), QString::fromLatin1(c.expected)) << c.text;

    // Spaces ahead of the point yield zeros too, a minus sign does not, and without a point the
    // result is empty.
    struct { const char* text; const char* expected; } zeros[] = {
        {"12.5", "00"}, {"12", ""}, {"-3.", "0"}, {"  1.25", "000"}, {"", ""},
    };
    for (const auto& c : zeros)
        EXPECT_EQ(FractionZeroPad(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
}
