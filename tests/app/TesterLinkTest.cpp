/*
 * Drives TesterLink through requests and replies on a fake serial port whose clock the tests move
 * with advanceTicks. A send takes the lock in timing.PortOwner, opens the port, writes the frame
 * and starts an 18-tick trigger that incoming data restarts. The exchange ends at the line feed in
 * ASCII, or when the trigger runs out; then port and lock are released unless repeat mode keeps
 * them. Signals report the toolbar, the repeat state and the result.
 */
#include "app/TesterLink.h"
#include "codec/Messages.h"
#include "serial/FakeSerialPort.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
// Records three of the link's signals in plain members so that tests can compare them after a
// step. Starts with word 804: ASCII on port 3 with 9600 baud and 7 data bits.
class TesterLinkTest : public ::testing::Test {
protected:
    TesterLinkTest()
    {
        settings.CommSettingsWord = 804;
        settings.UnpackSettingsWord();
        QObject::connect(&link, &TesterLink::toolbarEnabledChanged, [this](bool on) { toolbarEnabled = on; });
        QObject::connect(&link, &TesterLink::repeatChanged, [this](bool on) { repeatOn = on; });
        QObject::connect(&link, &TesterLink::exchangeFinished, [this](bool r) { finished << r; });
    }
    // 951 keeps port 3 and selects RTU with 19200 baud and 2 stop bits. Setting the word alone is
    // not enough, because the single settings are separate fields that UnpackSettingsWord fills.
    void useRtu()
    {
        settings.CommSettingsWord = 951;
        settings.UnpackSettingsWord();
    }

    FakeSerialPort port;
    CommSettings settings;
    LinkTiming timing;
    ScriptedPrompts prompts;
    // Comes after the four objects it is built from, since members are initialised in the order of
    // declaration.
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
    EXPECT_EQ(port.ticksLeft(link.testerTrigger()), 18);

    // 10 of the 18 ticks pass before the data; without the restart only 8 would be left.
    port.advanceTicks(10);
    port.inject(":010304");
    EXPECT_EQ(link.rcvText(), ":010304");
    EXPECT_EQ(port.ticksLeft(link.testerTrigger()), 18);  // restarted by the data
    port.inject("00010002F5\r");
    EXPECT_TRUE(port.isOpen());  // the CR alone does not end it
    port.inject("\n");

    EXPECT_EQ(link.rcvText(), ":01030400010002F5");
    EXPECT_FALSE(timing.TesterBusy);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(toolbarEnabled);
    EXPECT_EQ(finished, QList<bool>{true});
    // Far beyond the 18 ticks: a trigger still running after the reply would add a second entry to
    // finished.
    port.advanceTicks(100);
    EXPECT_EQ(finished.size(), 1);  // no late time-out
}

TEST_F(TesterLinkTest, AsciiTimeoutReplacesAPartialReply)
{
    link.sendClicked(":010347000002B3");
    port.inject(":0103");
    // One tick short of the limit, so the partial text is still shown; the next tick puts the
    // time-out message in its place.
    port.advanceTicks(17);
    EXPECT_EQ(link.rcvText(), ":0103");
    port.advanceTicks(1);
    EXPECT_EQ(link.rcvText(), msg::MsgReceivedDataTimeout);
    EXPECT_FALSE(timing.TesterBusy);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(toolbarEnabled);
    EXPECT_EQ(finished, QList<bool>{false});
}

// RTU has no end character, so 18 ticks of silence end the reply. With bytes received that counts
// as success and the text stays; with none it is a time-out, as the second send shows.
TEST_F(TesterLinkTest, RtuReplyIsShownAsItArrivesAndStaysAfterSilence)
{
    useRtu();
    link.sendClicked(" 010347000002D0BF");
    ASSERT_EQ(port.written.size(), 1);
    // The leading space is dropped and the hex digits go out as 8 raw bytes, without CR LF.
    EXPECT_EQ(port.written[0], QByteArray::fromHex("010347000002D0BF"));
    EXPECT_EQ(port.lineSettings().baud, 19200);
    EXPECT_EQ(port.lineSettings().stopBits, 2);

    port.inject(QByteArray::fromHex("010304"));
    EXPECT_EQ(link.rcvText(), "010304");
    port.advanceTicks(17);
    port.inject(QByteArray::fromHex("00010002"));
    EXPECT_EQ(link.rcvText(), "01030400010002");
    // Together with the 17 ticks before the second chunk this makes 34, so the port is still open
    // only because that chunk restarted the count.
    port.advanceTicks(17);
    EXPECT_TRUE(port.isOpen());  // still inside the silence that ends it
    port.advanceTicks(1);
    EXPECT_EQ(link.rcvText(), "01030400010002");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_EQ(finished, QList<bool>{true});

    link.sendClicked(" 010347000002D0BF");
    port.advanceTicks(18);
    EXPECT_EQ(link.rcvText(), msg::MsgReceivedDataTimeout);
    EXPECT_EQ(finished, (QList<bool>{true, false}));
}

TEST_F(TesterLinkTest, PortLockBusyAndEmptyFrameRefuseSending)
{
    EXPECT_FALSE(link.sendClicked(QString()));
    timing.PortOwner = OwnerMonitor;
    EXPECT_FALSE(link.sendClicked(":010347000002B3"));
    // The empty frame and the foreign lock are both refused before the port is touched, and
    // silently, with no prompt.
    EXPECT_TRUE(port.written.isEmpty());
    EXPECT_EQ(port.openCount, 0);
    EXPECT_TRUE(prompts.messages.isEmpty() && prompts.errors.isEmpty());

    timing.PortOwner = OwnerNone;
    ASSERT_TRUE(link.sendClicked(":010347000002B3"));
    EXPECT_FALSE(link.sendClicked(":010347000002B3"));  // waiting for the reply
    EXPECT_EQ(port.written.size(), 1);

    // While the setup dialog owns the port's events the tester ignores them.
    timing.MainPortForTester = false;
    port.inject(":01\r\n");
    port.advanceTicks(18);
    EXPECT_TRUE(link.rcvText().isEmpty());
    // The ignored time-out leaves the exchange pending, so the busy flag stays set.
    EXPECT_TRUE(timing.TesterBusy);
}

TEST_F(TesterLinkTest, PortThatCannotOpenShowsTheSystemTextAndReleasesTheLock)
{
    port.failNextOpen("Permission denied");
    EXPECT_FALSE(link.sendClicked(":010347000002B3"));
    EXPECT_EQ(prompts.errors, QStringList{"Permission denied"});
    EXPECT_FALSE(toolbarEnabled);  // stays disabled until the panel closes
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_FALSE(timing.TesterBusy);

    port.failNextOpen("Permission denied");
    // Repeat begins with a send of its own; when that send fails, repeat mode does not stay on.
    link.repeatClicked(":010347000002B3");
    EXPECT_FALSE(link.repeating());
    EXPECT_FALSE(repeatOn);

    link.closePanel();
    EXPECT_TRUE(toolbarEnabled);
}

TEST_F(TesterLinkTest, RepeatKeepsThePortOpenUntilStopped)
{
    link.repeatClicked(":010347000002B3");
    EXPECT_TRUE(repeatOn);
    EXPECT_TRUE(timing.TesterRepeat);
    EXPECT_EQ(port.written.size(), 1);

    port.inject(":0103\r\n");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerTester);
    EXPECT_FALSE(toolbarEnabled);

    // The test plays the repeat timer by calling repeatTick itself.
    link.repeatTick(":010347000002B3");
    EXPECT_EQ(port.written.size(), 2);
    link.repeatTick(":010347000002B3");  // sends whether or not a reply came
    EXPECT_EQ(port.written.size(), 3);
    // A time-out in repeat mode changes the text shown but does not end the repeat or close the
    // port.
    port.advanceTicks(18);
    EXPECT_EQ(link.rcvText(), msg::MsgReceivedDataTimeout);
    EXPECT_TRUE(port.isOpen());

    // Stopping while a reply is awaited leaves the port to that reply.
    link.repeatTick(":010347000002B3");
    link.repeatClicked(":010347000002B3");
    EXPECT_FALSE(repeatOn);
    EXPECT_TRUE(port.isOpen());
    // The toolbar comes back at the stop itself, although the port closes only with the reply.
    EXPECT_TRUE(toolbarEnabled);
    link.repeatTick(":010347000002B3");
    EXPECT_EQ(port.written.size(), 4);  // no more sends once stopped
    port.inject(":0103\r\n");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);

    // Stopping when idle closes at once.
    link.repeatClicked(":010347000002B3");
    port.inject(":0103\r\n");
    link.repeatClicked(":010347000002B3");
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
}

TEST_F(TesterLinkTest, FrameLongerThanTheSendBufferIsRefused)
{
    // 99 characters plus CR LF make 101 bytes, one more than is accepted; left(98) below gives
    // exactly 100.
    const QString tooLong = ":" + QString(98, u'0');
    EXPECT_FALSE(link.sendClicked(tooLong));
    link.repeatClicked(tooLong);
    EXPECT_FALSE(link.repeating());
    EXPECT_EQ(prompts.errors, (QStringList{TesterLink::FrameTooLongText(), TesterLink::FrameTooLongText()}));
    // The length is checked before the port is opened.
    EXPECT_EQ(port.openCount, 0);
    EXPECT_EQ(timing.PortOwner, OwnerNone);

    ASSERT_TRUE(link.sendClicked(tooLong.left(98)));
    EXPECT_EQ(port.written[0].size(), 100);

    // A frame edited into too long a text while repeating stops the repeat once.
    port.advanceTicks(18);
    // The 18 ticks above ended the accepted frame's exchange by time-out, so the repeat starts
    // from an idle link.
    link.repeatClicked(":010347000002B3");
    link.repeatTick(tooLong);
    EXPECT_FALSE(link.repeating());
    // Two errors from the refusals at the start plus one from this tick.
    EXPECT_EQ(prompts.errors.size(), 3);
}

TEST_F(TesterLinkTest, CloseWhileWaitingReleasesEverything)
{
    link.repeatClicked(":010347000002B3");
    // Closes with repeat mode on and a reply still outstanding, so timer flag, busy flag, port and
    // lock all have to be undone in one call.
    link.closePanel();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(timing.TesterRepeat);
    EXPECT_FALSE(repeatOn);
    EXPECT_FALSE(timing.TesterBusy);
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(toolbarEnabled);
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
    // The loss comes while a reply is awaited, so the trigger is running; it has to stop too, or
    // the 40 ticks below would report a failed exchange.
    port.loseDevice(QStringLiteral("COM3 (/dev/ttyUSB0) was lost"));
    EXPECT_FALSE(repeatOn);
    EXPECT_FALSE(timing.TesterRepeat || timing.TesterBusy);
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    EXPECT_TRUE(toolbarEnabled);
    EXPECT_EQ(prompts.errors, QStringList{"COM3 (/dev/ttyUSB0) was lost"});
    EXPECT_EQ(lost.size(), 1);
    port.advanceTicks(40);
    EXPECT_TRUE(finished.isEmpty());  // no time-out after the loss
    link.repeatTick(QStringLiteral(":010347000002"));
    EXPECT_EQ(port.written.size(), 1);  // repeat mode ended with the device

    // Back again: Send opens the port anew.
    EXPECT_TRUE(link.sendClicked(QStringLiteral(":010347000002")));
    EXPECT_EQ(port.openCount, 2);
    EXPECT_EQ(port.written.size(), 2);
}
