// The monitor window on the fake port: slots, front panel, menus, debug
// panel, trend view and closing, driven through the window's own handlers
// and checked by control name.
#include "../MonitorRig.h"

#include "monitor/ui/ClickPanel.h"
#include "monitor/ui/FrontPanel.h"
#include "monitor/ui/LedIndicator.h"
#include "monitor/ui/MonitorColours.h"
#include "monitor/ui/OutputGauge.h"
#include "monitor/ui/ParamPageView.h"
#include "monitor/ui/RoundPanel.h"
#include "monitor/page/ParamPageModel.h"
#include "monitor/ui/TPMonitor.h"
#include "monitor/ui/TrendView.h"

#include "codec/Messages.h"
#include "codec/UserPrompts.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QShortcut>
#include <QStatusBar>
#include <QMouseEvent>

#include "support/GuiApp.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kx;
using kx::test::MonitorRig;

namespace {


// Each test gets its own scripted bus and a window polling it. The usual order is addController to
// script a controller and set the slot's address, RunBt0Click to connect the slot, then polled to
// let replies arrive. Widgets are looked up by object name, so renaming a control in the window
// breaks the tests at run time, not at compile time.
class MonitorWindow : public ::testing::Test {
protected:
    // The application object has to exist before any widget is built, and the rig before the
    // window, because the window's constructor takes the rig's link.
    void SetUp() override
    {
        kx::test::EnsureGuiApp();
        rig = std::make_unique<MonitorRig>();
        TPMonitorParts parts;
        parts.displayHeight = 658;
        w = std::make_unique<TPMonitor>(rig->link, prompts, parts);
        w->show();
    }
    void TearDown() override
    {
        // The window goes first because it was built on the link that the rig owns. The member
        // order below, with the window declared last, gives the same sequence.
        w.reset();
        rig.reset();
    }

    // A missing name records a failure but does not stop the test, and null is still returned.
    // Where the name itself is in doubt, check the result with ASSERT before using it.
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        T* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    // Reads a caption from either kind of control. It calls findChild directly for the label,
    // since find would count a button's name as a failure before the button had been tried.
    QString text(const QString& name) const
    {
        if (auto* l = w->findChild<QLabel*>(name))
            return l->text();
        if (auto* b = w->findChild<QPushButton*>(name))
            return b->text();
        ADD_FAILURE() << "no text control " << name.toStdString();
        return {};
    }
    QAction* action(const QString& name) const { return find<QAction>(name); }
    QColor led(const QString& name) const { return find<LedIndicator>(name)->colour(); }
    // Tests the control's own hidden flag, not whether it can be seen on screen. A control that
    // was not itself hidden still counts as shown when its parent is hidden.
    bool shown(const QString& name) const { return !find(name)->isHidden(); }

    // The slot counts from 0, while the address is the controller's place on the bus, so the two
    // are independent. The controller is scripted before the spin box changes, because on a
    // connected slot a new address starts identification. The slot is not connected here.
    void addController(int slot, int address, int model, std::map<int, int> regs)
    {
        rig->bus[address].model = model;
        rig->bus[address].regs = std::move(regs);
        find<QSpinBox>(QStringLiteral("ComAddr%1").arg(slot))->setValue(address);
    }
    // Steps until every connected slot has reported its status, then lets a
    // few more exchanges pass so that the cycle has come round.
    bool polled(int steps = 400)
    {
        // A status byte of 255 stands for no status yet. With no slot connected the condition
        // holds at once. It also holds for slots that reported earlier, so on a repeated call the
        // extra steps below do the real waiting.
        const bool reported = rig->runUntil(
            [&] {
                for (int i = 0; i < 4; ++i)
                    if (rig->state.slotConnected[i] && rig->state.slotState[i].statusByte == 255)
                        return false;
                return true;
            },
            steps);
        // The condition is never true, so this runs for its full 60 steps. Tests that change a
        // register or the selection and then call polled again rely on these steps for the new
        // values to arrive.
        rig->runUntil([] { return false; }, 60);
        return reported;
    }

    // Lets the next reply go unanswered and steps until slot 0 has counted
    // that one time-out.
    bool timeOutOnce()
    {
        // The handler stays installed in the rig after this function returns, so the counter is
        // shared and not a local captured by reference. Once it has fallen from 1 to 0, later
        // replies pass unchanged.
        auto drop = std::make_shared<int>(1);
        rig->tamper = [drop](const kx::test::Request&, QByteArray& reply) {
            if (*drop > 0) {
                --*drop;
                reply.clear();
            }
        };
        // The comparison is with exactly 1, so slot 0 must have no errors counted when this is
        // called.
        return rig->runUntil([&] { return rig->state.errorCount[0] == 1; });
    }

    ScriptedPrompts prompts;
    std::unique_ptr<MonitorRig> rig;
    std::unique_ptr<TPMonitor> w;
};

// Registers hold raw values: with one decimal, 250 in 0x4700 is shown as 25.0 and 300 in 0x4701 as
// 30.0, while 455 in 0x4702 reaches the output gauge unscaled. Several tests share the map, so one
// that needs another value changes a copy.
const std::map<int, int> Kxb = {{0x4700, 250},  {0x4701, 300}, {0x4702, 455}, {0x4703, 0},
                                {0x4717, 0},    {0x471A, 0},   {0x4724, 1},   {0x4725, 1},
                                {0x4728, 0x54}, {0x472A, 0x0150}};

}  // namespace

TEST_F(MonitorWindow, StartsWithNothingConnectedAndMenusOff)
{
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i);
        EXPECT_EQ(text("RunBt" + n), "Connect");
        EXPECT_EQ(find<ClickPanel>("Adr" + n + "Lb")->colour(), colours::Grey);
        EXPECT_EQ(text("PV" + n), "") << "nothing measured, nothing shown";
        EXPECT_EQ(text("SV" + n), "");
        EXPECT_FALSE(shown("OUT1" + n));
        EXPECT_FALSE(shown("StatusPl" + n));
    }
    EXPECT_FALSE(find<QMenu>("FILE1")->menuAction()->isEnabled());
    EXPECT_FALSE(find<QMenu>("PARAMETER1")->menuAction()->isEnabled());
    EXPECT_FALSE(find<QMenu>("VIEW1")->menuAction()->isEnabled());
    EXPECT_TRUE(find<QMenu>("Device2")->menuAction()->isEnabled());
    EXPECT_FALSE(shown("DebugPL"));
    EXPECT_FALSE(shown("ErrMessage"));
    EXPECT_EQ(text("ErrMessage"), "NO Error !!!");
    EXPECT_FALSE(shown("DrawIme"));
    EXPECT_EQ(led("ATLED"), colours::Grey);
    EXPECT_FALSE(w->trendTimerRunning());
}

TEST_F(MonitorWindow, MenusHaveAltLettersAndF10OpensTheFirstUsable)
{
    EXPECT_TRUE(test::MenuLettersAreUnique(w->menuBar()));
    // FILE waits for a connected controller: F10 opens DEVICE.
    emit w->findChild<QShortcut*>("MenuBarKey")->activated();
    EXPECT_EQ(w->menuBar()->activeAction(), find<QMenu>("Device2")->menuAction());
}

TEST_F(MonitorWindow, ConnectShowsTheControllerLive)
{
    addController(0, 5, 'B', Kxb);
    w->RunBt0Click(0);
    EXPECT_EQ(text("RunBt0"), "Cancel");
    EXPECT_EQ(find<ClickPanel>("Adr0Lb")->colour(), colours::SkyBlue);
    EXPECT_EQ(action("Device01")->text(), "DEVICE &1 (ACTIVE)");
    EXPECT_EQ(find<RoundPanel>("SelPanel0")->colour(), colours::Yellow);
    EXPECT_TRUE(find<QMenu>("FILE1")->menuAction()->isEnabled());
    EXPECT_TRUE(find<QMenu>("VIEW1")->menuAction()->isEnabled());
    EXPECT_TRUE(action("SETTING1")->isChecked());
    EXPECT_TRUE(w->trendTimerRunning());
    ASSERT_TRUE(polled());

    EXPECT_EQ(rig->requests.first().address, 5);
    EXPECT_EQ(text("PV0"), "25.0");
    EXPECT_EQ(text("SV0"), "30.0");
    EXPECT_EQ(w->findChild<FrontPanel*>("KXA1")->pvText(), "25.0");
    EXPECT_EQ(w->findChild<FrontPanel*>("KXA1")->svText(), "30.0");
    EXPECT_EQ(w->findChild<FrontPanel*>("KXA1")->frontPicture(), "ImeB1");
    // heat/cool 0 on a KXB: one output (heat colours) and alarm 3 instead of output 2
    EXPECT_TRUE(shown("OUT10"));
    EXPECT_EQ(find<OutputGauge>("OUT10")->value(), 455);
    EXPECT_EQ(find<OutputGauge>("OUT10")->foreColour(), colours::Fuchsia);
    EXPECT_EQ(find<QLabel>("O1Lb0")->palette().color(QPalette::WindowText), colours::Red);
    EXPECT_FALSE(shown("OUT20"));
    EXPECT_TRUE(shown("ALM3LED0"));
    EXPECT_TRUE(shown("Out1Qty"));
    EXPECT_FALSE(shown("Out2Qty"));
    // status 0x54: out 1, C, alarm 1
    EXPECT_EQ(text("DegLb0"), "C");
    EXPECT_EQ(led("ALM1LED0"), colours::Red);
    EXPECT_EQ(led("ALM2LED0"), colours::Silver);
    EXPECT_EQ(led("ALM1LED"), colours::Red);
    EXPECT_EQ(led("DegC"), colours::Yellow);
    EXPECT_EQ(led("O1LED"), colours::Lime);
    EXPECT_EQ(led("ATLED"), colours::Grey);
    // Yellow while its page groups are being read.
    EXPECT_EQ(led("RunLED0"), rig->state.requestKind >= 15 ? colours::Yellow : colours::Lime);
}

TEST_F(MonitorWindow, PvErrorWordShowsItsTextCentredOnTheFrontPanel)
{
    auto regs = Kxb;
    // The top bit alone does not make an error word: 0xFF9C is an ordinary negative PV, -10.0 with
    // one decimal, whereas 0x8003 has to appear as text.
    regs[0x4700] = 0x8003;
    addController(0, 1, 'B', regs);
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    EXPECT_EQ(text("PV0"), "No connect");
    auto* pvDisp = find<QLabel>("PVDisp");
    EXPECT_EQ(pvDisp->text(), "No connect");
    EXPECT_TRUE(pvDisp->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(pvDisp->font().pointSize(), 14);
    EXPECT_EQ(find<QLabel>("PV0")->font().pointSize(), 8);
    // the error word is not a PV: the trend keeps the last good value (none yet)
    w->Timer1Timer();
    w->Timer1Timer();
    EXPECT_EQ(w->trend().slot(0).TrendMax, 0);
}

TEST_F(MonitorWindow, KxaUsesItsOwnFaceAndLedPlaces)
{
    addController(0, 1, 'A', {{0x4700, 1234}, {0x4701, 1000}, {0x4710, 0}, {0x471A, 1}});
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    auto* front = w->findChild<FrontPanel*>("KXA1");
    EXPECT_EQ(front->frontPicture(), "ImeA1");
    EXPECT_TRUE(find("O2LED")->isHidden());
    EXPECT_TRUE(find("ALM3LED")->isHidden());
    // Both faces use the same lamp widgets, which are moved when the face changes. The positions
    // must therefore be read while the KXA is still on the front panel.
    const int atA = find("ATLED")->x();
    const int o1A = find("O1LED")->x();
    // Input type 0 shows whole degrees, so 1234 tenths become 123. With input type 11 the same
    // register value is shown as 123.4.
    EXPECT_EQ(text("PV0"), "123");  // rounded tenths for the sensor type

    addController(1, 2, 'G', {{0x4700, 100}, {0x4724, 1}, {0x4725, 1}});
    w->RunBt0Click(1);
    ASSERT_TRUE(polled());
    // Selects slot 1, the argument, for the front panel; as with RunBt0Click, the 0 in the name is
    // not the slot.
    w->Adr0LbClick(1);
    ASSERT_TRUE(polled());
    EXPECT_EQ(front->frontPicture(), "ImeB1");
    EXPECT_FALSE(find("O2LED")->isHidden());
    // The differences are old position minus new, so on the second face ATLED stands 5 pixels and
    // O1LED 15 pixels further left than on the KXA's.
    EXPECT_EQ(atA - find("ATLED")->x(), 5);
    EXPECT_EQ(o1A - find("O1LED")->x(), 15);
    EXPECT_EQ(find<RoundPanel>("SelPanel1")->colour(), colours::Yellow);
    EXPECT_EQ(find<RoundPanel>("SelPanel0")->colour(), colours::Silver);
}

TEST_F(MonitorWindow, NewAddressOfAConnectedSlotIsIdentifiedAgain)
{
    addController(0, 1, 'B', Kxb);
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    for (int i = 0; i < 5; ++i)
        w->Timer1Timer();
    ASSERT_EQ(w->trend().slot(0).TrendTicks, 5);
    rig->bus[7].model = 'G';
    rig->bus[7].regs = {{0x4700, 77}, {0x4724, 1}, {0x4725, 1}};
    find<QSpinBox>("ComAddr0")->setValue(7);
    EXPECT_EQ(w->trend().slot(0).TrendTicks, 0);  // the history was another controller's
    ASSERT_TRUE(rig->runUntil([&] { return rig->state.slotState[0].slotFamily == Family::KX3; }));
    EXPECT_EQ(rig->last().address, 7);
    ASSERT_TRUE(rig->runUntil([&] { return text("PV0") == "7.7"; }));
}

TEST_F(MonitorWindow, DeviceMenuShortcutTogglesTheSlotLikeItsButton)
{
    addController(2, 3, 'B', Kxb);
    QAction* d3 = action("Device21");
    EXPECT_EQ(d3->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F3));
    d3->trigger();
    EXPECT_TRUE(rig->state.slotConnected[2]);
    EXPECT_EQ(text("RunBt2"), "Cancel");
    EXPECT_EQ(d3->text(), "DEVICE &3 (ACTIVE)");
    d3->trigger();
    EXPECT_FALSE(rig->state.slotConnected[2]);
    EXPECT_EQ(text("RunBt2"), "Connect");
    EXPECT_EQ(d3->text(), "DEVICE &3");
    EXPECT_FALSE(w->trendTimerRunning());
    EXPECT_FALSE(find<QMenu>("PARAMETER1")->menuAction()->isEnabled());

    // From the keyboard: Enter on the focused button presses it, as Space does.
    auto* run = find<QPushButton>("RunBt2");
    test::PressKey(run, Qt::Key_Return);
    EXPECT_TRUE(rig->state.slotConnected[2]);
    test::PressKey(run, Qt::Key_Enter);
    EXPECT_FALSE(rig->state.slotConnected[2]);
}

TEST_F(MonitorWindow, LosingTheActiveSlotMovesTheSelectionOnAndResetsIt)
{
    addController(0, 1, 'B', Kxb);
    addController(1, 2, 'B', Kxb);
    addController(3, 4, 'B', Kxb);
    for (int s : {0, 1, 3})
        w->RunBt0Click(s);
    ASSERT_TRUE(polled());
    w->Adr0LbClick(1);
    ASSERT_TRUE(polled());
    rig->bus[2].silent = true;  // the active controller stops answering
    ASSERT_TRUE(rig->runUntil([&] { return !rig->state.slotConnected[1]; }));
    EXPECT_EQ(rig->state.activeSlot, 3);
    EXPECT_EQ(find<RoundPanel>("SelPanel3")->colour(), colours::Yellow);
    EXPECT_EQ(find<RoundPanel>("SelPanel1")->colour(), colours::Silver);
    EXPECT_EQ(text("RunBt1"), "Connect");
    EXPECT_EQ(text("PV1"), "");
    EXPECT_EQ(text("SV1"), "");
    EXPECT_FALSE(shown("OUT11"));
    EXPECT_EQ(led("RunLED1"), colours::Grey);
    EXPECT_EQ(action("Device11")->text(), "DEVICE &2");
    // the window stays usable: the lost slot connects again
    rig->bus[2].silent = false;
    w->RunBt0Click(1);
    ASSERT_TRUE(polled());
    EXPECT_EQ(text("PV1"), "25.0");
}

TEST_F(MonitorWindow, DebugPanelCountsAndClears)
{
    addController(0, 1, 'B', Kxb);
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    w->setDebugPanelVisible(true);
    EXPECT_TRUE(shown("DebugPL"));
    EXPECT_TRUE(shown("ErrMessage"));
    ASSERT_TRUE(timeOutOnce());
    EXPECT_EQ(text("ErrCnt0"), "1");
    EXPECT_EQ(text("ErrMessage"), msg::MsgRxTimeoutError);
    EXPECT_EQ(find<QLabel>("ErrMessage")->palette().color(QPalette::WindowText), colours::Red);
    // The number of exchanges depends on how many steps were run, so it is only required to differ
    // from zero, unlike the error count, which is exactly 1.
    EXPECT_NE(text("ExecCnt0"), "0");

    QWidget* clr = find("ClrBt0");
    // The panel is cleared by a real mouse press and needs no release. sendEvent delivers it
    // before returning and the rig is not stepped in between, so both counters can be expected to
    // be exactly 0.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), clr->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(clr, &press);
    EXPECT_EQ(text("ExecCnt0"), "0");
    EXPECT_EQ(text("ErrCnt0"), "0");
    EXPECT_EQ(text("ErrMessage"), msg::TxtNoError);
    EXPECT_EQ(find<QLabel>("ErrMessage")->palette().color(QPalette::WindowText), colours::Green);
    w->setDebugPanelVisible(false);
    EXPECT_FALSE(shown("DebugPL"));
}

TEST_F(MonitorWindow, PvRecordViewReplacesThePageAndSettingBringsItBack)
{
    addController(0, 1, 'B', Kxb);
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    for (int i = 0; i < 5; ++i)
        w->Timer1Timer();
    action("RECORD1")->trigger();
    EXPECT_TRUE(shown("DrawIme"));
    EXPECT_FALSE(shown("ParaPL"));
    EXPECT_TRUE(action("RECORD1")->isChecked());
    EXPECT_FALSE(action("SETTING1")->isChecked());
    EXPECT_TRUE(w->trend().viewOn());
    EXPECT_EQ(w->trend().shownSlot(), 0);
    // the curve is drawn in white on black
    const QImage img = w->findChild<TrendView*>("DrawIme")->image();
    // The two pixels are fixed places in the picture: one in the empty corner, one on the value
    // axis. Moving the axis or the margins in the view means changing these coordinates too.
    EXPECT_EQ(img.pixelColor(3, 3), colours::Black);
    EXPECT_EQ(img.pixelColor(35, 100), colours::White);  // value axis
    action("SETTING1")->trigger();
    EXPECT_FALSE(shown("DrawIme"));
    EXPECT_TRUE(shown("ParaPL"));
    EXPECT_FALSE(w->trend().viewOn());
}

TEST_F(MonitorWindow, UploadOfAKxaNeedsCommunicationWrites)
{
    addController(0, 1, 'A', {{0x4700, 100}, {0x471A, 0}});
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    w->UPLOAD1Click();
    // Comparing the whole list also proves that the refusal prompts exactly once. Register 0x471A
    // is 0 here, which leaves communication writes disabled on the KXA.
    EXPECT_EQ(prompts.messages, QStringList{msg::MsgEnableComWrite});
    EXPECT_FALSE(rig->state.paramUploadStart);

    // Changing the scripted register does not reach the window by itself. It must be polled again
    // before the upload is retried, and the check of comWriteEnabled confirms that it was.
    rig->bus[1].regs[0x471A] = 1;
    ASSERT_TRUE(polled());
    ASSERT_EQ(rig->state.slotState[0].comWriteEnabled, 1);
    w->UPLOAD1Click();
    EXPECT_TRUE(rig->state.paramUploadStart);
    // The upload begins with an unlock, so right after the click register 0x472F is pending and
    // the bar still stands at 0. Stepping the rig before these checks would move the upload on.
    EXPECT_TRUE(rig->state.unlockPending);
    EXPECT_EQ(rig->state.pendingRegister, 0x472F);
    // The window's progress label and bar are the only widgets of their names.
    ASSERT_EQ(w->findChildren<QWidget*>("ProgressBar").size(), 1);
    ASSERT_EQ(w->findChildren<QWidget*>("ProgressLb").size(), 1);
    auto* bar = w->findChild<QProgressBar*>("ProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);
    auto* caption = w->findChild<QLabel*>("ProgressLb");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(caption->text(), QStringLiteral("UPLOAD"));
}

TEST_F(MonitorWindow, CloseWaitsForTheOutstandingReply)
{
    addController(0, 1, 'B', Kxb);
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    // The test depends on a request being in flight. Without one there would be no reply to wait
    // for, and the delayed close would not be exercised.
    ASSERT_TRUE(rig->state.busy);
    action("Close2")->trigger();
    // Closing is put off, not refused: the window and the port stay open until the reply is in,
    // and the single step below completes the close.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(rig->port.isOpen());
    rig->step();  // the reply arrives
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(rig->port.isOpen());
    EXPECT_FALSE(w->trendTimerRunning());
    // Forty more steps without a new write show that polling has really ended, not merely that the
    // window is hidden.
    const int sent = rig->written();
    rig->runUntil([] { return false; }, 40);
    EXPECT_EQ(rig->written(), sent);

    // shown again: everything starts over
    w->show();
    EXPECT_EQ(rig->state.connectedCount, 0);
    EXPECT_EQ(text("RunBt0"), "Connect");
    EXPECT_FALSE(find<QMenu>("FILE1")->menuAction()->isEnabled());
}

TEST_F(MonitorWindow, LastErrorShowsInTheStatusBarWithTheDebugPanelHidden)
{
    addController(0, 1, 'B', Kxb);
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    ASSERT_FALSE(shown("ErrMessage"));
    ASSERT_TRUE(timeOutOnce());
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("address 01H: ") + msg::MsgRxTimeoutError.trimmed());
    EXPECT_FALSE(shown("ErrMessage"));
}

// A slot whose address never answers claims no family on the front panel,
// and the status line names the line and the address that is silent.
TEST_F(MonitorWindow, ASilentAddressShowsNoFamilyAndIsNamedInTheStatusLine)
{
    w.reset();  // the window uses the rig's link: it goes first
    rig.reset();
    rig = std::make_unique<MonitorRig>();
    TPMonitorParts parts;
    parts.displayHeight = 658;
    parts.lineName = [] { return QStringLiteral("COM3"); };
    w = std::make_unique<TPMonitor>(rig->link, prompts, parts);
    w->show();
    auto* front = w->findChild<FrontPanel*>("KXA1");
    EXPECT_EQ(front->familyMark(), QString());
    find<QSpinBox>(QStringLiteral("ComAddr0"))->setValue(9);  // nobody at 9
    w->RunBt0Click(0);
    ASSERT_TRUE(rig->runUntil([&] { return rig->state.errorCount[0] >= 1; }, 400));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("COM3 address 09H: ") + msg::MsgRxTimeoutError.trimmed());
    EXPECT_EQ(front->familyMark(), QString());

    addController(1, 5, 'A', {{0x4700, 250}, {0x4701, 300}, {0x4724, 1}, {0x4725, 1}});
    w->RunBt0Click(1);
    w->Adr0LbClick(1);
    ASSERT_TRUE(rig->runUntil([&] { return rig->state.slotIdentified[1] && rig->state.activeSlot == 1; }, 2000));
    EXPECT_EQ(front->familyMark(), QStringLiteral("KXA"));
}

// A value entered in the page that the controller refuses does not just
// revert: the window says which value and why.
TEST_F(MonitorWindow, ARefusedValueSaysWhy)
{
    addController(0, 1, 'B', Kxb);
    rig->bus[1].regs[0x4717] = 1;  // communication writes on
    rig->bus[1].refused = {0x4701};
    w->RunBt0Click(0);
    ASSERT_TRUE(rig->runUntil([&] { return rig->state.pageSlot == 0 && rig->state.slotState[0].comWriteEnabled == 1; },
                              5000));
    auto* sv = qobject_cast<QLineEdit*>(w->findChild<ParamPageView*>("ParaPL")->widgetFor("SV"));
    ASSERT_NE(sv, nullptr);
    sv->setText(QStringLiteral("999"));
    test::PressKey(sv, Qt::Key_Return);
    ASSERT_TRUE(rig->runUntil([&] {
        QApplication::processEvents();
        return !prompts.messages.isEmpty();
    }, 3000));
    EXPECT_TRUE(prompts.messages.last().startsWith(QStringLiteral("SV 999 was not written: ")))
        << prompts.messages.last().toStdString();
    EXPECT_TRUE(prompts.messages.last().contains(QStringLiteral("value out of range")))
        << prompts.messages.last().toStdString();
    EXPECT_EQ(rig->bus[1].regs[0x4701], 300);
}

TEST_F(MonitorWindow, PasswordFieldIsEmptyEachTimeItIsReached)
{
    addController(0, 1, 'B', Kxb);
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    auto* pass = find<QLineEdit>("PassEdit");
    ASSERT_TRUE(pass);
    // Calls the double-click handler directly to reach the password field. The second call further
    // down reaches it again after two entries and must find nothing left of them.
    w->pageModel().security.FWVersionDblClick();
    pass->setText(QStringLiteral("trace up"));
    // setText does not submit the field, so the signal that the Enter key would send is emitted by
    // hand.
    emit pass->returnPressed();
    pass->setText(QStringLiteral("WPZ"));
    emit pass->returnPressed();
    ASSERT_TRUE(polled());
    w->pageModel().security.FWVersionDblClick();
    EXPECT_EQ(pass->text(), QString());
}

TEST_F(MonitorWindow, CommandsWithoutTheirWindowStayDisabled)
{
    addController(0, 1, 'B', Kxb);
    w->RunBt0Click(0);
    ASSERT_TRUE(polled());
    // Nobody opens the ramp/soak window for this monitor, and a KXB has no
    // menu properties: the engine's enabling leaves both off.
    w->setMenuEnabled(MonitorMenu::RampSoak, true);
    w->setMenuEnabled(MonitorMenu::MenuLevelHide, true);
    EXPECT_FALSE(action("RampSoakprogram1")->isEnabled());
    EXPECT_FALSE(action("MenuLevelHide")->isEnabled());
    // The empty handler is enough, because what counts is that somebody is connected to the
    // signal. The enabling is then requested again, and this time it takes effect.
    QObject::connect(w.get(), &TPMonitor::rampSoakRequested, [] {});
    w->setMenuEnabled(MonitorMenu::RampSoak, true);
    EXPECT_TRUE(action("RampSoakprogram1")->isEnabled());

    // A KX3 has them, but its menu window too is opened by whoever listens.
    addController(1, 2, 'G', {{0x4700, 100}, {0x4724, 1}, {0x4725, 1}});
    w->RunBt0Click(1);
    ASSERT_TRUE(polled());
    // The KX3 must be the active slot before its menu command is tried, because a KXB in that
    // place keeps the command disabled whoever listens.
    w->Adr0LbClick(1);
    ASSERT_TRUE(polled());
    w->setMenuEnabled(MonitorMenu::MenuLevelHide, true);
    // Having the menu properties is not sufficient: the command stays off until its own signal has
    // a listener, and the one connected for ramp/soak does not count.
    EXPECT_FALSE(action("MenuLevelHide")->isEnabled());
    QObject::connect(w.get(), &TPMonitor::menuPropertyRequested, [] {});
    w->setMenuEnabled(MonitorMenu::MenuLevelHide, true);
    EXPECT_TRUE(action("MenuLevelHide")->isEnabled());
}
