/*
 * Checks the change of a KXC's address and line settings, on a simulated bus and with injected
 * replies. A change goes in a fixed order: identify the station, write the new address and
 * settings if they differ, then, if asked, write the synchronise command to the new address at the
 * new settings. An exception, a bad echo, silence or a lost port ends it with finished(false) and
 * a status text. Rig plays whole changes against simulated controllers; the tests on the bare fake
 * port must inject an identification first, because no write follows without one.
 */
#include "codec/FrameCodec.h"
#include "codec/Messages.h"
#include "comset/KxcProtocolChange.h"
#include "serial/FakeSerialPort.h"
#include "sim/SimSerialPort.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Unlike a search, a change needs exact settings, so open "*" fields are not accepted here.
DetectionPresets Line(const char* text)
{
    DetectionPresets p;
    EXPECT_TRUE(DetectionPresets::Parse(QString::fromLatin1(text), false, &p, nullptr)) << text;
    return p;
}

// KXC controllers at 1 and 4 and a KXB at 3, all at 9600-7E1-ASCII.
struct Rig {
    // Controllers are added in the order 1, 4, 3, and ctl() counts in that order: ctl(1) is the
    // KXC that starts at 4, ctl(2) the KXB at 3.
    Rig()
    {
        for (auto [addr, fam] : {std::pair{1, SimFamily::KXC}, {4, SimFamily::KXC}, {3, SimFamily::KXB}}) {
            SimControllerConfig c;
            c.address = addr;
            c.family = fam;
            bus.addController(c);
        }
        // Stands in for the message window: it notes the kind and lets the change go on once the
        // window's closing time has passed on the manual clock. Without the call to proceed the
        // change would stay paused.
        change.setMessageHook([this](int kind, std::function<void()> proceed) {
            messages << kind;
            clock.callLater(UpdateMessage::For(kind).closeMs, &change, std::move(proceed));
        });
        QObject::connect(&change, &KxcProtocolChange::finished, [this](bool ok) { result = ok ? 1 : 0; });
    }
    // Starts a change on port 3 and turns the clock until finished() has set result, or the guard
    // runs out. A failed start leaves only this function, not the test, so tests check result
    // themselves.
    void set(int oldAddr, const char* current, int newAddr, const char* after, bool sync)
    {
        ASSERT_TRUE(change.set(3, oldAddr, Line(current), newAddr, Line(after), sync));
        for (int guard = 0; result < 0 && guard < 10000; ++guard)
            clock.advance(5);
    }
    QString sent(int i) const { return QString::fromLatin1(port.written.at(i)); }
    // Takes the position in which the controller was added, not its address, which the tests
    // change.
    SimController& ctl(int i) { return bus.controller(i); }

    ManualClock clock;
    SimBus bus;
    SimSerialPort port{bus, clock};
    LinkTiming timing;
    KxcProtocolChange change{port, timing, nullptr, clock};
    QList<int> messages;
    // -1 means not finished yet, 0 failed, 1 succeeded.
    int result = -1;
};

// The identification answer of a KXC at station 1.
QByteArray KxcIdent(bool rtu)
{
    // Station 01, function 67, six data bytes. The fourth of these, body byte 6, is the family
    // counted from A, so 02 means C.
    const QByteArray body = QByteArray::fromHex("016706000200020000");
    return rtu ? BuildRtuFrame(body) : BuildAsciiFrame(body);
}

}  // namespace

TEST(KxcProtocolChange, SettingsByteAndFrames)
{
    // In these samples the high digit is a baud code, plus 8 for ASCII: 9600 is 2, giving A with
    // ASCII, and 19200 is 3, staying 3 with RTU. The low digit stands for length, parity and stop
    // bits together: 5 for 7E1, 2 for 8N2.
    EXPECT_EQ(KxcProtocolChange::DeviceCommByte(Line("9600-7E1-ASCII")), 0xA5);
    EXPECT_EQ(KxcProtocolChange::DeviceCommByte(Line("19200-8N2-RTU")), 0x32);
    EXPECT_EQ(KxcProtocolChange::DeviceCommByte(Line("2400-7O2-ASCII")), 0x88);
    EXPECT_EQ(KxcProtocolChange::DeviceCommByte(Line("38400-8N1-RTU")), 0x43);
    // The first argument picks the write. The value 05A5 joins the new address 05 and the settings
    // byte A5 in one register, so both change in one step.
    EXPECT_EQ(KxcProtocolChange::WriteText(1, 1, 5, Line("9600-7E1-ASCII")), ":0106470B05A5");
    // The synchronise write carries a fixed 0001; the new address and settings passed in do not
    // appear in it. The text has no check digits yet.
    EXPECT_EQ(KxcProtocolChange::WriteText(2, 0x0F, 5, Line("9600-7E1-ASCII")), ":0F0647220001");
}

TEST(KxcProtocolChange, MovesStationOneToFive)
{
    Rig r;
    r.set(1, "9600-7E1-ASCII", 5, "9600-7E1-ASCII", false);
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(r.port.written.size(), 2);
    EXPECT_TRUE(r.sent(0).startsWith(":0167001200")) << "identified first";
    // 01+06+47+0B+05+A5 = 103 hex; the low byte 03 gives the check digits FD.
    EXPECT_EQ(r.sent(1), ":0106470B05A5FD\r\n");
    EXPECT_EQ(r.change.statusText(), msg::TxtChangeSuccess);
    // Follows the controller to its new address, so that a further change is sent to where it now
    // answers.
    EXPECT_EQ(r.change.oldAddress(), 5);
    EXPECT_EQ(r.ctl(0).address(), 5);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_EQ(r.timing.PortOwner, OwnerNone);
}

TEST(KxcProtocolChange, NothingChangedSendsOnlyWhatIsAsked)
{
    Rig quiet;
    quiet.set(1, "9600-7E1-ASCII", 1, "9600-7E1-ASCII", false);
    EXPECT_EQ(quiet.result, 1);
    // With address and settings equal on both sides the settings write is left out, and the change
    // still counts as a success.
    EXPECT_EQ(quiet.port.written.size(), 1);  // the identification only
    EXPECT_EQ(quiet.change.statusText(), msg::TxtChangeSuccess);

    Rig sync;
    sync.set(1, "9600-7E1-ASCII", 1, "9600-7E1-ASCII", true);
    EXPECT_EQ(sync.result, 1);
    ASSERT_EQ(sync.port.written.size(), 2);
    // Sent to the unchanged address 1; 01+06+47+22+00+01 = 71 hex, hence 8F.
    EXPECT_EQ(sync.sent(1), ":0106472200018F\r\n");
    EXPECT_EQ(sync.messages, QList<int>{MsgKindSyncSuccess});
    EXPECT_TRUE(sync.change.syncAcknowledged());
    // The other KXC now counts up from the one written; the KXB stays.
    EXPECT_EQ(sync.ctl(1).address(), 2);
    // Still at 3: the numbering reaches the KXCs only, so the one that was at 4 takes 2.
    EXPECT_EQ(sync.ctl(2).address(), 3);
}

TEST(KxcProtocolChange, AsciiToRtuThenSynchroniseAtTheNewSettings)
{
    Rig r;
    r.set(1, "9600-7E1-ASCII", 7, "19200-8N2-RTU", true);
    EXPECT_EQ(r.result, 1);
    ASSERT_EQ(r.port.written.size(), 3);
    // The settings write still goes out in ASCII, because the controller listens at its old
    // settings until it has taken this frame. 07 is the new address and 32 stands for
    // 19200-8N2-RTU.
    EXPECT_EQ(r.sent(1).left(13), ":0106470B0732");
    // The synchronise write is already an RTU frame addressed to station 7, so the port has to be
    // switched over before it is sent.
    EXPECT_EQ(r.port.written.at(2), QByteArray::fromHex("070647220001") + QByteArray::fromHex("FCD2"));
    const LineSettings line = r.port.lineSettings();
    EXPECT_EQ(std::tie(line.baud, line.dataBits, line.parity, line.stopBits), std::make_tuple(19200, 8, 0, 2));
    EXPECT_EQ(r.messages, (QList<int>{MsgKindChangingProtocol, MsgKindSyncSuccess}));
    EXPECT_EQ(r.ctl(0).address(), 7);
    EXPECT_EQ(r.ctl(0).line().text(), "19200-8N2-RTU");
    // The second KXC counts on from the new address 7, not from the old 1, and takes over the line
    // settings too.
    EXPECT_EQ(r.ctl(1).address(), 8);
    EXPECT_EQ(r.ctl(1).line().text(), "19200-8N2-RTU");
    EXPECT_EQ(r.change.current().text(), "19200-8N2-RTU");
}

TEST(KxcProtocolChange, NoAnswerOrWrongAnswerFails)
{
    Rig nobody;
    // No controller sits at 9, so the change already fails at the identification.
    nobody.set(9, "9600-7E1-ASCII", 5, "9600-7E1-ASCII", false);
    EXPECT_EQ(nobody.result, 0);
    EXPECT_EQ(nobody.change.statusText(), msg::MsgChangeTimeout);
    EXPECT_FALSE(nobody.port.isOpen());
    EXPECT_EQ(nobody.timing.PortOwner, OwnerNone);

    // An exception reply is a data error that names the exception; the
    // current settings stay.
    Rig refusing;
    // Station 1 identifies itself as usual but refuses the write to register 470B, so the failure
    // comes at the second step.
    refusing.bus.faults().parse(QStringLiteral("refuse@1=470B"));
    refusing.set(1, "9600-7E1-ASCII", 5, "19200-8N1-ASCII", false);
    EXPECT_EQ(refusing.result, 0);
    EXPECT_EQ(refusing.change.statusText(), QStringLiteral("Write error : illegal data     !!! (exception 03)"));
    EXPECT_EQ(refusing.change.oldAddress(), 1);
    EXPECT_EQ(refusing.change.current().text(), "9600-7E1-ASCII");
}

// The echo is the frame's contents: it must match to the last data byte
// and carry a right checksum, while noise before it and stray or doubled
// bytes after it do not fail a change the controller made.
TEST(KxcProtocolChange, EchoIsComparedOnTheFrameItCameIn)
{
    // 05 is the new address and 43 the settings byte for 38400-8N1-RTU; the ASCII frame carries A5
    // for 9600-7E1-ASCII.
    const QByteArray rtuSent = BuildRtuFrame(QByteArray::fromHex("0106470B0543"));
    const QByteArray asciiSent = BuildAsciiFrame(QByteArray::fromHex("0106470B05A5"));
    QByteArray otherCrc = rtuSent;
    // Byte 7 is the last of the 8-byte frame, its second CRC byte. One flipped bit leaves the
    // contents equal to what was sent, so only a CRC check can reject it.
    otherCrc[7] = char(otherCrc[7] ^ 1);
    struct Case {
        const char* name;
        bool rtu;
        QByteArray reply;
        int result;
        QString status;
    };
    // An exception carries function 86, which is 06 with the high bit set, and then its code. A
    // damaged reply ends as a data error, while one from another station counts as no answer and
    // ends as a time-out.
    const Case cases[] = {
        {"rtu echo", true, rtuSent, 1, msg::TxtChangeSuccess},
        {"rtu other data byte", true, BuildRtuFrame(QByteArray::fromHex("0106470B0542")), 0, msg::MsgChangeDataError},
        {"rtu other crc", true, otherCrc, 0, msg::MsgChangeDataError},
        {"rtu cut short", true, rtuSent.left(7), 0, msg::MsgChangeDataError},
        {"rtu stray bytes after", true, rtuSent + QByteArray::fromHex("00FF"), 1, msg::TxtChangeSuccess},
        {"rtu exception", true, BuildRtuFrame(QByteArray::fromHex("018602")), 0,
         QStringLiteral("Write error : illegal address  !!! (exception 02)")},
        {"rtu unknown exception", true, BuildRtuFrame(QByteArray::fromHex("018607")), 0,
         QStringLiteral("Write error : Unknow Error   !!! (exception 07)")},
        // Only a well-formed exception from the station asked is named.
        {"rtu another station's exception", true, BuildRtuFrame(QByteArray::fromHex("028603")), 0,
         msg::MsgChangeTimeout},
        {"rtu broken exception", true, BuildRtuFrame(QByteArray::fromHex("018603")).left(4) + char(0), 0,
         msg::MsgChangeDataError},
        {"ascii echo", false, asciiSent, 1, msg::TxtChangeSuccess},
        {"ascii noise before", false, QByteArray("\x00#\xFF", 3) + asciiSent, 1, msg::TxtChangeSuccess},
        {"ascii stray bytes after", false, asciiSent + "\x13\x00", 1, msg::TxtChangeSuccess},
        {"ascii glued twice", false, asciiSent + asciiSent, 1, msg::TxtChangeSuccess},
        {"ascii other data", false, BuildAsciiFrame(QByteArray::fromHex("0106470B05A4")), 0,
         msg::MsgChangeDataError},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeSerialPort port;
        LinkTiming timing;
        KxcProtocolChange change(port, timing);
        int result = -1;
        QObject::connect(&change, &KxcProtocolChange::finished, [&](bool ok) { result = ok ? 1 : 0; });
        const char* line = k.rtu ? "38400-8N1-RTU" : "9600-7E1-ASCII";
        // Settings are the same on both sides, so only the address moves and the port keeps its
        // framing for the echo.
        ASSERT_TRUE(change.set(3, 1, Line(line), 5, Line(line), false));
        // The settings write follows within this call, before any tick passes, which is why two
        // frames are already expected next.
        port.inject(KxcIdent(k.rtu));
        ASSERT_EQ(port.written.size(), 2);
        EXPECT_EQ(port.written[1], k.rtu ? rtuSent : asciiSent);
        port.inject(k.reply);
        // Lets replies that never complete a frame run into the time-out. A change that has
        // already ended must keep its result through it.
        port.advanceTicks(KxcProtocolChange::ReplyTimeoutTicks);
        EXPECT_EQ(result, k.result);
        EXPECT_EQ(change.statusText(), k.status);
    }
}

TEST(KxcProtocolChange, PortErrorStopsBeforeAnyWrite)
{
    FakeSerialPort port;
    LinkTiming timing;
    KxcProtocolChange change(port, timing);
    // The open fails inside set(), so the caller learns of it from the return value and
    // errorString(); the change never counts as running.
    port.failNextOpen("permission denied");
    EXPECT_FALSE(change.set(3, 1, Line("9600-7E1-ASCII"), 5, Line("9600-7E1-ASCII"), false));
    EXPECT_EQ(change.errorString(), "permission denied");
    EXPECT_FALSE(change.running());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
}

// The device goes away while the settings write waits for its echo, or while
// the message window pauses the change before the synchronise write: either
// way the change fails with the port's text and nothing more is sent.
TEST(KxcProtocolChange, LostPortIsAFailureNeverASuccess)
{
    for (const bool inPause : {false, true}) {
        FakeSerialPort port;
        LinkTiming timing;
        KxcProtocolChange change(port, timing);
        std::function<void()> resume;
        // Keeps the continuation instead of calling it, so the change stays paused until the test
        // resumes it.
        change.setMessageHook([&](int, std::function<void()> proceed) { resume = std::move(proceed); });
        QList<bool> results;
        QObject::connect(&change, &KxcProtocolChange::finished, [&](bool ok) { results << ok; });
        ASSERT_TRUE(change.set(3, 1, Line("9600-7E1-ASCII"), 5, Line("9600-7E1-ASCII"), true));
        port.inject(KxcIdent(false));
        ASSERT_EQ(port.written.size(), 2);
        if (inPause) {
            // The echo completes the settings write. Since a synchronise was asked for, the
            // message hook is called next and hands over the continuation.
            port.inject(port.written[1]);
            ASSERT_TRUE(resume);
        }
        port.loseDevice("COM3 (/dev/ttyUSB0) was lost");
        // In the pause case the window closes only after the device is gone; this late call must
        // not send the synchronise write.
        if (resume)
            resume();
        port.advanceTicks(KxcProtocolChange::ReplyTimeoutTicks);
        // Comparing the whole list proves that finished() came once, with false, even after the
        // late resume and the time-out.
        EXPECT_EQ(results, QList<bool>{false}) << inPause;
        EXPECT_EQ(change.statusText(), "COM3 (/dev/ttyUSB0) was lost") << inPause;
        EXPECT_EQ(change.portLostText(), "COM3 (/dev/ttyUSB0) was lost");
        EXPECT_EQ(port.written.size(), 2) << inPause;
        EXPECT_FALSE(change.running());
        EXPECT_EQ(timing.PortOwner, OwnerNone);
    }
}

TEST(KxcProtocolChange, AnotherFamilyAtTheAddressGetsNothingWritten)
{
    Rig r;
    // Station 3 is the KXB of the rig. It answers the identification properly, so the change stops
    // because of the family and not for want of an answer.
    r.set(3, "9600-7E1-ASCII", 5, "9600-7E1-ASCII", false);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.change.statusText(), KxcProtocolChange::NotKxcText(3, Family::KXB));
    EXPECT_EQ(r.change.statusText(), "The controller at 03H is a KXB, not a KXC; nothing was written.");
    EXPECT_EQ(r.port.written.size(), 1);  // the identification only
    EXPECT_EQ(r.ctl(2).address(), 3);
}
