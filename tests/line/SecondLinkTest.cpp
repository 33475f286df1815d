// The second link over the line engine: what the recorder and the firmware
// updater are handed for each thing a line may carry around a reply, when a
// job's end closes the port, and a port that goes away.
#include "line/SecondLink.h"

#include "codec/FrameCodec.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

struct CountingUser : SecondLinkUser {
    QStringList lost;
    QList<int> results;
    QList<QByteArray> replies;
    SecondLink* link = nullptr;
    void SecondLinkLost(const QString& text) override { lost << text; }
    void SecondLinkReply() override
    {
        results << link->timing().SecondLinkResult;
        replies << link->lastResult().frame;
    }
};

// A fake port whose line is quiet only after 50 ms without a byte, and a
// clock moved with its ticks.
class SecondLinkTest : public ::testing::Test {
protected:
    SecondLinkTest()
    {
        link.engine().setQuietMs(QuietMs);
        useLine(false);
        recorder.link = firmware.link = &link;
        link.setRecorderUser(&recorder);
        link.setFirmwareUser(&firmware);
    }
    static constexpr int QuietMs = 50;
    void useLine(bool rtu)
    {
        settings.CommSettingsWord = rtu ? 951 : 804;  // COM3 9600, RTU 8N1 or ASCII 7E1
        settings.UnpackSettingsWord();
    }
    void run(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            clock.advance(1);
            if (++sinceTick == TickMs) {
                sinceTick = 0;
                port.advanceTicks(1);
            }
        }
    }
    // Opens the link and lets the quiet wait after opening pass.
    void openFor(int owner, const LineSettings* line = nullptr)
    {
        ASSERT_TRUE(line ? link.open(owner, *line) : link.open(owner));
        run(QuietMs + 1);
    }

    FakeSerialPort port;
    CommSettings settings;
    LinkTiming timing;
    ManualClock clock;
    SecondLink link {port, settings, timing, clock};
    CountingUser recorder, firmware;
    int sinceTick = 0;
};

const QByteArray AsciiAsk = ":010347000002B3\r\n";
const QByteArray AsciiReply = ":01030400C8000030\r\n";
// 20.1 and 20.2: the answers to later requests.
const QByteArray Reply201 = BuildAsciiFrame(QByteArray::fromHex("01030400C90000"));
const QByteArray Reply202 = BuildAsciiFrame(QByteArray::fromHex("01030400CA0000"));
const QByteArray RtuAsk = Hex("010347000002d0bf");
const QByteArray RtuReply = Hex("01030400c800007bcd");

}  // namespace

TEST_F(SecondLinkTest, TheRecorderIsHandedTheReplyWhateverElseTheLineCarries)
{
    struct Case {
        const char* name;
        bool rtu;
        QList<QByteArray> chunks;  // 2 ms apart after the request went out
        int result;
        QByteArray reply;
    } cases[] = {
        {"in three chunks", false, {":0103", "0400C8", "000030\r\n"}, 0, AsciiReply},
        {"noise before ':'", false, {Hex("0023FF") + AsciiReply}, 0, AsciiReply},
        {"ends inside a chunk", false, {AsciiReply.left(10), AsciiReply.mid(10) + "00"}, 0, AsciiReply},
        {"trailing bytes", false, {AsciiReply + "\r\n\x01"}, 0, AsciiReply},
        {"two glued replies", false, {AsciiReply + AsciiReply}, 0, AsciiReply},
        {"another station first", false, {":02030400C800002F\r\n", AsciiReply}, 0, AsciiReply},
        {"exception", false, {":0183027A\r\n"}, 0, QByteArray(":0183027A\r\n")},
        {"half a reply", false, {AsciiReply.left(8)}, 15, {}},
        {"nothing", false, {}, 15, {}},
        {"RTU read", true, {RtuReply.left(3), RtuReply.mid(3)}, 0, RtuReply},
        {"RTU exception at its 5 bytes", true, {BuildRtuFrame(Hex("018302"))}, 0, BuildRtuFrame(Hex("018302"))},
        {"RTU glued", true, {RtuReply + RtuReply}, 0, RtuReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useLine(c.rtu);
        recorder.results.clear();
        recorder.replies.clear();
        timing.RecorderTimeoutTicks = c.rtu ? 2 : 15;
        openFor(OwnerRecorder);
        link.sendRecorderRequest(c.rtu ? RtuAsk : AsciiAsk, 1);
        EXPECT_TRUE(link.RecorderWaiting);
        for (const QByteArray& chunk : c.chunks) {
            port.inject(chunk);
            run(2);
        }
        if (c.result != 0)
            run(16 * TickMs);
        ASSERT_EQ(recorder.results, QList<int>{c.result});
        EXPECT_EQ(recorder.replies[0], c.reply);
        EXPECT_FALSE(link.RecorderWaiting);
        run(1000);
        EXPECT_EQ(recorder.results.size(), 1);  // once per exchange
        EXPECT_TRUE(firmware.results.isEmpty());
        link.close();
        EXPECT_EQ(timing.PortOwner, OwnerNone);
    }
}

TEST_F(SecondLinkTest, ATailAfterOpeningOrALateReplyIsNeverTheNextAnswer)
{
    // A tail of another program's exchange right after the port opens: the
    // request waits until the line is quiet.
    ASSERT_TRUE(link.open(OwnerRecorder));
    link.sendRecorderRequest(AsciiAsk, 1);
    run(10);
    port.inject(":01030400C8");
    run(QuietMs - 5);
    EXPECT_TRUE(port.written.isEmpty());
    port.inject("000030\r\n");
    run(QuietMs + 1);
    ASSERT_EQ(port.written.size(), 1);
    port.inject(Reply201);  // 20.1: the answer to this request
    ASSERT_EQ(recorder.results, QList<int>{0});
    EXPECT_EQ(recorder.replies[0], Reply201);

    // The answer to a request that timed out comes while the next one waits
    // for the quiet: dropped, and the next request gets its own answer.
    link.sendRecorderRequest(AsciiAsk, 1);
    port.advanceTicks(timing.RecorderTimeoutTicks);
    ASSERT_EQ(recorder.results, (QList<int>{0, 15}));
    link.sendRecorderRequest(AsciiAsk, 1);
    run(10);
    port.inject(AsciiReply);  // late: 20.0
    run(QuietMs + 1);
    ASSERT_EQ(port.written.size(), 3);
    EXPECT_EQ(recorder.results.size(), 2);
    port.inject(Reply202);
    ASSERT_EQ(recorder.results, (QList<int>{0, 15, 0}));
    EXPECT_EQ(recorder.replies[2], Reply202);
}

TEST_F(SecondLinkTest, BootLoaderAnswersAreTakenByTheirCount)
{
    const QByteArray erased = Hex("0103010005");
    struct Case {
        const char* name;
        QByteArray bytes;
        int result;
        QByteArray reply;
    } cases[] = {
        {"stray bytes before", Hex("00f800") + erased, 0, erased},
        {"one stray byte after", erased + Hex("00"), 0, erased},
        {"a stray 0x01 after", erased + Hex("01"), 0, erased},
        // The updater judges a wrong sum itself ("Rx checksum error").
        {"a wrong sum", Hex("0103010006"), 0, Hex("0103010006")},
        {"short of its count", erased.left(4), 15, {}},
    };
    const LineSettings boot {38400, 8, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        firmware.results.clear();
        firmware.replies.clear();
        openFor(OwnerFirmware, &boot);
        link.FirmwarePhase = 5;
        timing.FirmwareTimeoutTicks = 9;
        link.sendFirmwareRequest(Hex("0103010106"));
        port.inject(c.bytes);
        run(c.result == 0 ? 5 : 10 * TickMs);
        ASSERT_EQ(firmware.results, QList<int>{c.result});
        EXPECT_EQ(firmware.replies[0], c.reply);
        link.close();
    }
    // The Modbus writes before the boot loader are ASCII, whatever the
    // program's own mode, and the echo is taken without what follows it.
    useLine(true);
    firmware.results.clear();
    firmware.replies.clear();
    openFor(OwnerFirmware);
    link.FirmwarePhase = 0;
    const QByteArray unlock = ":0106472A5AA589\r\n";
    link.sendFirmwareRequest(unlock, 1);
    port.inject(unlock + Hex("00"));
    ASSERT_EQ(firmware.results, QList<int>{0});
    EXPECT_EQ(firmware.replies[0], unlock);
}

TEST_F(SecondLinkTest, EraseTimeOutsGiveTheEraseMoreTimeTwice)
{
    QList<int> extra;
    openFor(OwnerFirmware);
    for (int i = 0; i < 4; ++i) {
        extra << timing.EraseTimeoutExtra;
        link.FirmwarePhase = 4;
        timing.FirmwareTimeoutTicks = timing.EraseTimeoutExtra + 1080;
        link.sendFirmwareRequest(Hex("0103010106"));
        port.advanceTicks(timing.EraseTimeoutExtra + 1080);
        run(QuietMs + 1);
    }
    EXPECT_EQ(extra, (QList<int>{0, 1080, 2160, 2160}));
    EXPECT_EQ(firmware.results, (QList<int>{15, 15, 15, 15}));
    // Other phases leave it alone.
    timing.EraseTimeoutExtra = 0;
    link.FirmwarePhase = 5;
    timing.FirmwareTimeoutTicks = 9;
    link.sendFirmwareRequest(Hex("01070008"));
    port.advanceTicks(9);
    EXPECT_EQ(timing.EraseTimeoutExtra, 0);
}

TEST_F(SecondLinkTest, AJobThatEndsWaitsForTheReplyInFlightAndNobodyGetsIt)
{
    openFor(OwnerRecorder);
    link.sendRecorderRequest(AsciiAsk, 1);
    bool closed = false;
    link.close([&] { closed = true; });
    EXPECT_FALSE(link.RecorderWaiting);
    EXPECT_TRUE(link.closing());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerRecorder);  // held until the port is closed
    port.inject(AsciiReply);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(recorder.results.isEmpty());

    // Silence holds the close no longer than the time-out.
    openFor(OwnerRecorder);
    link.sendRecorderRequest(AsciiAsk, 1);
    closed = false;
    link.close([&] { closed = true; });
    port.advanceTicks(timing.RecorderTimeoutTicks);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(recorder.results.isEmpty());

    // Started again before the answer came: the old answer reaches nobody,
    // the new request goes out after it and gets its own.
    openFor(OwnerRecorder);
    link.sendRecorderRequest(AsciiAsk, 1);
    link.close();
    ASSERT_TRUE(link.open(OwnerRecorder));
    EXPECT_FALSE(link.closing());
    link.sendRecorderRequest(AsciiAsk, 1);
    const int sent = int(port.written.size());
    port.inject(AsciiReply);
    EXPECT_TRUE(recorder.results.isEmpty());
    ASSERT_EQ(port.written.size(), sent + 1);
    port.inject(Reply202);
    ASSERT_EQ(recorder.results, QList<int>{0});
    EXPECT_EQ(recorder.replies[0], Reply202);
    EXPECT_TRUE(port.isOpen());
}

TEST_F(SecondLinkTest, APortThatCannotBeOpenedLeavesTheLockFree)
{
    port.failNextOpen("No such device");
    EXPECT_FALSE(link.open(OwnerRecorder));
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_EQ(port.errorString(), QString("No such device"));
}

TEST_F(SecondLinkTest, LostDeviceFreesTheLinkAndTellsTheUserHoldingIt)
{
    openFor(OwnerFirmware);
    link.FirmwarePhase = 1;
    link.sendFirmwareRequest(":0106474F\r\n", 1);
    port.loseDevice(QStringLiteral("COM3 (/dev/ttyUSB0) was lost"));
    EXPECT_EQ(firmware.lost, QStringList{"COM3 (/dev/ttyUSB0) was lost"});
    EXPECT_TRUE(recorder.lost.isEmpty());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_FALSE(link.isOpen());
    run(100 * TickMs);
    EXPECT_TRUE(firmware.results.isEmpty());  // no time-out follows the loss
    ASSERT_TRUE(link.open(OwnerRecorder));    // the device is back
    EXPECT_EQ(port.openCount, 2);
}
