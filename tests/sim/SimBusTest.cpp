// Identification, reads, writes, exceptions, broadcast and framing of the
// simulated bus, checked against frames built by the codec.
#include "SimTestClient.h"

#include "codec/KxConstants.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// One unit of each family at addresses 1 to 4, all on the same line settings, so one client
// reaches them all. The client holds a reference to the bus, which is why bus is declared first.
// Wire time is off, so replies carry no simulated transmission delay.
struct DemoBus : ::testing::Test {
    SimBus bus;
    SimTestClient m {bus, Line("9600-7E1-ASCII")};
    void SetUp() override
    {
        bus.setWireTime(false);
        bus.addController(Unit(1, SimFamily::KXA));
        bus.addController(Unit(2, SimFamily::KXB));
        bus.addController(Unit(3, SimFamily::KXC));
        bus.addController(Unit(4, SimFamily::KX3));
    }
};

TEST_F(DemoBus, IdentificationGivesEachFamilyItsCode)
{
    // Indexed by address minus one, in the order SetUp adds the families: KXA 0, KXB 1, KXC 2, KX3
    // 6.
    const int codes[4] = {0, 1, 2, 6};
    for (int a = 1; a <= 4; ++a) {
        // readWords can decode function 0x67 because its reply has the shape of a register read:
        // address, function, byte count, then words. The words are a constant 2, the family code
        // and the firmware version.
        const auto w = m.readWords(a, 0x0012, 3, 0x67);
        ASSERT_TRUE(w) << a;
        EXPECT_EQ((*w)[0], 2);
        EXPECT_EQ((*w)[1], codes[a - 1]);
        EXPECT_EQ((*w)[2], bus.find(a)->firmwareVersion());
    }
}

TEST(SimBusIdent, LegacyKxaAnswersWithTheExceptionForm)
{
    SimBus bus;
    auto cfg = Unit(1, SimFamily::KXA);
    cfg.legacyIdentify = true;
    bus.addController(cfg);
    SimTestClient m {bus, Line("9600-7E1-ASCII")};
    const auto r = m.send(SimTestClient::Body(1, 0x67, 0x0012, 3));
    ASSERT_TRUE(r);
    // An exception sets the top bit of the function, so 0x67 comes back as 0xE7, followed by code
    // 01.
    EXPECT_EQ(*r, QByteArray::fromHex("01E701"));
}

TEST_F(DemoBus, AsciiReadHasTheLengthTheProgramExpects)
{
    // 17-character request from the program's own example, 19-character reply.
    const auto replies = bus.receive(":010347000002B3\r\n", ObservedLine::Exact(m.line), 1000);
    ASSERT_EQ(replies.size(), 1);
    // Each word takes 4 hex digits. The other 11 characters are the colon, two digits each for
    // address, function, byte count and LRC, and the closing CR LF.
    EXPECT_EQ(replies[0].bytes.size(), 4 * 2 + 11);
    const QByteArray body = SimTestClient::Decode(replies[0].bytes, false);
    // Three header bytes and two words of two bytes each; Decode has already removed the LRC.
    ASSERT_EQ(body.size(), 7);
    EXPECT_EQ(body.left(3), QByteArray::fromHex("010304"));
}

TEST_F(DemoBus, ReadAndWriteFollowEachLayout)
{
    // KXA keeps range high at 0x4706 and alarm 1 high at 0x4702; the common
    // layout has range high at 0x4704 and output 1 % at 0x4702.
    EXPECT_EQ(m.readWord(1, 0x4706), 4000);
    EXPECT_EQ(m.write(1, 0x4701, 1234), 0);
    EXPECT_EQ(m.readWord(1, 0x4701), 1234);
    EXPECT_EQ(m.write(1, 0x4702, 77), 0);
    EXPECT_EQ(m.readWord(1, 0x4702), 77);

    // Values travel as 16-bit two's complement in tenths: 0xFC18 is -1000 and 0xFFC9 is -55. The
    // range low is written first, so the range reaches from -1000 to 4000 when the negative SV
    // arrives.
    for (int a : {2, 4}) {
        EXPECT_EQ(m.readWord(a, 0x4704), 4000) << a;
        EXPECT_EQ(m.write(a, 0x4705, 0xFC18), 0) << a;  // range low -100.0
        EXPECT_EQ(m.write(a, 0x4701, 0xFFC9), 0) << a;  // -5.5 as two's complement
        EXPECT_EQ(m.readWord(a, 0x4701), 0xFFC9) << a;
    }
    // The poll groups of each family read without a gap.
    EXPECT_TRUE(m.readWords(1, 0x4718, 8));
    EXPECT_TRUE(m.readWords(1, 0x4728, 4));
    EXPECT_TRUE(m.readWords(2, 0x4720, 8));
    EXPECT_TRUE(m.readWords(4, 0x1182, 8));
    EXPECT_TRUE(m.readWords(4, 0x1128, 8));
    EXPECT_TRUE(m.readWords(4, 0x4762, 6));
}

TEST_F(DemoBus, ExceptionsCarryTheRightCode)
{
    struct Case { const char* what; QByteArray body; int code; };
    // The expected codes are 1 for an unserved function, 2 for a missing register, 3 for an
    // unacceptable value and 4 for a register that refuses the access. 4001 is one step above the
    // range high of 4000, and the block read from 0x4736 covers 0x4736 to 0x473D.
    const Case cases[] = {
        {"KXA lacks the common calibration block", SimTestClient::Body(1, 0x03, 0x4737, 1), 2},
        {"KXB lacks the KX3 block", SimTestClient::Body(2, 0x03, 0x1100, 1), 2},
        {"block read running into a missing register", SimTestClient::Body(2, 0x03, 0x4736, 8), 2},
        {"SV above range high", SimTestClient::Body(2, 0x06, 0x4701, 4001), 3},
        {"input type beyond the list", SimTestClient::Body(2, 0x06, 0x4718, 40), 3},
        {"read of zero words", SimTestClient::Body(2, 0x03, 0x4700, 0), 3},
        {"function not served", SimTestClient::Body(2, 0x04, 0x4700, 1), 1},
        {"read-only register", SimTestClient::Body(2, 0x06, 0x4700, 1), 4},
        {"calibration without the unlock", SimTestClient::Body(2, 0x06, 0x4732, 5), 4},
        {"KXA dump without the unlock", SimTestClient::Body(1, 0x03, 0x472F, 1), 4},
        {"identification of another register", SimTestClient::Body(2, 0x67, 0x0013, 3), 2},
    };
    for (const Case& c : cases) {
        const auto r = m.send(c.body);
        ASSERT_TRUE(r) << c.what;
        // The reply repeats the requested function with bit 7 set, for example 0x83 for 0x03.
        EXPECT_EQ(uint8_t((*r)[1]), uint8_t(c.body[1]) | 0x80) << c.what;
        EXPECT_EQ(uint8_t((*r)[2]), c.code) << c.what;
    }
    // A frame that is too short for its function.
    QByteArray shortBody = SimTestClient::Body(2, 0x06, 0x4701, 0).left(5);
    // The client frames the five bytes with a valid checksum, so the length alone is at fault and
    // the answer is code 0x0C rather than a checksum error.
    auto r = m.send(shortBody);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, QByteArray::fromHex("02860C"));
}

// The accepted unlock word is used up by the write of 5. The write of 6 then gets code 4, and
// reading back 5 shows that the refused write changed nothing.
TEST_F(DemoBus, UnlockOpensExactlyOneProtectedWrite)
{
    EXPECT_EQ(m.write(2, 0x472A, 0x1111), 3);  // not the unlock word
    EXPECT_EQ(m.write(2, 0x472A, UnlockWord), 0);
    EXPECT_EQ(m.write(2, 0x4732, 5), 0);
    EXPECT_EQ(m.write(2, 0x4732, 6), 4);
    EXPECT_EQ(m.readWord(2, 0x4732), 5);
}

TEST_F(DemoBus, CommunicationWriteOffRefusesAllButItself)
{
    EXPECT_EQ(m.write(2, 0x4726, 0), 0);
    EXPECT_EQ(m.write(2, 0x4701, 500), 4);
    // Reads are still served while writing is off, and bit 0 of 0x4717 shows the state. value()
    // throws if no reply came, which also fails the test.
    EXPECT_EQ(m.readWord(2, 0x4717).value() & 1, 0);
    EXPECT_EQ(m.write(2, 0x4726, 1), 0);
    EXPECT_EQ(m.write(2, 0x4701, 500), 0);
}

// Address 0 reaches every unit, so nobody may answer; write() reports that silence as -1 and the
// effect has to be read back unit by unit. A broadcast read has no effect to look for and simply
// gets no reply.
TEST_F(DemoBus, BroadcastWriteIsAppliedWithoutReply)
{
    EXPECT_EQ(m.write(0, 0x4701, 555), -1);
    EXPECT_EQ(m.readWord(2, 0x4701), 555);
    EXPECT_EQ(m.readWord(4, 0x4701), 555);
    EXPECT_FALSE(m.send(SimTestClient::Body(0, 0x03, 0x4700, 1)));
}

TEST_F(DemoBus, BadLrcIsAnIllegalFrameAndOtherAddressesStaySilent)
{
    // The bytes 01 03 47 00 00 02 add up to 0x4D, so the right LRC is 0xB3. B4 is one off and
    // brings code 0x0B.
    auto r = m.sendRaw(":010347000002B4\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, QByteArray::fromHex("01830B"));
    // Z is no hex digit, which is told apart from a wrong checksum by code 14.
    r = m.sendRaw(":01034700000ZB3\r\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(uint8_t((*r)[2]), 14);
    EXPECT_FALSE(m.send(SimTestClient::Body(9, 0x03, 0x4700, 1)));
}

TEST(SimBusLine, RtuFramingAndLineSettingsDecideWhoAnswers)
{
    SimBus bus;
    bus.addController(Unit(1, SimFamily::KXB, "38400-8N1-RTU"));
    bus.addController(Unit(2, SimFamily::KXB, "9600-7E1-ASCII"));
    SimTestClient rtu {bus, Line("38400-8N1-RTU")};
    EXPECT_TRUE(rtu.readWord(1, 0x4700));
    EXPECT_FALSE(rtu.readWord(2, 0x4700));  // other settings, other framing

    // A corrupted CRC is silence; noise before a good frame is skipped.
    QByteArray frame = BuildRtuFrame(SimTestClient::Body(1, 0x03, 0x4701, 1));
    QByteArray bad = frame;
    // Byte 7 is the last of the eight, the high byte of the CRC. Unlike the wrong LRC in ASCII,
    // this gets no exception reply.
    bad[7] = char(bad[7] ^ 1);
    EXPECT_FALSE(rtu.sendRaw(bad));
    EXPECT_TRUE(rtu.sendRaw(QByteArray::fromHex("FF00") + frame));

    // Differs from the settings of unit 2 in parity alone.
    SimTestClient odd {bus, Line("9600-7O1-ASCII")};
    EXPECT_FALSE(odd.readWord(2, 0x4700));
    // What a pseudo-terminal shows: no data bits, only "odd or not".
    ObservedLine pty;
    pty.baud = 9600;
    pty.stopBits = 1;
    pty.parity = 0;
    // With parityKnown false, a parity of 0 says no more than "not odd", so the even-parity unit
    // still answers. A parity of 2 does say odd and rules it out.
    pty.parityKnown = pty.dataBitsKnown = false;
    EXPECT_EQ(bus.receive(BuildAsciiFrame(SimTestClient::Body(2, 3, 0x4700, 1)), pty, 5000).size(), 1);
    pty.parity = 2;
    EXPECT_EQ(bus.receive(BuildAsciiFrame(SimTestClient::Body(2, 3, 0x4700, 1)), pty, 5000).size(), 0);
}

TEST(SimBusLine, WireTimeIsRequestPlusTurnaroundPlusReply)
{
    SimBus bus;
    bus.addController(Unit(1, SimFamily::KXB));
    bus.setTurnaroundMs(3);
    const auto r = bus.receive(":010347000002B3\r\n", ObservedLine::Exact(Line("9600-7E1-ASCII")), 1000);
    ASSERT_EQ(r.size(), 1);
    // (17 + 19) characters x 10 bits at 9600 bit/s = 37.5 ms; the exact
    // figure keeps the half millisecond that whole milliseconds round away.
    EXPECT_EQ(r[0].delayMs, 41);
    // 37,500 us on the wire plus 3,000 us of turnaround; in whole milliseconds the 40.5 becomes
    // 41.
    EXPECT_EQ(r[0].delayUs, 40'500);
    // Turning wire time off drops the turnaround as well: it is still set to 3 ms, yet the delay
    // is 0.
    bus.setWireTime(false);
    EXPECT_EQ(bus.receive(":010347000002B3\r\n", ObservedLine::Exact(Line("9600-7E1-ASCII")), 2000)[0].delayMs, 0);
}

TEST(SimBusLine, TrafficLogMasksSecurityKeys)
{
    // Whole frames, as they are logged: the checksum would give the key
    // away from the rest of the frame, so it goes too.
    const QByteArray ascii = BuildAsciiFrame(SimTestClient::Body(3, 0x06, 0x106B, 0x1234));
    const QByteArray maskedAscii = SimBus::MaskSecrets(ascii, false);
    EXPECT_FALSE(maskedAscii.contains("1234"));
    EXPECT_EQ(maskedAscii.mid(9), QByteArray("******\r\n"));
    const QByteArray rtu = BuildRtuFrame(SimTestClient::Body(3, 0x06, 0x106C, 0x5678));
    EXPECT_EQ(SimBus::MaskSecrets(rtu, true).mid(4), QByteArray(4, '\0'));
    const QByteArray plain = SimTestClient::Body(3, 0x06, 0x4701, 0x5678);
    EXPECT_EQ(SimBus::MaskSecrets(plain, true), plain);
}

}  // namespace
