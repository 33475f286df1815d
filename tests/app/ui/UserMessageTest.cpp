// The user-message window: texts and buttons by kind, and its self-closing
// through the main window's Timer1.
#include "app/ui/TMainForm.h"
#include "codec/UserPrompts.h"
#include "codec/UpdateMessage.h"
#include "fwupdate/ui/TDISPUPDATE.h"
#include "serial/FakeSerialPort.h"
#include "support/GuiApp.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kx;

namespace {
// Builds a main form whose timer drives the message windows. Members are constructed in this order
// and destroyed in reverse: the application guard must exist before any widget, and the form must
// go before the state, prompts and ports it was given.
struct UserMessageTest : ::testing::Test {
    UserMessageTest()
    {
        WindowSet w;
        // Gives the form its way to close an open message window without holding a pointer to it.
        w.closeUserMessage = &TDISPUPDATE::CloseOpen;
        form.setWindows(w);
    }
    test::GuiAppGuard app;
    AppState state;
    ScriptedPrompts prompts;
    FakeSerialPort mainPort, secondPort;
    TMainForm form {state, prompts, mainPort, secondPort};
};
}  // namespace

TEST_F(UserMessageTest, EachKindShowsItsTextsButtonAndClosingTime)
{
    // In each row either the button shows or closeMs is above zero, never both: a message that
    // does not close itself needs the button. A closeMs of 0 means the timer must stay off.
    const struct {
        int kind;
        const char* line1;
        const char* line2;
        bool button;
        int closeMs;
    } cases[] = {
        {0, "READY TO UPDATE KXC FIRMWARE", "PLEASE WAIT A FEW SECOND FOR KXC RE-INITIAL", false, 3000},
        {251, "COMMUNICATION AUTO SYNCHRONIZE SUCCESS", "CONNECT KXC5000 AND RE-POWER ON TO ENABLE AUTO SYNC.", false, 3000},
        {252, "CHANGING THE PROTOCOL...", "PLEASE WAIT FOR A WHILE.", false, 500},
        {254, "UPDATE SUCESSED", "YOU CAN ENJOY THE NEW FIRMWARE NOW", false, 2500},
        {255, "UPDATE SUCESSED", "RE-POWER ON TO ENABLE NEW FIRMWARE", true, 0},
        {7, "READY TO UPDATE KXC FIRMWARE", "PLEASE TURN OFF KXC POWER AND RE-POWER ON", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        form.timer1()->stop();
        // No row uses 1500, so an interval left from the row before cannot pass for the right one.
        // Kinds 0 and 251 both expect 3000, for example.
        form.timer1()->setInterval(1500);
        TDISPUPDATE w(c.kind, form.timer1(), &form);
        w.open();
        EXPECT_EQ(TDISPUPDATE::Open(), &w);
        EXPECT_EQ(w.findChild<QLabel*>("PWRLB1")->text(), QString::fromLatin1(c.line1));
        EXPECT_EQ(w.findChild<QLabel*>("PWRLB2")->text(), QString::fromLatin1(c.line2));
        // isVisible() is true only inside a shown window, so this check has to follow open().
        EXPECT_EQ(w.findChild<QPushButton*>("Button1")->isVisible(), c.button);
        EXPECT_EQ(form.timer1()->isActive(), c.closeMs > 0);
        if (c.closeMs > 0)
            EXPECT_EQ(form.timer1()->interval(), c.closeMs);
        EXPECT_EQ(UpdateMessage::For(c.kind).closeMs, c.closeMs);
        w.close();
    }
}

TEST_F(UserMessageTest, Timer1ClosesItOnlyWhileFirmwareOrDeviceSetupIsActive)
{
    // Pass 0 sets neither flag, pass 1 only the firmware channel, pass 2 only device setup. The
    // window must survive the tick in pass 0 and close in the other two.
    for (int flag = 0; flag < 3; ++flag) {
        SCOPED_TRACE(flag);
        state.timing.FirmwareChannelActive = flag == 1;
        state.timing.DeviceSetupMode = flag == 2;
        TDISPUPDATE w(MsgKindBeforeRestart, form.timer1(), &form);
        w.open();
        ASSERT_TRUE(form.timer1()->isActive());
        // Calls the timer's handler directly instead of waiting out the interval, which keeps the
        // test quick and its order fixed.
        form.Timer1Timer();
        EXPECT_EQ(w.isVisible(), flag == 0);
        EXPECT_EQ(form.timer1()->isActive(), flag == 0);
        w.close();
        // In pass 0 the tick leaves the timer running, so it is stopped here before the window it
        // was given goes out of scope.
        form.timer1()->stop();
    }
    // The OK of a KXB's message closes it as well.
    TDISPUPDATE w(MsgKindKxbUpdated, form.timer1(), &form);
    w.open();
    w.findChild<QPushButton*>("Button1")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}
