/*
 * Drives the main window through its actions, handlers and named child controls, then checks what
 * the user would see, what the state holds and what the ports were given. MainFormTest builds the
 * form on two fake serial ports and scripted prompts, and replaces the modal run of dialogs by a
 * callback, so no test waits for a person. TesterPanelTest adds unpacked settings and an opened
 * tester panel; replies and time-outs come from inject and advanceTicks on the fake port. The
 * DialogPrompts tests at the end need no main window and check file filters, remembered folders
 * and the confirm box.
 */
#include "app/ui/DialogPrompts.h"
#include "app/ui/TMainForm.h"
#include "tester/ui/TesterPanel.h"
#include "codec/Messages.h"
#include "codec/SettingsFile.h"
#include "comset/ui/TProtocol.h"
#include "serial/FakeSerialPort.h"
#include "support/GuiApp.h"
#include "support/QtPrinters.h"

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kx;

namespace {
// Runs the event loop until `done` or `ms` have passed.
bool SpinUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before any event is handled and once more on return, so a change
    // made in the last pass still counts. A condition that stays false turns this into a plain
    // wait of ms.
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The form with no settings file yet and with COM3 and COM5 present. Members are in dependency
// order: the application before any widget, and the state, prompts and ports before the form that
// is built on them.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest()
    {
        // The path lies in the fresh temporary folder, where no file exists until a test or a
        // dialog writes one; the first-use dialog depends on that.
        state.settingsPath = SettingsFile::PathIn(dir.path());
        state.ComPortExists.set(3);
        state.ComPortExists.set(5);
        // Each dialog the form would run modally comes here. With no answer set it is only counted
        // and named, and the form carries on at once; an answer has to show the dialog and click
        // its buttons itself.
        form.setModalRunner([this](QDialog& d) {
            ++dialogsRun;
            lastDialog = d.objectName();
            if (answer)
                answer(d);
        });
    }
    // Controls are found by object name, so renaming one in the form makes this return null and
    // the test that uses it crash or fail.
    template <typename T = QWidget>
    T* child(const char* name) { return form.findChild<T*>(QString::fromLatin1(name)); }
    QLineEdit* field(const char* name) { return child<QLineEdit>(name); }
    QAction* action(const char* name) { return child<QAction>(name); }

    test::GuiAppGuard app;
    QTemporaryDir dir;
    AppState state;
    ScriptedPrompts prompts;
    FakeSerialPort mainPort, secondPort;
    TMainForm form {state, prompts, mainPort, secondPort};
    int dialogsRun = 0;
    QString lastDialog;
    std::function<void(QDialog&)> answer;
};
}  // namespace

TEST_F(MainFormTest, MenuAndToolbarAsLaidOut)
{
    EXPECT_EQ(form.windowTitle(), "NORVIK CONTROLLER COMMUNICATION PROGRAM (V1.0017)");
    EXPECT_EQ(child("Background")->palette().color(QPalette::Window), QColor(Qt::white));

    QStringList menus;
    for (QAction* a : form.menuBar()->actions()) {
        QStringList items;
        // An entry without a submenu, such as E&XIT, is an action of its own and is listed without
        // brackets.
        if (a->menu())
            for (QAction* i : a->menu()->actions())
                items << i->objectName() + "=" + i->text();
        menus << a->text() + (items.isEmpty() ? "" : "[" + items.join(",") + "]");
    }
    EXPECT_EQ(menus, (QStringList{"P&ROTOCOL[SET1=SET &PC,KXCSET1=SET &KXC]",
                                  "&PROGRAM[MONITOR1=&MONITOR,RECODER1=&RECODER,TESTER1=&TESTER,FWUPDATE1=&F/W UPDATE]",
                                  "&VIEW[TRAFFIC1=&TRAFFIC]", "E&XIT", "&ABOUT"}));
    EXPECT_TRUE(test::MenuLettersAreUnique(form.menuBar()));
    // F10 opens the first menu, as Alt+R does.
    form.show();
    // The shortcut's signal is emitted directly, so the test does not depend on the window getting
    // keyboard focus.
    emit form.findChild<QShortcut*>("MenuBarKey")->activated();
    EXPECT_EQ(form.menuBar()->activeAction(), form.menuBar()->actions().first());

    auto* bar = child<QToolBar>("ToolBar1");
    QStringList buttons;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) {
            buttons << "|";
            continue;
        }
        QWidget* w = bar->widgetForAction(a);
        // The object name belongs to the button widget but the tip to its action, so both are read
        // to tie each picture's place to its command.
        buttons << w->objectName() + " " + a->toolTip();
        EXPECT_EQ(w->size(), QSize(39, 38)) << w->objectName().toStdString();
        EXPECT_FALSE(a->icon().isNull());
    }
    EXPECT_EQ(buttons, (QStringList{"ToolButton1 電腦通訊協定設定", "ToolButton11 KXC通訊協定設定", "|",
                                    "ToolButton2 監控程式", "ToolButton3 紀錄程式", "ToolButton4 單一指令測試",
                                    "ToolButton10 軔體更新程式", "|", "ToolButton5 關閉本程式", "|",
                                    "ToolButton6 關於本程式"}));
}

TEST_F(MainFormTest, ToolbarAndTesterScaleWithTheDisplayHeightButNeverShrink)
{
    // A first show measures the window's height and scales once by it / 658;
    // the tester's boxes follow its font, so nothing is cut.
    const struct { int height; QSize button; double fontFactor; } cases[] = {
        {987, QSize(58, 57), 1.5},
        {500, QSize(39, 38), 1.0},
    };
    // For 987 the factor is 987 / 658 = 1.5: 38 becomes 57, and 39 becomes 58.5, which ends as 58.
    // For 500 it would be about 0.76, but the design size is kept.
    for (const auto& c : cases) {
        // Each case needs a form of its own because scaling happens only at the first show, and a
        // state of its own because DisplayHeight is stored there.
        AppState st;
        st.settingsPath = state.settingsPath;
        TMainForm f(st, prompts, mainPort, secondPort);
        f.setModalRunner([](QDialog&) {});
        auto* tester = f.findChild<TesterPanel*>("TESTPL");
        auto* send = f.findChild<QLineEdit*>("SendEdit");
        // Both design values must be taken before show, which is where the scaling changes them.
        const double designPoints = tester->font().pointSizeF();
        const int designFrameWidth = send->minimumWidth();
        f.resize(1200, c.height);
        f.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(st.DisplayHeight, f.height());
        EXPECT_EQ(f.findChild<QWidget*>("ToolButton1")->size(), c.button) << c.height;
        // The pictures are drawn at the larger size, not left at the small one.
        auto* bar = f.findChild<QToolBar*>("ToolBar1");
        for (QAction* a : bar->actions())
            if (!a->isSeparator())
                EXPECT_EQ(a->icon().pixmap(bar->iconSize()).size(), bar->iconSize()) << c.height;
        EXPECT_DOUBLE_EQ(tester->font().pointSizeF(), designPoints * c.fontFactor) << c.height;
        // The box's width follows from the font's text widths, which need not grow by exactly 1.5,
        // so only clear growth is asked for.
        if (c.fontFactor > 1)
            EXPECT_GT(send->minimumWidth(), designFrameWidth * 1.3);
        else
            EXPECT_EQ(send->minimumWidth(), designFrameWidth);
    }
}

TEST_F(MainFormTest, CommandsWithoutTheirWindowAreDisabledUntilProvided)
{
    for (const char* name : {"SET1", "KXCSET1", "TESTER1", "EXIT1", "ABOUT1"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    for (const char* name : {"MONITOR1", "RECODER1", "FWUPDATE1", "TRAFFIC1"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;

    QWidget monitor;
    int recorderRuns = 0, trafficShows = 0;
    // An entry left unset in the WindowSet means that window is not provided, and its command
    // stays disabled. Only the monitor, recorder and traffic entries are filled here.
    WindowSet w;
    w.PMonitor = &monitor;
    w.runRecorder = [&](QWidget*) { ++recorderRuns; };
    w.showTraffic = [&] { ++trafficShows; };
    form.setWindows(w);
    EXPECT_TRUE(action("MONITOR1")->isEnabled());
    EXPECT_TRUE(action("RECODER1")->isEnabled());
    action("MONITOR1")->trigger();
    EXPECT_TRUE(monitor.isVisible());
    form.ToolButton3Click();
    EXPECT_EQ(recorderRuns, 1);
    action("TRAFFIC1")->trigger();
    EXPECT_EQ(trafficShows, 1);
}

// EXIT while a job writes to a controller asks first: No keeps the program
// and the job running; Yes stops the job and quits once it has ended.
TEST_F(MainFormTest, ExitDuringAWriteJobAsksThenStopsItAndQuits)
{
    bool running = true;
    int cancels = 0, closes = 0;
    WindowSet w;
    // The text is both the question to ask and the sign that a job runs: an empty string means
    // there is none. It reads the flag at each call, so the test ends the job by clearing running.
    w.runningJobQuestion = [&] { return running ? QStringLiteral("A download to KXB at 02H is running: stop it?") : QString(); };
    w.cancelJob = [&] { ++cancels; };
    form.setWindows(w);
    QObject::connect(&form, &TMainForm::closed, [&] { ++closes; });
    form.show();

    // One scripted reply, No: the window must neither cancel the job nor close.
    prompts.answers = {false};
    action("EXIT1")->trigger();
    ASSERT_EQ(prompts.confirms.size(), 1);
    EXPECT_EQ(prompts.confirms[0], "A download to KXB at 02H is running: stop it?");
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(form.isVisible());

    prompts.answers = {true};
    action("EXIT1")->trigger();
    EXPECT_EQ(cancels, 1);
    // The job still ends its exchange in flight: the window waits for it.
    SpinUntil([] { return false; }, 150);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(closes, 0);
    // From here the test clicks nothing more: the window has to notice by itself that the question
    // has become empty, and then close.
    running = false;
    EXPECT_TRUE(SpinUntil([&] { return closes == 1; }, 2000));
    EXPECT_FALSE(form.isVisible());
    // Two questions for two EXIT clicks: the delayed close does not ask again.
    EXPECT_EQ(prompts.confirms.size(), 2);
}

TEST_F(MainFormTest, PortLockRefusesCommandsOfOtherWindows)
{
    QWidget monitor;
    WindowSet w;
    w.PMonitor = &monitor;
    int otherRuns = 0;
    // The recorder and the firmware update share one counter, since neither may run while the
    // monitor holds the port.
    w.runRecorder = w.runFirmwareUpdate = [&](QWidget*) { ++otherRuns; };
    form.setWindows(w);

    // The lock is just this owner value in the state, so setting it is enough to act as a running
    // monitor.
    state.timing.PortOwner = OwnerMonitor;
    form.PROTOCOL1Click();
    form.KXCSET1Click();
    form.ToolButton3Click();
    form.ToolButton4Click();
    form.FWUPDATE1Click();
    // One message for each of the five refused commands. The list comparison also proves that each
    // names the holder in the same words.
    EXPECT_EQ(prompts.messages, QStringList(5, QStringLiteral("COM Port In Use !!! (held by the monitor)")));
    EXPECT_EQ(dialogsRun, 0);
    EXPECT_EQ(otherRuns, 0);
    EXPECT_FALSE(child("TESTPL")->isVisibleTo(&form));

    // The owner may return to its own window, and ABOUT is not held back by the lock, so the
    // message count stays at five.
    form.MONITOR1Click();
    EXPECT_TRUE(monitor.isVisible());
    form.ABOUT1Click();
    EXPECT_EQ(lastDialog, "ABOUT");
    EXPECT_EQ(prompts.messages.size(), 5);

    // The tester's own lock lets TESTER in, but not SET PC.
    state.timing.PortOwner = OwnerTester;
    form.ToolButton4Click();
    EXPECT_TRUE(child("TESTPL")->isVisibleTo(&form));
    form.PROTOCOL1Click();
    EXPECT_EQ(prompts.messages.size(), 6);
}

TEST_F(MainFormTest, FirstUseDialogComesBackUntilSettingsAreSaved)
{
    bool testerFlagInDialog = true;
    bool com3Checked = false;
    // Cancel saves nothing, which is why the next activation asks again. The values are copied out
    // while the dialog is open, because the dialog and the flag's state during it are gone once
    // FormActivate returns.
    answer = [&](QDialog& d) {
        testerFlagInDialog = state.timing.MainPortForTester;
        d.show();
        // COM3 is preselected, the lower of the two ports the fixture declared present.
        com3Checked = d.findChild<QRadioButton*>("COM3")->isChecked();
        d.findChild<QPushButton*>("CancelBt")->click();
    };
    form.FormActivate();
    EXPECT_EQ(dialogsRun, 1);
    EXPECT_EQ(lastDialog, "Protocol");
    EXPECT_TRUE(com3Checked);
    EXPECT_FALSE(testerFlagInDialog);
    // The flag is off only while the dialog runs and must come back on after a Cancel too.
    EXPECT_TRUE(state.timing.MainPortForTester);
    form.FormActivate();
    EXPECT_EQ(dialogsRun, 2);

    answer = [](QDialog& d) {
        d.show();
        d.findChild<QPushButton*>("OKBt")->click();
    };
    form.FormActivate();
    EXPECT_EQ(dialogsRun, 3);
    int word = 0;
    EXPECT_EQ(SettingsFile::Read(state.settingsPath, word), SettingsFile::ReadResult::Number);
    // 804 is 3 * 256 + 36, and the 3 agrees with the port number checked below.
    EXPECT_EQ(word, 804);
    form.FormActivate();
    // With a number in the file the next activation runs no dialog, so the count stays at three.
    EXPECT_EQ(dialogsRun, 3);
    EXPECT_EQ(state.settings.PortNumber, 3);
    EXPECT_TRUE(state.settings.SettingsFilePresent);
}

TEST_F(MainFormTest, SetPcAppliesTheNewSettings)
{
    // A valid file must exist before FormActivate, or the first-use dialog would run before the
    // one this test is about.
    ASSERT_TRUE(SettingsFile::Write(state.settingsPath, 804));
    form.FormActivate();
    answer = [](QDialog& d) {
        d.show();
        // The RTU button is found by its place as the last radio button among the dialog's
        // children, so adding one after it would make this click something else.
        d.findChildren<QRadioButton*>().last()->click();  // Format: RTU
        d.findChild<QRadioButton*>("COM5")->click();
        d.findChild<QPushButton*>("OKBt")->click();
    };
    form.PROTOCOL1Click();
    EXPECT_EQ(state.settings.PortNumber, 5);
    EXPECT_TRUE(state.settings.RtuMode);
    // The test picks no data-bits button. RTU sends raw bytes and needs all 8 bits, where ASCII
    // frames carry only hex digits.
    EXPECT_EQ(state.settings.DataBits, 8);
    EXPECT_TRUE(state.timing.MainPortForTester);
}

namespace {
// Starts with the tester open and the port settings unpacked from 804. The form itself is not
// shown, so visibility is asked relative to it with isVisibleTo, as isVisible would be false
// throughout.
class TesterPanelTest : public MainFormTest {
protected:
    TesterPanelTest()
    {
        state.settings.CommSettingsWord = 804;
        state.settings.UnpackSettingsWord();
        form.ToolButton4Click();
        tester = form.tester();
    }
    void type(const char* name, const QString& text) { field(name)->setText(text); }
    QString text(const char* name) { return field(name)->text(); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    bool toolbarEnabled() { return child<QToolBar>("ToolBar1")->isEnabled(); }
    TesterPanel* tester = nullptr;
};
}  // namespace

TEST_F(TesterPanelTest, ComposesWhileTyping)
{
    EXPECT_TRUE(child("TESTPL")->isVisibleTo(&form));
    EXPECT_FALSE(toolbarEnabled());
    type("SCOMAddr", "1");
    // The frame is composed again at each change of a box or of the command, so the order of these
    // steps decides when a complete frame first appears.
    tester->SCmdBoxSelect(CmdReadRegister);
    type("SFunc", "4700");
    EXPECT_TRUE(text("SendEdit").isEmpty());  // no count yet
    type("SDataLen", "2");
    // Address 01, code 03, register 4700, count 0002. The bytes 01 + 03 + 47 + 00 + 00 + 02 add up
    // to 4D hex, and the check sum is what is missing to 100 hex: 100 - 4D = B3.
    EXPECT_EQ(text("SendEdit"), ":010347000002B3");
    EXPECT_EQ(text("SChkSum"), "B3");
    EXPECT_FALSE(field("SChkSum")->isEnabled());
    EXPECT_EQ(child<QLabel>("DataLenLb")->text(), msg::TxtWordCount);
    EXPECT_FALSE(child("MutiWrBox")->isVisibleTo(&form));

    // Typed letters become capitals.
    field("SFunc")->clear();
    // insert puts the text in at the cursor as typing does, so it passes through the field's
    // validator.
    field("SFunc")->insert("47ab");
    EXPECT_EQ(text("SFunc"), "47AB");

    tester->SCmdBoxSelect(CmdUserDefine);
    EXPECT_TRUE(field("UserCmd")->isVisibleTo(&form));
    EXPECT_FALSE(field("SDataLen")->isVisibleTo(&form));
    EXPECT_TRUE(child("MutiWrBox")->isVisibleTo(&form));
    EXPECT_EQ(child<QLabel>("DataLenLb")->text(), msg::TxtData);
    // The register must be typed again because 47AB is still in the box. The value 2 in Edit1 is
    // padded to 0002, and code 03 is in the frame although the test types nothing into UserCmd.
    type("SFunc", "4700");
    type("Edit1", "2");
    EXPECT_EQ(text("SendEdit"), ":010347000002B3");

    // The right column's boxes come after the left column's.
    tester->SCmdBoxSelect(CmdWriteMultiWords);
    type("SDataLen", "5");
    type("Edit6", "6666");
    // Code 10, register 4700, 0005 words and 0A = 5 * 2 data bytes. Edit1 still holds 2, the blank
    // boxes go out as 0000, and Edit6 supplies the fifth word because the left column is Edit1 to
    // Edit4. The last two characters, the check sum, are cut off before comparing.
    EXPECT_EQ(text("SendEdit").chopped(2), ":0110470000050A" "0002" "0000" "0000" "0000" "6666");

    // A word count that is no number: one clear message, the frame stays.
    const QString before = text("SendEdit");
    type("SDataLen", "A");
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.value(0).contains("'A'"));
    EXPECT_EQ(text("SendEdit"), before);
}

TEST_F(TesterPanelTest, ChangingTheCommandLeavesNoOldFrameAndMovesNothing)
{
    type("SCOMAddr", "01");
    tester->SCmdBoxSelect(CmdReadRegister);
    type("SFunc", "4700");
    type("SDataLen", "2");
    ASSERT_EQ(text("SendEdit"), ":010347000002B3");
    QWidget* panel = child("TESTPL");
    const int height = panel->sizeHint().height();

    // A multi-word write needs its first data word: until then nothing to send.
    tester->SCmdBoxSelect(CmdWriteMultiWords);
    // The old read frame must not stay behind, or Send would transmit a command other than the one
    // selected.
    EXPECT_TRUE(text("SendEdit").isEmpty());
    EXPECT_TRUE(text("SChkSum").isEmpty());
    button("SendBt")->click();
    EXPECT_TRUE(mainPort.written.isEmpty());
    type("Edit1", "1234");
    // The count box still holds 2 from the read command, so the frame has 0002 words and 04 data
    // bytes.
    EXPECT_TRUE(text("SendEdit").startsWith(":01104700000204"));

    // The panel keeps its size whatever the command shows or hides.
    for (int cmd : {CmdUserDefine, CmdReadRegister, CmdWriteMultiWords}) {
        // The height is taken from the size hint because the window is never shown here. If hidden
        // boxes gave up their space, the hint would change with the command.
        tester->SCmdBoxSelect(cmd);
        EXPECT_EQ(panel->sizeHint().height(), height) << cmd;
    }
}

TEST_F(TesterPanelTest, SendReceiveRepeatAndClose)
{
    type("SCOMAddr", "01");
    tester->SCmdBoxSelect(CmdReadRegister);
    type("SFunc", "4700");
    type("SDataLen", "2");
    test::PressKey(field("SDataLen"), Qt::Key_Return);  // Enter in the data box sends
    ASSERT_EQ(mainPort.written.size(), 1);
    // The carriage return and line feed are added on sending; they are not part of the text in
    // SendEdit.
    EXPECT_EQ(mainPort.written[0], QByteArray(":010347000002B3\r\n"));
    // Two words in four bytes: 01 + 03 + 04 + 00 + 01 + 00 + 02 is 0B hex, and 100 - 0B = F5. The
    // complete reply ends the exchange, which turns the toolbar back on although the panel stays
    // open.
    mainPort.inject(":01030400010002F5\r\n");
    EXPECT_EQ(text("RcvEdit"), ":01030400010002F5");
    EXPECT_TRUE(toolbarEnabled());
    EXPECT_TRUE(child("TESTPL")->isVisibleTo(&form));

    button("SClearBt")->click();
    EXPECT_TRUE(text("RcvEdit").isEmpty());

    button("RSendBt")->click();
    EXPECT_EQ(button("RSendBt")->text(), msg::TxtStop);
    EXPECT_FALSE(button("SendBt")->isEnabled());
    EXPECT_TRUE(form.timer1()->isActive());
    EXPECT_EQ(form.timer1()->interval(), 1500);
    // Repeat sends its first frame at once rather than after the first 1500 ms, so the count goes
    // from one to two.
    EXPECT_EQ(mainPort.written.size(), 2);
    test::PressKey(field("SendEdit"), Qt::Key_Return);  // repeat mode: Send is off, so is Enter
    EXPECT_EQ(mainPort.written.size(), 2);
    form.Timer1Timer();  // the reply is still awaited: nothing goes out into it
    EXPECT_EQ(mainPort.written.size(), 2);
    // 18 ticks without a reply are enough for the time-out, which ends the exchange and lets the
    // next timer tick send again.
    mainPort.advanceTicks(18);
    EXPECT_EQ(text("RcvEdit"), msg::MsgReceivedDataTimeout);
    form.Timer1Timer();
    EXPECT_EQ(mainPort.written.size(), 3);

    // The third frame has just gone out unanswered, so this closes the panel in the middle of an
    // exchange: the panel and timer stop at once, the port only later.
    button("SExitBt")->click();
    EXPECT_FALSE(child("TESTPL")->isVisibleTo(&form));
    EXPECT_FALSE(form.timer1()->isActive());
    EXPECT_EQ(button("RSendBt")->text(), msg::TxtRepeat);
    EXPECT_TRUE(button("SendBt")->isEnabled());
    // The last repeat's reply is awaited (at most its time-out) before the port closes.
    EXPECT_TRUE(mainPort.isOpen());
    mainPort.advanceTicks(18);
    EXPECT_FALSE(mainPort.isOpen());
    EXPECT_TRUE(toolbarEnabled());
    // The lock has to be released with the port, or the other windows' commands would go on being
    // refused.
    EXPECT_EQ(state.timing.PortOwner, OwnerNone);
    EXPECT_EQ(text("SFunc"), "4700");  // kept for the next opening
}

// Tab from the address box reaches every box as the panel reads, the frame
// and then Send and the other buttons.
TEST_F(TesterPanelTest, TabReachesEveryBoxAndThenSend)
{
    // This command is chosen because it shows the count and all eight data boxes, so none of them
    // drops out of the list as hidden.
    tester->SCmdBoxSelect(CmdWriteMultiWords);
    QStringList order;
    QWidget* w = field("SCOMAddr");
    // The focus chain is a ring without an end, so the walk is limited to 40 widgets and 20 names.
    for (int i = 0; i < 40 && order.size() < 20; ++i) {
        // Keeps only what Tab can stop at inside the panel. The check sum box is disabled and
        // therefore missing from the expected names.
        if (w->isVisibleTo(tester) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && tester->isAncestorOf(w)
            && !w->objectName().isEmpty())
            order << w->objectName();
        w = w->nextInFocusChain();
    }
    const QStringList expected{"SCOMAddr", "SCmdBox", "SFunc", "SDataLen", "Edit1", "Edit2", "Edit3", "Edit4",
                               "Edit6", "Edit7", "Edit5", "Edit8", "SendEdit", "RcvEdit", "SendBt", "RSendBt",
                               "SClearBt", "SExitBt"};
    // Only the first 18 names are compared, so a second trip round the ring does not matter.
    EXPECT_EQ(order.mid(0, expected.size()), expected);
}

TEST_F(TesterPanelTest, RefusedSendsSayWhy)
{
    // A colon and 98 digits make 99 characters. Text put straight into SendEdit is what Send
    // takes, with no composing in between.
    type("SendEdit", ":" + QString(98, u'0'));
    button("SendBt")->click();
    EXPECT_EQ(prompts.errors, QStringList{TesterLink::FrameTooLongText()});
    EXPECT_TRUE(mainPort.written.isEmpty());

    type("SendEdit", ":010347000002B3");
    mainPort.failNextOpen("Cannot open COM3 (/dev/ttyUSB0): Permission denied");
    button("SendBt")->click();
    // The second error, after the too-long frame. value gives an empty string if it never came, so
    // the check fails without stopping the program.
    EXPECT_EQ(prompts.errors.value(1), "Cannot open COM3 (/dev/ttyUSB0): Permission denied");
    // A failed open does not turn the toolbar back on as a finished exchange does; closing the
    // panel has to.
    EXPECT_FALSE(toolbarEnabled());
    button("SExitBt")->click();
    EXPECT_TRUE(toolbarEnabled());
}

TEST(DialogPrompts, FiltersOfferBothSpellingsOfTheExtension)
{
    EXPECT_EQ(DialogPrompts::QtFilter(msg::TxtFirmwareFilter), "Norvik controller firmware files (*.kxf *.KXF)");
    EXPECT_EQ(DialogPrompts::QtFilter(msg::TxtRampFilter), "KX ramp soak table files (*.r$s *.R$S)");
    // The input is a run of label and pattern pairs split by bars, the output Qt's form with ";;"
    // between filters. Both spellings are needed where file names are case-sensitive.
    EXPECT_EQ(DialogPrompts::QtFilter("A (*.a)|*.A|B (*.b)|*.B"), "A (*.a *.A);;B (*.b *.B)");
}

// The folder a kind of file was last used in is where its dialogs start in
// the next run too; this run's own choices come first.
TEST(DialogPrompts, EachKindStartsWhereItWasLastUsedInAnEarlierRun)
{
    // Replaces only the two calls that would open a file dialog: each notes the folder or path it
    // was to start at and returns the next scripted answer. An empty answer stands for Cancel.
    struct Answering : DialogPrompts {
        using DialogPrompts::DialogPrompts;
        QString runOpenDialog(const QString&, const QString&, const QString& start) override { return pick(start); }
        QString runSaveDialog(const QString&, const QString&, const QString& start) override { return pick(start); }
        QString pick(const QString& start)
        {
            starts << start;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        }
        QStringList starts, answers;
    };
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("folders.ini"));
    const QString backups = dir.filePath(QStringLiteral("backups")), ramps = dir.filePath(QStringLiteral("ramps"));
    QDir().mkpath(backups);
    QDir().mkpath(ramps);
    {
        // The inner block destroys the first object before the next is made, so what the second
        // one knows can come only from the kept file.
        Answering first(QStringLiteral("Test"), kept);
        first.answers = {backups + QStringLiteral("/oven.par"), ramps + QStringLiteral("/a.r$s")};
        first.saveFileName(msg::TxtParFilter);
        first.openFileName(msg::TxtRampFilter);
        EXPECT_EQ(first.starts, QStringList({QString(), QString()}));
    }
    Answering next(QStringLiteral("Test"), kept);
    // Three cancelled dialogs and then a chosen file. The fourth call still starts in backups,
    // which shows that a Cancel leaves the remembered folder alone.
    next.answers = {QString(), QString(), QString(), dir.filePath(QStringLiteral("x.par"))};
    next.openFileName(msg::TxtParFilter);
    // The suggested name is joined to the remembered folder and given the filter's extension, here
    // ramps/KX3_04H.r$s. That folder came from an open dialog, so opening and saving share one
    // folder for each kind of file.
    next.saveFileName(msg::TxtRampFilter, {}, QStringLiteral("KX3_04H"));
    next.openFileName(msg::TxtMenuFilter);  // never used: no folder
    next.saveFileName(msg::TxtParFilter);
    next.openFileName(msg::TxtParFilter);  // this run's choice now
    EXPECT_EQ(next.starts, QStringList({backups, ramps + QStringLiteral("/KX3_04H.r$s"), QString(), backups,
                                        dir.path()}));
}

TEST(DialogPrompts, ConfirmOffersOkAndCancelWithCancelTheDefault)
{
    test::EnsureGuiApp();
    DialogPrompts prompts(QStringLiteral("Test"));
    // Enter on a box that came up unexpectedly answers Cancel; OK must be chosen.
    for (const bool pressOk : {false, true}) {
        QString buttons;
        // confirm blocks until the box is answered, so the answer is queued beforehand and runs
        // inside the box's own event loop. Capturing buttons by reference works because confirm
        // returns only after that.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            buttons = box->button(QMessageBox::Ok) && box->button(QMessageBox::Cancel) && box->buttons().size() == 2
                          ? QStringLiteral("ok+cancel")
                          : QStringLiteral("other");
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
            if (pressOk) {
                box->button(QMessageBox::Ok)->click();
            } else {
                // Enter is sent to the box itself and not to a button, so it is the default button
                // that decides the answer.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(box, &enter);
            }
        });
        EXPECT_EQ(prompts.confirm(msg::MsgRestoreDefaults), pressOk);
        EXPECT_EQ(buttons, "ok+cancel");
    }
}
