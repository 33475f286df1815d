// The update sequence over the second link: requests and time-outs by phase,
// the KXC's Modbus part, progress, the erase time-out growth, each failure
// text and a port lost midway, against simulated boot loaders and a fake port.
#include "line/SecondLink.h"
#include "codec/KxConstants.h"
#include "codec/Messages.h"
#include "fwupdate/BootFrame.h"
#include "fwupdate/FirmwareUpdate.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"
#include "serial/TrafficTap.h"
#include "sim/BootLoader.h"
#include "sim/FirmwareMaker.h"
#include "sim/SimSerialPort.h"
#include "support/PtyPair.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace kx;

namespace {

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// An image of version V2.3A. The three digits pack into the word 0x023A, which the simulated
// controllers must report after a good update. Seed and code stay at the maker's defaults, so
// equal arguments give equal images.
FirmwareImage Made(int model, int records, int dataBytes = 16)
{
    FirmwareMaker m;
    m.model = model;
    m.major = 2;
    m.minor1 = 3;
    m.minor2 = 0xA;
    m.records = records;
    m.dataBytes = dataBytes;
    return m.make();
}

// What the update reports, in order.
struct Recorder {
    // Must be connected before start(), which already reports a status and a progress of its own.
    // The lambdas hold `this`, so a Recorder has to stay where it was built and can't be copied to
    // another place.
    explicit Recorder(FirmwareUpdate& u)
    {
        // Text and colour are appended together, so the same index in both lists belongs to one
        // report.
        QObject::connect(&u, &FirmwareUpdate::statusChanged, [this](const QString& t, FirmwareUpdate::Colour c) {
            statuses << t;
            colours.push_back(c);
        });
        QObject::connect(&u, &FirmwareUpdate::progressChanged, [this](int p) { progress.push_back(p); });
        QObject::connect(&u, &FirmwareUpdate::userMessage, [this](int k) { messages.push_back(k); });
        QObject::connect(&u, &FirmwareUpdate::finished, [this](bool ok) { results.push_back(ok); });
    }
    QStringList statuses;
    std::vector<FirmwareUpdate::Colour> colours;
    std::vector<int> progress, messages;
    std::vector<bool> results;
};

// A whole conversation with simulated controllers on the in-process line.
struct SimUpdate : ::testing::Test {
    // Runs after all members are built, so link and update already refer to settings and timing
    // when these are filled in.
    SimUpdate()
    {
        settings.CommSettingsWord = 3 * 256 + 36;  // COM3 9600 7E1 ASCII
        settings.UnpackSettingsWord();
        timing.FirmwareChannelActive = true;
        // The restart pause runs on real time in the Qt event loop, which the manual clock does
        // not drive. With 0 the update goes on to the boot loader without waiting for it.
        update.setRestartPauseMs(0);
    }
    // Address 1 is the station the tests pass to start(). With `boot` false the controller runs
    // its normal program and has to be sent to its boot loader first.
    SimController& add(SimFamily f, bool boot)
    {
        SimControllerConfig c;
        c.address = 1;
        c.family = f;
        c.startInBootLoader = boot;
        return bus.addController(c);
    }
    // Runs time on until the update has ended (or a generous bound).
    void runToEnd()
    {
        // The bound is 200000 steps of 20 ms, 4000 simulated seconds. Reaching it is no failure
        // here: the update is then still running, and the caller's check of the results fails
        // instead.
        for (int i = 0; i < 200000 && update.running(); ++i)
            clock.advance(20);
    }

    ManualClock clock;
    SimBus bus;
    SimSerialPort port {bus, clock};
    CommSettings settings;
    LinkTiming timing;
    SecondLink link {port, settings, timing, clock};
    FirmwareUpdate update {link};
    Recorder seen {update};
};

// The updater alone on the fake port, at COM3 9600 7E1 ASCII.
struct FakeUpdate {
    FakeUpdate()
    {
        settings.CommSettingsWord = 3 * 256 + 36;
        settings.UnpackSettingsWord();
        timing.FirmwareChannelActive = true;
    }
    FakeSerialPort port;
    CommSettings settings;
    LinkTiming timing;
    ManualClock clock;
    SecondLink link {port, settings, timing, clock};
    FirmwareUpdate update {link};
    Recorder seen {update};
};
struct FirmwareUpdateFake : ::testing::Test, FakeUpdate {};

}  // namespace

TEST(FirmwareRequests, FramesOfEachPhase)
{
    FirmwareImage img = Made(FirmwareImage::ModelKxc, 2);
    // Two different bytes, so that the verify request below shows their order: 34 goes out before
    // 12.
    img.fileChecksum = 0x1234;
    // The Modbus part: 17 characters, the unlock word to 0x472A, then the
    // boot-loader entry word to 0x474F.
    const QByteArray unlock = FirmwareUpdate::Request(0, img, 1);
    EXPECT_EQ(unlock.size(), 17);
    EXPECT_TRUE(unlock.startsWith(":0106472A")) << unlock.toStdString();
    static_assert(UnlockWord == 0x5AA5);
    // The characters are a colon, twelve hex digits for 01 06 47 2A 5A A5, two for the LRC, CR and
    // LF. The bytes add up to 0x177, of which 0x77 is kept, and its two's complement is 0x89.
    EXPECT_EQ(unlock, QByteArray(":0106472A5AA589\r\n"));  // LRC worked by hand
    // The station is written as two hex digits too: 47 becomes 2F.
    EXPECT_TRUE(FirmwareUpdate::Request(1, img, 0x2F).startsWith(":2F06474F"));
    // From here on the frames are binary, and the last byte is the sum of all before it modulo
    // 256: 01 + 05 + 00 = 06, and 01 + 03 + 01 + 01 = 06.
    EXPECT_EQ(FirmwareUpdate::Request(3, img, 1), Hex("01050006"));
    EXPECT_EQ(FirmwareUpdate::Request(4, img, 1), Hex("0103010106"));
    EXPECT_EQ(FirmwareUpdate::Request(5, img, 1), Hex("01070008"));
    EXPECT_EQ(FirmwareUpdate::Request(0xFFF0, img, 1), Hex("0106023412") + QByteArray(1, char(0x01 + 0x06 + 0x02 + 0x34 + 0x12)));
    // A record of 16 data bytes goes out as 23 bytes: 01 01 13, the count,
    // the two header bytes and the data, and the frame's sum.
    const QByteArray rec = img.records[1];
    // Phase 6 sends record 0, so phase 7 sends record 1, the last of this image. The record has 20
    // bytes, but its own closing sum is left out: 0x13 is the 19 bytes that are sent, and the
    // frame's sum takes the place of the record's.
    const QByteArray frame = FirmwareUpdate::Request(7, img, 1);
    ASSERT_EQ(frame.size(), 23);
    EXPECT_EQ(frame.left(3), Hex("010113"));
    EXPECT_EQ(frame.mid(3, 19), rec.left(19));
    uint8_t sum = 0;
    for (int i = 0; i < 22; ++i)
        sum = uint8_t(sum + uint8_t(frame[i]));
    EXPECT_EQ(uint8_t(frame[22]), sum);
    EXPECT_TRUE(FirmwareUpdate::Request(8, img, 1).isEmpty());  // past the last record
}

TEST(FirmwareRequests, ProgressByPhase)
{
    EXPECT_EQ(FirmwareUpdate::ProgressFor(7, 100), 13);  // after the first record of 100
    // With 100 records the record phases run from 6 to 105, so the bar is already full while the
    // last record is on its way.
    EXPECT_EQ(FirmwareUpdate::ProgressFor(105, 100), 100);
    EXPECT_EQ(FirmwareUpdate::ProgressFor(0xFFF0, 100), 100);
    EXPECT_EQ(FirmwareUpdate::ProgressFor(4, 1), 100);   // the bar stops at its maximum
}

TEST_F(SimUpdate, KxbInItsBootLoaderIsUpdatedAndReportsTheNewVersion)
{
    SimController& kxb = add(SimFamily::KXB, true);
    const FirmwareImage img = Made(FirmwareImage::ModelKxb, 100);
    ASSERT_TRUE(update.start(img, 1));
    // No Modbus part and no message: the option bytes are read at 38400 8N1,
    // once the line has been quiet after opening.
    clock.advance(link.engine().quietMs());
    ASSERT_FALSE(port.written.isEmpty());
    EXPECT_EQ(port.written[0], Hex("01050006"));
    EXPECT_EQ(port.lineSettings().baud, 38400);
    EXPECT_EQ(port.lineSettings().dataBits, 8);
    EXPECT_EQ(port.lineSettings().parity, 0);
    EXPECT_EQ(timing.PortOwner, OwnerFirmware);
    EXPECT_EQ(timing.FirmwareTimeoutTicks, 9);
    EXPECT_TRUE(seen.messages.empty());
    runToEnd();

    EXPECT_EQ(seen.results, std::vector<bool> {true});
    EXPECT_EQ(seen.statuses, (QStringList {"", "Reading option byte", "Erase Sector 1/2", "Write Data to ROM ...",
                                           "Verify Memory Checksum", "Program update successed"}));
    using C = FirmwareUpdate::Colour;
    EXPECT_EQ(seen.colours, (std::vector<C> {C::White, C::Lime, C::Yellow, C::Yellow, C::Lime, C::Lime}));
    EXPECT_EQ(seen.messages, std::vector<int> {255});
    EXPECT_EQ(port.written.size(), 1 + 1 + 1 + 100 + 1);
    // The bar: 13 after the first record, 100 once verification is reached.
    auto at = std::find(seen.progress.begin(), seen.progress.end(), 13);
    ASSERT_NE(at, seen.progress.end());
    EXPECT_EQ(at - seen.progress.begin(), 4);  // 0, option, erase, after erase, first record
    EXPECT_EQ(seen.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()));
    EXPECT_EQ(update.phase(), FirmwareUpdate::PhaseDone);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_EQ(kxb.bootLoader().writtenRecords(), 100);
    EXPECT_FALSE(kxb.inBootLoader());
    EXPECT_EQ(kxb.firmwareVersion(), 0x023A);
    EXPECT_EQ(kxb.peek(0x472A), 0x023A);
}

TEST_F(SimUpdate, KxcAtAddressOneIsSentToItsBootLoaderFirst)
{
    SimController& kxc = add(SimFamily::KXC, false);
    // 31 data bytes is the most a record may hold; with its count, two header bytes and sum it has
    // 34 + 1 = 35 bytes.
    ASSERT_TRUE(update.start(Made(FirmwareImage::ModelKxc, 40, 31), 1));
    // The Modbus part at the program's own line settings.
    EXPECT_EQ(port.lineSettings().baud, 9600);
    EXPECT_EQ(port.lineSettings().dataBits, 7);
    // Four times the 9 ticks that the boot loader gets for its option bytes.
    EXPECT_EQ(timing.FirmwareTimeoutTicks, 36);
    runToEnd();
    ASSERT_EQ(seen.results, std::vector<bool> {true}) << seen.statuses.join('|').toStdString();
    EXPECT_EQ(port.written[0].size(), 17);
    EXPECT_TRUE(port.written[0].startsWith(":0106472A"));
    EXPECT_TRUE(port.written[1].startsWith(":0106474F"));
    EXPECT_EQ(port.written[2], Hex("01050006"));
    // Message 0 comes at the change to the boot loader, 254 at the end. A KXB has no such change
    // and ends with 255.
    EXPECT_EQ(seen.messages, (std::vector<int> {0, 254}));
    EXPECT_EQ(kxc.firmwareVersion(), 0x023A);
    // Identification reports it too, at the controller's own line again.
    EXPECT_FALSE(kxc.inBootLoader());
    EXPECT_EQ(kxc.line().baud, 9600);
}

TEST_F(FirmwareUpdateFake, KxcThatRestartsWithoutAnsweringGoesOnWithTheBootLoader)
{
    // Without a pause the boot loader's first request goes out within the same advanceTicks call
    // that ends the wait.
    update.setRestartPauseMs(0);
    ASSERT_TRUE(update.start(Made(FirmwareImage::ModelKxc, 3), 1));
    ASSERT_EQ(port.written.size(), 1);
    port.advanceTicks(35);
    EXPECT_EQ(port.written.size(), 1);
    port.advanceTicks(1);  // 36 ticks without an answer: accepted
    ASSERT_EQ(port.written.size(), 2);
    // The silence skips the entry word: the request after the unlock is the one for the option
    // bytes. A KXC that is not there at all is therefore noticed only when the boot loader stays
    // silent as well.
    EXPECT_EQ(port.written[1], Hex("01050006"));
    EXPECT_EQ(seen.messages, std::vector<int> {0});
    EXPECT_EQ(port.lineSettings().baud, 38400);
    EXPECT_TRUE(update.running());
}

// A KXC is unlocked in Modbus ASCII: on an RTU line it is refused before any
// byte goes out; a KXB, already in its boot loader, does not care.
TEST(FirmwareUpdateLine, KxcOnAnRtuLineIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        int model;
        bool rtu;
        bool starts;
    } cases[] = {
        {FirmwareImage::ModelKxc, true, false},
        {FirmwareImage::ModelKxc, false, true},
        {FirmwareImage::ModelKxb, true, true},
    };
    for (const Case& c : cases) {
        FakeUpdate f;
        if (c.rtu) {  // RTU frames take 8 data bits
            f.settings.RtuMode = true;
            f.settings.DataBits = 8;
            f.settings.ParityCode = 0;
        }
        EXPECT_EQ(f.update.start(Made(c.model, 2), 1), c.starts) << c.model << c.rtu;
        EXPECT_EQ(f.port.written.isEmpty(), !c.starts);
        if (c.starts)
            continue;
        EXPECT_EQ(f.update.status(), "A KXC's boot loader is reached over a Modbus ASCII line, and this line is "
                                     "9600-8N1-RTU: switch the controller to ASCII first (SET KXC), then update "
                                     "at 9600-8N1-ASCII.");
        EXPECT_FALSE(f.port.isOpen());
        EXPECT_EQ(f.timing.PortOwner, OwnerNone);
    }
}

TEST_F(FirmwareUpdateFake, EraseTimeOutFailsAndTheNextEraseWaitsLonger)
{
    // The answer is built like a request: 01, the command 05, a count of 2, the two option bytes
    // and the sum, cut to one byte by the cast.
    const QByteArray options = Hex("010502") + QByteArray(1, char(ExpectedOptionByte1)) + QByteArray(1, char(ExpectedOptionByte2))
        + QByteArray(1, char(0x01 + 0x05 + 0x02 + ExpectedOptionByte1 + ExpectedOptionByte2));
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(update.start(Made(FirmwareImage::ModelKxb, 2), 1));
        port.inject(Hex("00") + options);  // a stray byte before the answer is dropped
        ASSERT_EQ(port.written.back(), Hex("0103010106"));
        // The waits are 1080, 2160, 3240 and again 3240 ticks. Each erase that times out adds 1080
        // to the extra kept in timing, up to 2160, and a new start() does not clear it.
        const int ticks = 1080 + 1080 * std::min(attempt, 2);
        EXPECT_EQ(timing.FirmwareTimeoutTicks, ticks);
        // One tick short of the limit the update must still be waiting; the next tick ends it.
        port.advanceTicks(ticks - 1);
        EXPECT_TRUE(update.running());
        port.advanceTicks(1);
        EXPECT_FALSE(update.running());
        EXPECT_EQ(update.status(), msg::MsgRxTimeoutError);
        EXPECT_EQ(update.statusColour(), FirmwareUpdate::Colour::Red);
        EXPECT_EQ(update.phase(), FirmwareUpdate::PhaseFailed);
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(timing.PortOwner, OwnerNone);
    }
    EXPECT_EQ(timing.EraseTimeoutExtra, 2160);
}

TEST_F(FirmwareUpdateFake, AStrayByteAroundEveryBootAnswerLeavesTheUpdateGoingOn)
{
    // A boot loader whose every answer comes with a stray byte before and
    // after it (the byte after is never taken as the sum).
    BootLoader boot;
    boot.enter();
    port.onWrite = [&](const QByteArray& request) {
        const QByteArray answer = Hex("00") + boot.handle(request).bytes + Hex("7f");
        clock.callLater(2, &port, [this, answer] { port.inject(answer); });
    };
    const FirmwareImage img = Made(FirmwareImage::ModelKxb, 6);
    ASSERT_TRUE(update.start(img, 1));
    for (int i = 0; i < 1000 && update.running(); ++i)
        clock.advance(1);
    EXPECT_EQ(update.status(), msg::MsgUpdateDone);
    EXPECT_EQ(seen.results, std::vector<bool> {true});
    EXPECT_EQ(boot.writtenRecords(), 6);
    EXPECT_EQ(port.written.size(), 1 + 1 + 1 + 6 + 1);
}

TEST_F(SimUpdate, EachFaultEndsInItsTextAndAFreshStartSucceeds)
{
    const struct {
        const char* what;
        QString text;
        SimFamily family;
        std::function<void(SimBus&)> fault;
    } cases[] = {
        {"no answer", FirmwareUpdate::NobodyAnsweredText(false, 1, false), SimFamily::KXB,
         [](SimBus& b) { b.faults().parse("drop=1"); }},
        {"no KXC at the address", FirmwareUpdate::NobodyAnsweredText(true, 1, false), SimFamily::KXC,
         [](SimBus& b) { b.faults().parse("drop=1"); }},
        {"corrupted sum", msg::MsgRxChecksumError, SimFamily::KXB, [](SimBus& b) { b.faults().parse("crc=1"); }},
        {"option bytes", msg::MsgOptionByte, SimFamily::KXB, [](SimBus& b) { b.controller(0).bootLoader().optionByte2 = 0; }},
        {"erase refused", msg::MsgEraseFail, SimFamily::KXB, [](SimBus& b) { b.controller(0).bootLoader().eraseStatus = 0x20; }},
        {"write refused", msg::MsgWriteDataFail, SimFamily::KXB, [](SimBus& b) { b.controller(0).bootLoader().refuseRecord = 3; }},
        {"verify", msg::MsgMemoryChecksumFail, SimFamily::KXB, [](SimBus& b) { b.controller(0).bootLoader().corruptFlash = true; }},
        {"line drops midway", msg::MsgRxTimeoutError, SimFamily::KXB, [](SimBus& b) { b.faults().parse("vanish=5"); }},
        {"Modbus exception", msg::MsgFlashEnableFail, SimFamily::KXC, [](SimBus& b) { b.faults().parse("exception=1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimBus faulty;
        SimSerialPort line {faulty, clock};
        // Through the traffic tap, as in the program: the reason shows on
        // the traffic window's row of the reply that ended the update.
        struct : TrafficObserver {
            void traffic(const FrameRecord& r) override { if (!r.error.isEmpty()) errors << r.error; }
            QStringList errors;
        } seen;
        TrafficTap tap {clock};
        tap.setObserver(&seen);
        TappedPort tapped {line, tap, TrafficLink::Second};
        SecondLink link2 {tapped, settings, timing, clock};
        FirmwareUpdate u {link2};
        u.setRestartPauseMs(0);
        SimControllerConfig cfg;
        cfg.family = c.family;
        cfg.startInBootLoader = c.family == SimFamily::KXB;
        faulty.addController(cfg);
        c.fault(faulty);
        const FirmwareImage img = Made(c.family == SimFamily::KXB ? 11 : 12, 8);
        ASSERT_TRUE(u.start(img, 1));
        for (int i = 0; i < 100000 && u.running(); ++i)
            clock.advance(20);
        EXPECT_EQ(u.status(), c.text);
        const bool silence = c.text.startsWith(msg::MsgRxTimeoutError);
        ASSERT_FALSE(seen.errors.isEmpty());
        EXPECT_EQ(seen.errors.last(), silence ? msg::MsgRxTimeoutError : c.text);
        EXPECT_EQ(u.statusColour(), FirmwareUpdate::Colour::Red);
        EXPECT_FALSE(line.isOpen());
        EXPECT_EQ(timing.PortOwner, OwnerNone);
    }
    // After a failure the same update runs again from the beginning.
    SimController& kxb = add(SimFamily::KXB, true);
    kxb.bootLoader().refuseRecord = 1;
    const FirmwareImage img = Made(11, 5);
    ASSERT_TRUE(update.start(img, 1));
    runToEnd();
    EXPECT_EQ(update.status(), msg::MsgWriteDataFail);
    kxb.bootLoader().refuseRecord = -1;
    ASSERT_TRUE(update.start(img, 1));
    runToEnd();
    EXPECT_EQ(update.status(), msg::MsgUpdateDone);
    EXPECT_EQ(kxb.firmwareVersion(), 0x023A);
}

TEST_F(SimUpdate, PortThatCannotBeOpenedOrIsHeldIsReported)
{
    add(SimFamily::KXB, true);
    // The port's own reason: a missing device and a network line that
    // refuses the connection read differently.
    port.failNextOpen("COM3: no such serial port");
    EXPECT_FALSE(update.start(Made(11, 2), 1));
    EXPECT_EQ(update.status(), "COM3: no such serial port");
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    // Ownership is set by hand, as if the monitor had the port. start() must refuse, name the
    // holder and leave the ownership with it.
    timing.PortOwner = OwnerMonitor;
    EXPECT_FALSE(update.start(Made(11, 2), 1));
    EXPECT_EQ(update.status(), "COM Port In Use !!! (held by the monitor)");
    EXPECT_EQ(timing.PortOwner, OwnerMonitor);
    EXPECT_TRUE(port.written.isEmpty());
}

TEST(FirmwareUpdateLost, ALostPortFailsTheUpdateInAnyPhaseAndNothingMoreIsSent)
{
    test::EnsureCoreApp();
    const QByteArray optionBytes =
        BootFrame::Build(0x05, QByteArray(1, char(ExpectedOptionByte1)) + QByteArray(1, char(ExpectedOptionByte2)));
    const QByteArray erased = BootFrame::Build(0x03, Hex("00"));
    const QByteArray afterErase = BootFrame::Build(0x07, Hex("0000"));
    const QByteArray written = BootFrame::Build(0x01, Hex("00"));
    const struct {
        const char* what;
        int model;
        int restartPauseMs;
        QList<QByteArray> answers;  // before the device goes
        int phase;                   // the phase it goes in
    } cases[] = {
        {"KXC Modbus write", FirmwareImage::ModelKxc, 0, {}, FirmwareUpdate::PhaseUnlock},
        {"KXC restarting", FirmwareImage::ModelKxc, 5, {"echo", "echo"}, FirmwareUpdate::PhaseSwitch},
        {"option bytes", FirmwareImage::ModelKxb, 0, {}, FirmwareUpdate::PhaseOptionBytes},
        {"erase", FirmwareImage::ModelKxb, 0, {optionBytes}, FirmwareUpdate::PhaseErase},
        {"second record", FirmwareImage::ModelKxb, 0, {optionBytes, erased, afterErase, written},
         FirmwareUpdate::PhaseFirstRecord + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUpdate rig;
        auto& [port, settings, timing, clock, link, update, seen] = rig;
        update.setRestartPauseMs(c.restartPauseMs);
        QStringList lost;
        QObject::connect(&update, &FirmwareUpdate::portLost, [&](const QString& t) { lost << t; });
        ASSERT_TRUE(update.start(Made(c.model, 4), 1));
        for (const QByteArray& a : c.answers)
            port.inject(a == "echo" ? port.written.back() : a);
        ASSERT_EQ(update.phase(), c.phase);
        const int sent = int(port.written.size());

        port.loseDevice("COM3 (/dev/ttyUSB0) was lost");
        EXPECT_EQ(lost, QStringList {"COM3 (/dev/ttyUSB0) was lost"});
        EXPECT_EQ(seen.results, std::vector<bool> {false});
        EXPECT_FALSE(update.running());
        EXPECT_EQ(update.status(), QString("Update failed: COM3 (/dev/ttyUSB0) was lost"));
        EXPECT_EQ(update.statusColour(), FirmwareUpdate::Colour::Red);
        EXPECT_EQ(update.phase(), FirmwareUpdate::PhaseFailed);
        EXPECT_EQ(timing.PortOwner, OwnerNone);
        // Neither the restart pause nor a time-out sends anything now.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3 * c.restartPauseMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        port.advanceTicks(FirmwareUpdate::EraseTimeoutTicks * 3);
        EXPECT_EQ(port.written.size(), sent);
        EXPECT_EQ(seen.results.size(), 1u);

        // The device is back: the same update starts again from the beginning.
        ASSERT_TRUE(update.start(Made(c.model, 4), 1));
        EXPECT_EQ(port.openCount, 2);
        EXPECT_EQ(update.phase(), c.model == FirmwareImage::ModelKxc ? int(FirmwareUpdate::PhaseUnlock)
                                                                      : int(FirmwareUpdate::PhaseOptionBytes));
    }
}
