/*
 * Drives the tester's serial exchange against a fake port whose data and clock ticks the tests
 * supply by hand. A click takes the port lock, opens the port and writes the frame; a reply, a
 * time-out or a lost device then ends the wait. A single send closes the port and frees the lock
 * at that point, while repeat mode holds both until it is stopped. The tests follow this through
 * the shared timing flags, the signals of the link and the prompts.
 */
#include "tester/TesterLink.h"
#include "codec/FrameCodec.h"
#include "codec/Messages.h"
#include "serial/FakeSerialPort.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
// The link works on the port, settings, timing and prompts by reference, so these are declared
// before it and outlive it. A test may change settings or the lock owner between two sends, and
// the link picks that up at the next one.
class TesterLinkTest : public ::testing::Test {
protected:
    TesterLinkTest()
    {
        // The packed word must be unpacked before the single settings are valid. The first test
        // sees this one on the port as 9600 baud, 7 data bits and parity 1, in ASCII mode.
        settings.CommSettingsWord = 804;
        settings.UnpackSettingsWord();
        QObject::connect(&link, &TesterLink::toolbarEnabledChanged, [this](bool on) { toolbarEnabled = on; });
        QObject::connect(&link, &TesterLink::repeatChanged, [this](bool on) { repeatOn = on; });
        // True stands for a reply and false for a time-out. Keeping a list rather than the last
        // value lets the tests notice an exchange that is reported twice.
        QObject::connect(&link, &TesterLink::exchangeFinished, [this](bool r) { finished << r; });
    }
    void useRtu()
    {
        settings.CommSettingsWord = 951;
        settings.UnpackSettingsWord();
    }

    FakeSerialPort port;
    CommSettings settings;
    LinkTiming timing;
    ScriptedPrompts prompts;
    TesterLink link {port, settings, timing, prompts};
    bool toolbarEnabled = true;
    bool repeatOn = false;
    QList<bool> finished;
};
}  // namespace

TEST_F(TesterLinkTest, AsciiReplyEndsAtTheLineFeed)
{
    // An edited frame goes out as typed, its checksum unchecked.
    ASSERT_TRUE(link.sendClicked(":0103FFFF"));
    ASSERT_EQ(port.written.size(), 1);
    EXPECT_EQ(port.written[0], QByteArray(":0103FFFF\r\n"));
    EXPECT_EQ(port.portNumber(), 3);
    EXPECT_EQ(port.lineSettings().baud, 9600);
    EXPECT_EQ(port.lineSettings().dataBits, 7);
    EXPECT_EQ(port.lineSettings().parity, 1);
    EXPECT_EQ(timing.PortOwner, OwnerTester);
    EXPECT_TRUE(timing.TesterBusy);
    EXPECT_FALSE(toolbarEnabled);

    // 10 and 17 ticks make 27, well past the limit of 18, yet the port is still open because the
    // first part of the reply restarted the count.
    port.advanceTicks(10);
    port.inject(":010304");
    port.advanceTicks(17);  // the time-out counts again from the data
    port.inject("00010002F5\r");
    EXPECT_TRUE(port.isOpen());  // the CR alone does not end it
    EXPECT_TRUE(link.rcvText().isEmpty());
    port.inject("\n");

    // The box shows the frame without its CR and LF. The single line feed also closes the port,
    // frees the lock and enables the toolbar, with no tick in between.
    EXPECT_EQ(link.rcvText(), ":01030400010002F5");
    EXPECT_FALSE(timing.TesterBusy);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(toolbarEnabled);
    EXPECT_EQ(finished, QList<bool>{true});
    port.advanceTicks(100);
    EXPECT_EQ(finished.size(), 1);  // no late time-out

    // A device that ends its frame with a bare LF: the box shows all of it.
    ASSERT_TRUE(link.sendClicked(":0103FFFF"));
    port.inject(":0103020190\n");
    EXPECT_EQ(link.rcvText(), ":0103020190");
}

// The reply box shows the reply frame only: not the noise before it, not
// stray bytes or a second copy after it, not another station's answer.
TEST_F(TesterLinkTest, TheReplyFrameIsShownWhateverSurroundsIt)
{
    const QByteArray ascii = ":010302019069\r\n";
    const QByteArray rtu = QByteArray::fromHex("01030201907C8D");
    struct Case {
        const char* name;
        bool rtu;
        QByteArray line;
        QString shown;
        bool replied;
    };
    // The ASCII cases have to come first: useRtu() switches the shared settings for the rest of
    // the test, and nothing switches them back.
    const Case cases[] = {
        {"ascii noise before", false, QByteArray("00CF\x00#\xFF") + ascii, ":010302019069", true},
        {"ascii stray bytes after", false, ascii + "\x13\x00", ":010302019069", true},
        {"ascii glued twice", false, ascii + ascii, ":010302019069", true},
        {"ascii another station first", false, ":020302019068\r\n" + ascii, ":010302019069", true},
        {"ascii noise only", false, "00CF", msg::MsgReceivedDataTimeout, false},
        {"rtu noise before", true, QByteArray::fromHex("0023FF") + rtu, "01030201907C8D", true},
        {"rtu stray bytes after", true, rtu + QByteArray::fromHex("13FF"), "01030201907C8D", true},
        {"rtu exception", true, QByteArray::fromHex("018302C0F1"), "018302C0F1", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.rtu)
            useRtu();
        finished.clear();
        ASSERT_TRUE(link.sendClicked(k.rtu ? " 010347000001" : ":010347000001B4"));
        port.inject(k.line);
        // Running the full time-out ends the noise-only case with false. In the other cases the
        // single true in the list shows that no time-out was reported on top of the reply.
        port.advanceTicks(timing.TesterTimeoutTicks);
        EXPECT_EQ(link.rcvText(), k.shown);
        EXPECT_EQ(finished, QList<bool>{k.replied});
        EXPECT_FALSE(port.isOpen());
    }
}

// The time-out falls on the 18th tick after the last data, not on the 17th. Until then the partial
// text is kept out of the box, and afterwards the message stands there in its place.
TEST_F(TesterLinkTest, AsciiTimeoutReplacesAPartialReply)
{
    link.sendClicked(":010347000002B3");
    port.inject(":0103");
    port.advanceTicks(17);
    EXPECT_TRUE(link.rcvText().isEmpty());
    EXPECT_TRUE(port.isOpen());
    port.advanceTicks(1);
    EXPECT_EQ(link.rcvText(), msg::MsgReceivedDataTimeout);
    EXPECT_FALSE(timing.TesterBusy);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(toolbarEnabled);
    EXPECT_EQ(finished, QList<bool>{false});
}

TEST_F(TesterLinkTest, RtuReplyEndsByItsLengthNotBySilence)
{
    useRtu();
    link.sendClicked(" 010347000002D0BF");
    ASSERT_EQ(port.written.size(), 1);
    // The leading blank belongs to the text form only; the port gets the eight bytes that the hex
    // pairs spell.
    EXPECT_EQ(port.written[0], QByteArray::fromHex("010347000002D0BF"));
    EXPECT_EQ(port.lineSettings().baud, 19200);
    EXPECT_EQ(port.lineSettings().stopBits, 2);

    const QByteArray reply = BuildRtuFrame(QByteArray::fromHex("01030400010002"));
    // The third byte is the byte count 04, so the whole reply is 3+4+2 = 9 bytes long. A pause of
    // 17 ticks after these three must not end it, and the remaining six end it without any tick.
    port.inject(reply.left(3));
    port.advanceTicks(17);
    EXPECT_TRUE(port.isOpen());
    port.inject(reply.mid(3));
    EXPECT_EQ(link.rcvText(), QString::fromLatin1(reply.toHex().toUpper()));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_EQ(finished, QList<bool>{true});

    link.sendClicked(" 010347000002D0BF");
    port.advanceTicks(18);
    EXPECT_EQ(link.rcvText(), msg::MsgReceivedDataTimeout);
    EXPECT_EQ(finished, (QList<bool>{true, false}));
}

// Three reasons to refuse a send: an empty text, a port held by the monitor, and a reply still
// awaited. The first two are turned down before the port is opened, and without a prompt.
TEST_F(TesterLinkTest, PortLockBusyAndEmptyFrameRefuseSending)
{
    EXPECT_FALSE(link.sendClicked(QString()));
    timing.PortOwner = OwnerMonitor;
    EXPECT_FALSE(link.sendClicked(":010347000002B3"));
    EXPECT_TRUE(port.written.isEmpty());
    EXPECT_EQ(port.openCount, 0);
    EXPECT_TRUE(prompts.messages.isEmpty() && prompts.errors.isEmpty());

    timing.PortOwner = OwnerNone;
    ASSERT_TRUE(link.sendClicked(":010347000002B3"));
    EXPECT_FALSE(link.sendClicked(":010347000002B3"));  // waiting for the reply
    EXPECT_EQ(port.written.size(), 1);
}

// A failed open gives back the lock and the busy flag at once, but the toolbar comes back only
// with closePanel(). Repeat mode must not stay on after such a failure either.
TEST_F(TesterLinkTest, PortThatCannotOpenShowsTheSystemTextAndReleasesTheLock)
{
    port.failNextOpen("Permission denied");
    EXPECT_FALSE(link.sendClicked(":010347000002B3"));
    EXPECT_EQ(prompts.errors, QStringList{"Permission denied"});
    EXPECT_FALSE(toolbarEnabled);  // stays disabled until the panel closes
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_FALSE(timing.TesterBusy);

    port.failNextOpen("Permission denied");
    link.repeatClicked(":010347000002B3");
    EXPECT_FALSE(link.repeating());
    EXPECT_FALSE(repeatOn);

    link.closePanel();
    EXPECT_TRUE(toolbarEnabled);
}

TEST_F(TesterLinkTest, RepeatKeepsThePortOpenUntilStopped)
{
    // The first click sends a frame right away; later frames go out only on repeatTick().
    link.repeatClicked(":010347000002B3");
    EXPECT_TRUE(repeatOn);
    EXPECT_TRUE(timing.TesterRepeat);
    EXPECT_EQ(port.written.size(), 1);

    // Even this short frame ends the wait, as the next tick is free to send. Unlike after a single
    // send, the port and its lock are kept.
    port.inject(":0103\r\n");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerTester);
    EXPECT_FALSE(toolbarEnabled);

    link.repeatTick(":010347000002B3");
    EXPECT_EQ(port.written.size(), 2);
    // A tick while the reply is awaited sends nothing into that reply.
    link.repeatTick(":010347000002B3");
    EXPECT_EQ(port.written.size(), 2);
    // A time-out in repeat mode shows its message but does not stop the repeat: the following tick
    // sends the third frame.
    port.advanceTicks(18);
    EXPECT_EQ(link.rcvText(), msg::MsgReceivedDataTimeout);
    EXPECT_TRUE(port.isOpen());
    link.repeatTick(":010347000002B3");
    EXPECT_EQ(port.written.size(), 3);

    // Stopping while a reply is awaited leaves the port to that reply.
    link.repeatClicked(":010347000002B3");
    EXPECT_FALSE(repeatOn);
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(toolbarEnabled);
    link.repeatTick(":010347000002B3");
    EXPECT_EQ(port.written.size(), 3);  // no more sends once stopped
    port.inject(":0103\r\n");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);

    // Stopping when idle closes at once.
    link.repeatClicked(":010347000002B3");
    port.inject(":0103\r\n");
    // The second click is the stop. The reply is already in, so there is nothing to wait for and
    // the port closes within the call.
    link.repeatClicked(":010347000002B3");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
}

TEST_F(TesterLinkTest, FrameLongerThanTheSendBufferIsRefused)
{
    // The colon and 98 zeros make 99 characters, and CR LF brings them to 101. The limit is 100
    // bytes with the line end, so the same text cut to 98 characters just fits.
    const QString tooLong = ":" + QString(98, u'0');
    EXPECT_FALSE(link.sendClicked(tooLong));
    link.repeatClicked(tooLong);
    EXPECT_FALSE(link.repeating());
    EXPECT_EQ(prompts.errors, (QStringList{TesterLink::FrameTooLongText(), TesterLink::FrameTooLongText()}));
    EXPECT_EQ(port.openCount, 0);
    EXPECT_EQ(timing.PortOwner, OwnerNone);

    ASSERT_TRUE(link.sendClicked(tooLong.left(98)));
    EXPECT_EQ(port.written[0].size(), 100);

    // A frame edited into too long a text while repeating stops the repeat once.
    port.advanceTicks(18);
    link.repeatClicked(":010347000002B3");
    // The reply to the first frame is still awaited here. The length is checked all the same, so
    // the repeat ends now instead of at a later tick.
    link.repeatTick(tooLong);
    EXPECT_FALSE(link.repeating());
    EXPECT_EQ(prompts.errors.size(), 3);
}

TEST_F(TesterLinkTest, CloseWhileWaitingReleasesEverythingOnceTheReplyIsIn)
{
    link.repeatClicked(":010347000002B3");
    // Closing the panel drops the repeat and busy flags at once, but the port stays with the reply
    // in flight. That is why the next send is refused although TesterBusy is already false.
    link.closePanel();
    EXPECT_FALSE(timing.TesterRepeat);
    EXPECT_FALSE(repeatOn);
    EXPECT_FALSE(timing.TesterBusy);
    // The reply in flight gets its time-out before the port closes.
    EXPECT_TRUE(port.isOpen());
    EXPECT_FALSE(link.sendClicked(":010347000002B3"));
    port.advanceTicks(18);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(toolbarEnabled);
    EXPECT_TRUE(link.rcvText().isEmpty());  // no longer shown
    EXPECT_TRUE(link.sendClicked(":010347000002B3"));  // usable at the next opening

    link.clearResult();
    EXPECT_TRUE(link.rcvText().isEmpty());
}

TEST_F(TesterLinkTest, LostDeviceEndsRepeatFreesTheLockAndSays)
{
    QStringList lost;
    QObject::connect(&link, &TesterLink::portLost, [&](const QString& t) { lost << t; });
    link.repeatClicked(QStringLiteral(":010347000002"));
    ASSERT_TRUE(repeatOn);
    ASSERT_EQ(timing.PortOwner, OwnerTester);
    // The loss comes while a reply is awaited in repeat mode, so both the exchange and the repeat
    // have to be undone. The user gets one error prompt, and portLost is emitted once.
    port.loseDevice(QStringLiteral("COM3 (/dev/ttyUSB0) was lost"));
    EXPECT_FALSE(repeatOn);
    EXPECT_FALSE(timing.TesterRepeat || timing.TesterBusy);
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(toolbarEnabled);
    EXPECT_EQ(prompts.errors, QStringList{"COM3 (/dev/ttyUSB0) was lost"});
    EXPECT_EQ(lost.size(), 1);
    // 40 ticks are more than twice the time-out, enough for a wait left running to show up in the
    // list.
    port.advanceTicks(40);
    EXPECT_TRUE(finished.isEmpty());  // no time-out after the loss
    link.repeatTick(QStringLiteral(":010347000002"));
    EXPECT_EQ(port.written.size(), 1);  // repeat mode ended with the device

    // Back again: Send opens the port anew.
    EXPECT_TRUE(link.sendClicked(QStringLiteral(":010347000002")));
    EXPECT_EQ(port.openCount, 2);
    EXPECT_EQ(port.written.size(), 2);
}
