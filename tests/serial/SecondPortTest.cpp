/*
 * Tests one serial port shared by two users, the recorder and the firmware side, with PortOwner in
 * the timing record as the lock. A user opens the link, sends a request and is then called back
 * once, either with a reply (result 0) or with a time-out (result 15). The fake port supplies
 * bytes and ticks by hand, so a test decides exactly which batch or tick ends an exchange. How an
 * end is recognised depends on the line mode, ASCII or RTU, and for firmware also on the phase.
 * Settings, timing and phase must be in place before the request is sent.
 */
#include "serial/SecondPort.h"
#include "serial/FakeSerialPort.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
// Stands in for either user and keeps what it sees at the moment of the callback. The result is
// read from the shared timing record and the reply through the accessor, so both must already be
// valid when SecondLinkReply is called.
struct CountingUser : SecondLinkUser {
    QStringList lost;
    void SecondLinkLost(const QString& text) override { lost << text; }
    QList<int> results;
    QList<QByteArray> replies;
    std::function<QByteArray()> reply;
    // Must be set, together with reply, before the first callback; the fixture constructor does
    // this for both users.
    LinkTiming* timing = nullptr;
    void SecondLinkReply() override
    {
        results << timing->SecondLinkResult;
        replies << reply();
    }
};

class SecondPortTest : public ::testing::Test {
protected:
    SecondPortTest()
    {
        useLine(false);
        recorder.timing = firmware.timing = &timing;
        recorder.reply = [this] { return link.recorderReply(); };
        firmware.reply = [this] { return link.firmwareReply(); };
        link.setRecorderUser(&recorder);
        link.setFirmwareUser(&firmware);
    }
    // Setting the word alone is not enough: the unpack call spreads it into the single settings.
    // Tests may switch mode in mid-run.
    void useLine(bool rtu)
    {
        settings.CommSettingsWord = rtu ? 951 : 804;  // COM3 9600, RTU 8N1 or ASCII 7E1
        settings.UnpackSettingsWord();
    }
    // The phase and the time-out are set before sending, because the send arms the trigger with
    // the ticks valid at that moment. It may be called again while the firmware side still owns
    // the port.
    void startFirmware(int phase, int ticks = 9)
    {
        timing.FirmwareChannelActive = true;
        ASSERT_TRUE(link.open(OwnerFirmware));
        link.FirmwarePhase = phase;
        timing.FirmwareTimeoutTicks = ticks;
        link.sendFirmwareRequest(QByteArray("\x01\x03", 2));
    }

    // The link is built from port, settings and timing, so these have to be declared before it.
    FakeSerialPort port;
    CommSettings settings;
    LinkTiming timing;
    SecondPort link {port, settings, timing};
    CountingUser recorder, firmware;
};
}  // namespace

TEST_F(SecondPortTest, AsciiRecorderReplyInThreeBatchesIsHandedOverOnce)
{
    ASSERT_TRUE(link.open(OwnerRecorder));
    EXPECT_EQ(timing.PortOwner, OwnerRecorder);
    EXPECT_EQ(port.portNumber(), 3);
    link.sendRecorderRequest(":010347000002B3\r\n");
    EXPECT_TRUE(link.RecorderWaiting);
    EXPECT_EQ(port.ticksLeft(link.RecorderTrigger), 15);
    port.inject(":0103");
    // Leaves 5 of the 15 ticks, so the full count seen after the next batch can only come from a
    // restart.
    port.advanceTicks(10);
    port.inject("0400C8");
    EXPECT_EQ(port.ticksLeft(link.RecorderTrigger), 15);  // restarted by each batch
    EXPECT_TRUE(recorder.results.isEmpty());
    // The line end completes the reply at once, without waiting for the trigger.
    port.inject("000030\r\n");
    ASSERT_EQ(recorder.results, QList<int>{0});
    EXPECT_EQ(recorder.replies[0], QByteArray(":01030400C8000030\r\n"));
    EXPECT_FALSE(link.RecorderWaiting);
    EXPECT_FALSE(port.triggerRunning(link.RecorderTrigger));
    // Far beyond the 15 ticks; a trigger left running would add a second result here.
    port.advanceTicks(100);
    EXPECT_EQ(recorder.results.size(), 1);
    EXPECT_TRUE(firmware.results.isEmpty());
}

TEST_F(SecondPortTest, RtuRecorderReplyCompletesAtItsAnnouncedLength)
{
    // The reply is injected in two batches cut at splitAt. Zero in ticksToEnd means the last byte
    // itself must complete it; otherwise that many ticks of silence are needed.
    struct Case { const char* name; QByteArray reply; int splitAt; int result; int ticksToEnd; };
    // A read reply carries its data count in the third byte: count 2 gives 3 + 2 + 2 = 7 bytes and
    // count 4 gives 9, with two check bytes at the end. A write echo has a fixed 8 bytes. The
    // splits fall before and after the count byte, so the length must also be worked out when the
    // count comes late.
    const Case cases[] = {
        {"read reply", QByteArray::fromHex("010302012C3808"), 3, 0, 0},
        {"read reply, longer", QByteArray::fromHex("010304012C0000FA33"), 2, 0, 0},
        {"write echo", QByteArray::fromHex("0106470000019A00"), 1, 0, 0},
        // An exception reply never reaches a known length; silence ends it.
        {"exception", QByteArray::fromHex("018302C0F1"), 4, 0, 2},
    };
    useLine(true);
    // Two ticks match the ticksToEnd of the exception case, so silence ends it exactly then.
    timing.RecorderTimeoutTicks = 2;
    ASSERT_TRUE(link.open(OwnerRecorder));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.results.clear();
        recorder.replies.clear();
        link.sendRecorderRequest(QByteArray::fromHex("0103470000025F5B"));
        port.inject(c.reply.left(c.splitAt));
        EXPECT_TRUE(recorder.results.isEmpty());
        port.inject(c.reply.mid(c.splitAt));
        if (c.ticksToEnd == 0) {
            ASSERT_EQ(recorder.results.size(), 1);
        } else {
            EXPECT_TRUE(recorder.results.isEmpty());
            port.advanceTicks(c.ticksToEnd);
            ASSERT_EQ(recorder.results.size(), 1);
        }
        // Also 0 for the exception reply: ended by silence, it still reaches the user as a reply,
        // not as a time-out.
        EXPECT_EQ(recorder.results[0], c.result);
        EXPECT_EQ(recorder.replies[0], c.reply);
        EXPECT_FALSE(link.RecorderWaiting);
    }
}

TEST_F(SecondPortTest, SilenceIsATimeOutUnlessAnRtuReplyHasBegun)
{
    for (bool rtu : {false, true}) {
        SCOPED_TRACE(rtu ? "RTU" : "ASCII");
        useLine(rtu);
        recorder.results.clear();
        ASSERT_TRUE(link.open(OwnerRecorder));
        link.sendRecorderRequest("x");
        port.advanceTicks(15);
        ASSERT_EQ(recorder.results, QList<int>{15});
        // A partial ASCII reply is no reply either.
        link.sendRecorderRequest("x");
        port.inject(":0103");
        port.advanceTicks(15);
        // The same four characters and the same silence give different results: ASCII still lacks
        // its line end, while RTU has no end mark and takes what came as the reply.
        EXPECT_EQ(recorder.results.last(), rtu ? 0 : 15);
        // Frees the lock, so the next round opens the port afresh in the other line mode.
        link.close();
        EXPECT_EQ(timing.PortOwner, OwnerNone);
    }
}

TEST_F(SecondPortTest, BytesWithoutAUserAndBeyondTheBufferAreDropped)
{
    ASSERT_TRUE(link.open(OwnerRecorder));
    port.inject(":01\r\n");  // nobody waits
    EXPECT_TRUE(recorder.results.isEmpty());
    // The bytes were read and thrown away, so they cannot end up in front of the next reply.
    EXPECT_EQ(port.bytesWaiting(), 0);

    link.sendRecorderRequest("x");
    // 152 bytes for a buffer of 100. The first 100 are kept, and the reply still completes
    // although its line end lies beyond them.
    port.inject(QByteArray(150, 'A') + "\r\n");
    ASSERT_EQ(recorder.results.size(), 1);
    EXPECT_EQ(link.RecorderRxCount, SecondPort::BufferSize);
    EXPECT_EQ(recorder.replies[0], QByteArray(100, 'A'));
}

TEST_F(SecondPortTest, FirmwareBeforePhaseThreeUsesTheModbusEnd)
{
    startFirmware(1);
    EXPECT_EQ(timing.PortOwner, OwnerFirmware);
    EXPECT_EQ(port.ticksLeft(link.FirmwareTrigger), 9);
    port.inject(":0106");
    EXPECT_TRUE(firmware.results.isEmpty());
    port.inject("4700\r\n");
    EXPECT_EQ(firmware.results, QList<int>{0});
    EXPECT_EQ(firmware.replies[0], QByteArray(":01064700\r\n"));
    EXPECT_TRUE(timing.FirmwareChannelActive);  // left as it is

    // RTU: only silence ends it, with what came as a reply.
    useLine(true);
    link.sendFirmwareRequest("y");
    // Two bytes are not enough to finish anything in RTU, so the result comes only after the 9
    // ticks.
    port.inject(QByteArray::fromHex("0106"));
    port.advanceTicks(9);
    EXPECT_EQ(firmware.results, (QList<int>{0, 0}));
    link.sendFirmwareRequest("y");
    port.advanceTicks(9);
    // The wait was 9 ticks, yet the result is 15: it is a code for a time-out, not the number of
    // ticks waited.
    EXPECT_EQ(firmware.results.last(), 15);
    EXPECT_TRUE(recorder.results.isEmpty());
}

TEST_F(SecondPortTest, FirmwareFromPhaseThreeWaitsForTheLeadingOneAndItsLength)
{
    struct Case { const char* name; QByteArray bytes; int completeAfter; QByteArray reply; };
    // Zeros before the leading 01 are skipped and not counted. In the first case two zeros go,
    // then second byte 2 asks for five bytes, 01 02 01 AA 55, so the answer is complete after 2 +
    // 5 = 7 bytes.
    const Case cases[] = {
        {"stray zero before the answer", QByteArray::fromHex("0000010201AA55"), 7, QByteArray::fromHex("010201AA55")},
        {"second byte 2: five bytes", QByteArray::fromHex("0102030405"), 5, QByteArray::fromHex("0102030405")},
        {"second byte 5: six bytes", QByteArray::fromHex("010503040506"), 6, QByteArray::fromHex("010503040506")},
        {"second byte 7: six bytes", QByteArray::fromHex("010703040506"), 6, QByteArray::fromHex("010703040506")},
    };
    // Both line modes must behave alike, since from phase 3 the length decides and not the Modbus
    // framing.
    for (bool rtu : {false, true}) {
        useLine(rtu);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rtu ? " RTU" : " ASCII"));
            firmware.results.clear();
            firmware.replies.clear();
            startFirmware(3);
            for (int i = 0; i < c.bytes.size(); ++i) {
                // Checked before each byte goes in, so a reply that completes too soon is caught
                // at the byte that caused it.
                EXPECT_TRUE(firmware.results.isEmpty()) << "early at byte " << i;
                port.inject(c.bytes.mid(i, 1));
            }
            ASSERT_EQ(firmware.results, QList<int>{0});
            EXPECT_EQ(firmware.replies[0], c.reply);
            // Checks the table itself: with the loop above it pins completion to the last byte.
            EXPECT_EQ(c.bytes.size(), c.completeAfter);
        }
    }
    // A partial boot-loader answer is a time-out even in RTU.
    useLine(true);
    firmware.results.clear();
    startFirmware(3);
    // Two of the six bytes that second byte 5 calls for.
    port.inject(QByteArray::fromHex("0105"));
    port.advanceTicks(9);
    EXPECT_EQ(firmware.results, QList<int>{15});
}

TEST_F(SecondPortTest, EraseTimeOutsGiveTheEraseMoreTimeTwice)
{
    QList<int> extra;
    for (int i = 0; i < 4; ++i) {
        extra << timing.EraseTimeoutExtra;
        // The waits are 1080, 2160, 3240 and 3240 ticks. Each of the first two time-outs adds 1080
        // to the extra, which then stays at 2160.
        startFirmware(4, timing.EraseTimeoutExtra + 1080);
        port.advanceTicks(timing.EraseTimeoutExtra + 1080);
    }
    EXPECT_EQ(extra, (QList<int>{0, 1080, 2160, 2160}));
    EXPECT_EQ(timing.EraseTimeoutExtra, 2160);
    EXPECT_EQ(firmware.results, (QList<int>{15, 15, 15, 15}));
    // Other phases leave it alone.
    timing.EraseTimeoutExtra = 0;
    // The extra was put back to 0 first; at its upper limit of 2160 a wrong increase would not
    // show.
    startFirmware(5);
    port.advanceTicks(9);
    EXPECT_EQ(timing.EraseTimeoutExtra, 0);
}

TEST_F(SecondPortTest, APortThatCannotBeOpenedLeavesTheLockFree)
{
    port.failNextOpen("No such device");
    EXPECT_FALSE(link.open(OwnerRecorder));
    // The owner must not stay set after a failed open, or the other user would find the link
    // taken.
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_EQ(port.errorString(), QString("No such device"));
}

TEST_F(SecondPortTest, LostDeviceFreesTheLinkAndTellsTheUserHoldingIt)
{
    startFirmware(1);
    port.loseDevice(QStringLiteral("COM3 (/dev/ttyUSB0) was lost"));
    EXPECT_EQ(firmware.lost, QStringList{"COM3 (/dev/ttyUSB0) was lost"});
    EXPECT_TRUE(recorder.lost.isEmpty());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_FALSE(link.isOpen());
    // The trigger had 9 ticks to run, so the loss must have stopped it.
    port.advanceTicks(100);
    EXPECT_TRUE(firmware.results.isEmpty());  // no time-out follows the loss
    ASSERT_TRUE(link.open(OwnerRecorder));    // the device is back
    // One open by the firmware side and one after the loss: the link really opened the port again
    // and did not rely on its old state.
    EXPECT_EQ(port.openCount, 2);
}
