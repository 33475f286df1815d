#include "codec/MbapFrame.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
QByteArray H(const char* hex) { return QByteArray::fromHex(hex); }
}  // namespace

TEST(MbapFrame, HeaderCarriesTransactionLengthAndUnit)
{
    // Read holding registers 0x006B x3 of unit 0x11, transaction 0x0001: the
    // example every Modbus TCP text gives.
    MbapFrame f;
    f.transaction = 1;
    f.unit = 0x11;
    f.pdu = H("03006b0003");
    EXPECT_EQ(f.toBytes().toHex(), QByteArray("000100000006110300") + "6b0003");
    f.transaction = 0xABCD;
    f.pdu = ExceptionPdu(0x03, 0x0B);
    EXPECT_EQ(f.toBytes().toHex(), "abcd00000003118" "30b");
}

TEST(MbapFrame, AssemblerTakesFramesFromAStreamCutAnywhere)
{
    const QByteArray two = H("00010000000611030000000a") + H("0002000000030106" "01");
    // Every cut of the stream into two pieces gives the same two frames.
    for (int cut = 0; cut <= two.size(); ++cut) {
        MbapAssembler a;
        std::vector<MbapFrame> got;
        for (const QByteArray& piece : {two.left(cut), two.mid(cut)}) {
            a.feed(piece);
            for (auto s = a.next(); s.status == MbapAssembler::Step::Complete; s = a.next())
                got.push_back(s.frame);
        }
        ASSERT_EQ(got.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(got[0].transaction, 1);
        EXPECT_EQ(got[0].unit, 0x11);
        EXPECT_EQ(got[0].pdu.toHex(), "030000000a");
        EXPECT_EQ(got[1].transaction, 2);
        EXPECT_EQ(got[1].function(), 0x06);
        EXPECT_EQ(got[1].pdu.toHex(), "0601");
        EXPECT_EQ(a.buffered(), 0);
    }
}

TEST(MbapFrame, BadHeadersAreJudgedOnTheirSevenBytes)
{
    struct Case {
        const char* hex;
        MbapAssembler::Step::Status status;
        const char* why;
    };
    const Case cases[] = {
        {"000100000000", MbapAssembler::Step::NeedMore, ""},    // six bytes: not judged yet
        {"00010000000011", MbapAssembler::Step::Bad, "length 0"},
        {"00010000000111", MbapAssembler::Step::Bad, "length 1"},
        {"000100000100110300", MbapAssembler::Step::Bad, "length 256"},
        {"00010000ffff11", MbapAssembler::Step::Bad, "length 65535"},
        {"00010001000611", MbapAssembler::Step::Bad, "protocol id 1"},
        {"0001000000fe11", MbapAssembler::Step::NeedMore, ""},  // 254: the most there is, body awaited
        {"0001000000021103", MbapAssembler::Step::Complete, ""},
    };
    for (const Case& c : cases) {
        MbapAssembler a;
        a.feed(H(c.hex));
        const auto s = a.next();
        EXPECT_EQ(s.status, c.status) << c.hex;
        EXPECT_TRUE(s.why.contains(QLatin1String(c.why))) << c.hex << ": " << qPrintable(s.why);
    }
}

TEST(MbapFrame, SerialFramesTakenApartAndMadeAgain)
{
    struct Case {
        QByteArray frame;
        Framing framing;
        int address;
        const char* pdu;
    };
    // CRC and LRC values worked out by hand from the Modbus serial rules,
    // not by this program's codec.
    const Case cases[] = {
        {H("010300000001840a"), Framing::Rtu, 1, "0300000001"},
        {H("1103006b00037687"), Framing::Rtu, 0x11, "03006b0003"},
        {":010300000001FB\r\n", Framing::Ascii, 1, "0300000001"},
        {":1103006B00037E\r\n", Framing::Ascii, 0x11, "03006b0003"},
    };
    for (const Case& c : cases) {
        Framing framing{};
        int address = -1;
        QByteArray pdu;
        QString why;
        ASSERT_TRUE(SerialFrameToPdu(c.frame, &framing, &address, &pdu, &why)) << qPrintable(why);
        EXPECT_EQ(framing, c.framing);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(pdu.toHex(), c.pdu);
        EXPECT_EQ(PduToSerialFrame(c.framing, c.address, pdu), c.frame);
    }
}

TEST(MbapFrame, DamagedSerialFramesAreRefused)
{
    const QByteArray bad[] = {
        H("010300000001840b"),   // CRC off by one
        H("0103"),               // too short for a CRC
        ":010300000001FC\r\n",   // LRC off by one
        ":0103000000010\r\n",    // odd digits
        ":01030000000GFB\r\n",   // no hex digit
    };
    for (const QByteArray& frame : bad) {
        Framing framing{};
        int address = -1;
        QByteArray pdu;
        QString why;
        EXPECT_FALSE(SerialFrameToPdu(frame, &framing, &address, &pdu, &why)) << frame.toHex().constData();
        EXPECT_FALSE(why.isEmpty());
    }
}
