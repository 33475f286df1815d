// The menu property window: the menu number rule, a loaded file shown in
// the grid, the table editor, and that showing a read value writes nothing.
#include "menuset/MenuFile.h"
#include "menuset/ui/TLevelAndHide.h"
#include "monitor/ui/TargetLabel.h"

#include "monitor/MonitorRig.h"
#include "support/GuiApp.h"

#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "codec/ui/PickList.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// The order of the members matters: Qt needs the application object before any widget exists, and
// the window takes the link and the prompts. Destruction runs in reverse, so the window goes
// first.
struct WindowRig {
    GuiAppGuard app;
    MonitorRig rig;
    ScriptedPrompts prompts;
    TLevelAndHide window{rig.link, prompts};

    // Looks a control up by its object name, so renaming one in the window breaks these tests. The
    // result is null if the name or the type does not match.
    template <typename W>
    W* get(const char* name) { return window.findChild<W*>(QLatin1String(name)); }
};

}  // namespace

TEST(TLevelAndHide, MenuNumberEnablesLoadOnlyForMenuItems)
{
    WindowRig w;
    auto* load = w.get<QPushButton>("LoadMenuInfoBtn");
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"126", true}, {"201", true}, {"235", true}, {"301", true}, {"332", true}, {"127", false},
                 {"200", false}, {"236", false}, {"333", false}, {"", false}, {"ab", false}};
    // The text goes straight to the handler, without typing into the field. The cases lie at the
    // group borders, such as 126 against 127, plus empty and non-numeric text.
    for (const auto& c : cases) {
        w.window.MenuNumberChange(QString::fromLatin1(c.text));
        EXPECT_EQ(load->isEnabled(), c.on) << c.text;
        // A valid number alone does not open the level list. In the list test further down it is
        // enabled once the item's read has finished.
        EXPECT_FALSE(w.get<QComboBox>("MenuLevelBox")->isEnabled());
    }
}

TEST(TLevelAndHide, LoadedFileFillsTheGridAndTheEditorChangesOnlyTheTable)
{
    WindowRig w;
    QTemporaryDir dir;
    MenuTable level{}, hide{};
    level[0] = 2;
    hide[0] = 1;
    const QString path = dir.filePath(QStringLiteral("a.m$s"));
    ASSERT_TRUE(MenuFile::Save(path, level, hide));
    // Queues the path that the scripted prompts return when the window asks for a file to open, so
    // no dialog appears.
    w.prompts.openNames.push_back(path);
    w.window.MReadFBtnClick();
    EXPECT_TRUE(w.prompts.messages.isEmpty());
    // Arguments are row and column. In the first group column 1 is the label, 2 the level and 3
    // the hide value, and the file's level 2 and hide 1 read "Initial setting" and "Show". Column
    // 5 is the level of the second group.
    EXPECT_EQ(w.window.cellText(1, 1), "PVSV");
    EXPECT_EQ(w.window.cellText(1, 2), "Initial setting");
    EXPECT_EQ(w.window.cellText(1, 3), "Show");
    EXPECT_EQ(w.window.cellText(35, 5), "Operation");  // P2 row 35: code 235
    EXPECT_TRUE(w.get<QPushButton>("UploadAllMenuBtn")->isEnabled());
    EXPECT_TRUE(w.get<QPushButton>("MSaveFBtn")->isEnabled());

    auto* edit = w.get<QGroupBox>("MenuEditBox");
    // Row 34 of the second group is one of those MenuItems::EditableIndex answers with -1, so the
    // edit box stays closed.
    w.window.MenuTableClick(34, 5);
    EXPECT_FALSE(edit->isEnabled());
    w.window.MenuTableClick(1, 2);
    EXPECT_TRUE(edit->isEnabled());
    // The button number is the value plus one: level 2 checks button 3 and hide 1 checks button 2.
    // Choosing buttons 2 and 1 below therefore stores level 1 and hide 0.
    EXPECT_TRUE(w.get<QRadioButton>("LevelChooseBtn3")->isChecked());
    EXPECT_TRUE(w.get<QRadioButton>("HideChooseBtn2")->isChecked());
    w.get<QRadioButton>("LevelChooseBtn2")->setChecked(true);
    w.get<QRadioButton>("HideChooseBtn1")->setChecked(true);
    w.window.MEditOKBtnClick();
    EXPECT_EQ(w.window.cellText(1, 2), "Regulation");
    EXPECT_EQ(w.window.cellText(1, 3), "Hide");
    EXPECT_EQ(w.rig.state.MenuLevelTable[0], 1);
    EXPECT_EQ(w.rig.written(), 0) << "the editor sends nothing";

    // A file without its signature is refused; the table stays.
    QByteArray bad = MenuFile::ToBytes(level, hide);
    // Byte 186 is the first of the four signature bytes. The item data before it stays valid, so
    // only the signature can cause the refusal.
    bad[186] = 0;
    const QString badPath = dir.filePath(QStringLiteral("bad.m$s"));
    QFile f(badPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bad);
    // Closing flushes the buffered bytes to disk before the window opens the same file.
    f.close();
    w.prompts.openNames.push_back(badPath);
    w.window.MReadFBtnClick();
    EXPECT_EQ(w.prompts.messages.value(0), msg::MsgFileContentError);
    EXPECT_EQ(w.prompts.captions.value(0), msg::CapDataError);
    // The edited level 1 is still there. The bad file holds level 2 for this item, so a partial
    // load would show.
    EXPECT_EQ(w.rig.state.MenuLevelTable[0], 1);
}

TEST(TLevelAndHide, LevelAndHideListsWriteOnlyOnADeliberatePick)
{
    WindowRig w;
    // The connection is set up by hand and the engine does not run in this test, so the code below
    // also has to play the engine's part in ending the read.
    MonitorLinkState& s = w.rig.state;
    s.activeSlot = 0;
    s.slotConnected[0] = true;
    s.slotIdentified[0] = true;
    s.slotState[0].slotFamily = Family::KX3;
    w.get<QLineEdit>("MenuNumber")->setText(QStringLiteral("126"));
    w.window.MenuNumberChange(QStringLiteral("126"));
    w.window.LoadMenuInfoBtnClick();
    s.menuReadOne = false;  // the read came back: level 0 shown
    s.job = JobRecord{};    // and the engine ended the job
    auto* level = w.get<PickList>("MenuLevelBox");
    ASSERT_TRUE(level && level->isEnabled());
    // Shows a value the way a finished read does, which must not count as a pick.
    level->showIndex(0);
    auto key = [level](int k) { test::PressKey(level, k); };
    test::TurnWheel(level);
    // The arrow key moves the list from 0 to 1 but only previews the choice. Return is what turns
    // it into a write.
    key(Qt::Key_Down);
    EXPECT_EQ(level->currentIndex(), 1);
    EXPECT_FALSE(s.writePending) << "a wheel turn or an arrow key wrote to the controller";
    key(Qt::Key_Return);
    EXPECT_TRUE(s.writePending);
    EXPECT_EQ(s.pendingRegister, 0x112B);
    // Level 1 in the top four bits plus the item code, the same word that MenuJob::ChangeLevel
    // sends.
    EXPECT_EQ(s.pendingValue, 0x1000 + 126);
}

// On a display taller than the design's the window and its text grow by the
// display height, as the monitor does, and still fit the screen.
TEST(TLevelAndHide, ScalesWithTheDisplayHeightWithinTheScreen)
{
    WindowRig w;
    // Each size is read once the layout has settled.
    const auto scaleFor = [&](QSize screen) {
        // The sizes are valid only after the pending layout events have run, so each change of
        // scale is followed by processEvents.
        w.window.scaleFor(screen);
        QApplication::processEvents();
    };
    scaleFor(QSize(1024, 768));
    EXPECT_EQ(w.window.scale(), 1.0);
    const QSize design = w.window.size();
    EXPECT_TRUE(SaveScreenshot(w.window, QStringLiteral("menu-property-768.png")));
    const double designPoints = w.window.font().pointSizeF();
    EXPECT_LE(design.width(), 1024);
    // 40 pixels of the screen height must stay free, at the design size and at the larger one
    // below.
    EXPECT_LE(design.height(), 768 - 40);

    scaleFor(QSize(1920, 1080));
    // 1080 / 768 is about 1.41. The looser bound of 1.2 leaves room for a scale held down so that
    // the window still fits.
    EXPECT_GT(w.window.scale(), 1.2);
    EXPECT_NEAR(w.window.font().pointSizeF(), designPoints * w.window.scale(), 0.01);
    EXPECT_GT(w.window.width(), design.width() * 6 / 5);
    EXPECT_LE(w.window.width(), 1920);
    EXPECT_LE(w.window.height(), 1080 - 40);
    // The grid's columns grew with the text: the level texts still fit.
    auto* grid = w.get<QWidget>("MenuTable");
    EXPECT_GT(grid->minimumWidth(), design.width() / 2);
    EXPECT_TRUE(SaveScreenshot(w.window, QStringLiteral("menu-property-1080.png")));

    scaleFor(QSize(1024, 768));  // back to the design size
    // Returning to exactly 1.0 and the first font size shows that each scale is taken from the
    // design values and not multiplied onto the one before.
    EXPECT_EQ(w.window.scale(), 1.0);
    EXPECT_EQ(w.window.font().pointSizeF(), designPoints);
    EXPECT_LE(w.window.width(), 1024);
}

// Leaving while Write All or Read All runs asks first (Back or Esc): No
// keeps the window and the job going; Yes stops the job after the exchange
// in flight, then hides.
TEST(TLevelAndHide, LeavingDuringAJobAsksAndNoKeepsTheWindowAndTheJob)
{
    const struct {
        bool write;
        bool escape;
        const char* question;
    } cases[] = {
        {true, false, "A menu write to KX3 at 01H is running: stop it?"},
        {false, true, "A menu read from KX3 at 01H is running: stop it?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        // Each case gets a new rig, so the request log, the recorded questions and the job start
        // empty.
        WindowRig w;
        w.rig.bus[1].model = 'G';
        w.rig.link.SetSlotAddress(0, 1);
        ASSERT_TRUE(w.rig.link.ConnectSlot(0));
        ASSERT_TRUE(w.rig.runUntil([&] { return w.rig.state.slotIdentified[0]; }, 3000));
        w.window.show();
        // A write job is measured by its writes to address 1. A read job has none to speak for its
        // progress beyond the select commands, so all requests are counted.
        const auto exchanges = [&] { return c.write ? w.rig.writesTo(1) : int(w.rig.requests.size()); };
        if (c.write) {
            // Level 1 and hide 1 are accepted for every item, so the check before the first write
            // lets the job start.
            w.window.job().levels().fill(1);
            w.window.job().hides().fill(1);
            w.window.UploadAllMenuBtnClick();
        } else {
            w.window.LoadAllMenuInfoBtnClick();
        }
        ASSERT_TRUE(w.rig.state.job.running());
        const int start = exchanges();
        ASSERT_TRUE(w.rig.runUntil([&] { return exchanges() >= start + 10; }, 5000));
        const auto leave = [&] {
            if (c.escape) {
                // sendEvent delivers the key before it returns, so the question has been asked and
                // answered when leave() comes back.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&w.window, &esc);
            } else {
                w.get<QPushButton>("RetBtn")->click();
            }
        };

        w.prompts.answers = {false};
        leave();
        // Comparing the whole list checks the wording and also that the question was asked exactly
        // once.
        ASSERT_EQ(w.prompts.confirms, QStringList{QString::fromLatin1(c.question)});
        EXPECT_TRUE(w.window.isVisible());
        const int before = exchanges();
        // Ten more exchanges after the No prove that the job is moving and not merely still marked
        // as running.
        ASSERT_TRUE(w.rig.runUntil([&] { return exchanges() >= before + 10; }, 5000));
        EXPECT_TRUE(w.rig.state.job.running());

        w.prompts.answers = {true};
        leave();
        EXPECT_FALSE(w.window.isVisible());
        // The window hides at once, but the job ends only after the exchange in flight, so its end
        // has to be waited for.
        ASSERT_TRUE(w.rig.runUntil([&] { return !w.rig.state.job.running(); }, 3000));
        // Only the write case can be checked for silence: the read case counts all requests, and
        // polling goes on after a job ends.
        if (c.write) {
            const int stopped = exchanges();
            w.rig.runUntil([] { return false; }, 300);
            EXPECT_EQ(exchanges(), stopped);
        }
    }
}

// The window keeps its width while a Read All fills the table and its
// progress bar comes and goes.
TEST(TLevelAndHide, KeepsItsWidthWhileItReads)
{
    WindowRig w;
    w.rig.bus[1].model = 'G';
    w.rig.link.SetSlotAddress(0, 1);
    ASSERT_TRUE(w.rig.link.ConnectSlot(0));
    w.window.show();
    QApplication::processEvents();
    // The first width, taken before the controller is identified, is the one all later samples are
    // compared with.
    QList<int> widths{w.window.width()};
    ASSERT_TRUE(w.rig.runUntil([&] { return w.rig.state.slotIdentified[0]; }, 3000));
    QApplication::processEvents();
    widths << w.window.width();
    w.window.LoadAllMenuInfoBtnClick();
    ASSERT_TRUE(w.rig.state.job.running());
    // Samples up to 20 times during the read, then the job is left to finish. The layout has to be
    // settled before each sample, or a change could be missed.
    for (int i = 0; i < 20 && w.rig.state.job.running(); ++i) {
        w.rig.runUntil([] { return false; }, 40);
        QApplication::processEvents();
        widths << w.window.width();
    }
    ASSERT_TRUE(w.rig.runUntil([&] { return !w.rig.state.job.running(); }, 20000));
    QApplication::processEvents();
    widths << w.window.width();
    // Comparing with a list of the same length filled with the first width checks every sample in
    // one step.
    EXPECT_EQ(widths, QList<int>(widths.size(), widths.first()));
}

// Tables a controller would refuse are not written: the window says why.
TEST(TLevelAndHide, WriteAllOfRefusedTablesSaysWhyAndWritesNothing)
{
    WindowRig w;
    w.rig.bus[1].model = 'G';
    w.rig.link.SetSlotAddress(0, 1);
    ASSERT_TRUE(w.rig.link.ConnectSlot(0));
    ASSERT_TRUE(w.rig.runUntil([&] { return w.rig.state.slotIdentified[0]; }, 3000));
    w.window.job().levels().fill(1);
    // Index 5 is code 106. Hide takes 0 or 1, and 2 would turn the word into a select command.
    w.window.job().hides()[5] = 2;
    w.window.UploadAllMenuBtnClick();
    EXPECT_FALSE(w.rig.state.job.running());
    // The refusal has to reach the user as one message, since no job starts that could report an
    // end.
    ASSERT_EQ(w.prompts.messages.size(), 1);
    EXPECT_TRUE(w.prompts.messages[0].contains(QLatin1String("hide value 2"))) << w.prompts.messages[0].toStdString();
    w.rig.runUntil([] { return false; }, 300);
    EXPECT_EQ(w.rig.writesTo(1), 0);
}

TEST(TLevelAndHide, NamesTheControllerItWritesToAndKeepsTheJobsDuringTheJob)
{
    WindowRig w;
    w.window.show();
    auto* target = w.get<TargetLabel>("TargetLabel");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->text().startsWith(QLatin1String("No controller"))) << target->text().toStdString();

    w.rig.bus[1].model = 'G';
    w.rig.link.SetSlotAddress(0, 1);
    ASSERT_TRUE(w.rig.link.ConnectSlot(0));
    ASSERT_TRUE(w.rig.runUntil([&] { return w.rig.state.slotIdentified[0]; }, 3000));
    target->refresh();  // what its timer does a few times a second while shown
    EXPECT_TRUE(target->text().startsWith(QLatin1String("Writes to KX3 V"))) << target->text().toStdString();
    EXPECT_TRUE(target->text().endsWith(QLatin1String(" at 01H")));

    // While a write runs the line names the job's controller, whatever is
    // selected meanwhile (the job ends on the switch, and the line follows).
    w.window.job().levels().fill(1);
    w.window.job().hides().fill(1);
    w.window.UploadAllMenuBtnClick();
    ASSERT_TRUE(w.rig.state.job.running());
    // Taken while the job runs, this text names the job's own controller.
    const QString during = target->text();
    // Set directly in the state because SelectSlot would end the job, and the label has to be seen
    // while the job still runs.
    w.rig.state.activeSlot = 1;  // not connected: nothing to write to
    target->refresh();
    EXPECT_EQ(target->text(), during);
    w.rig.link.CancelJob();
    ASSERT_TRUE(w.rig.runUntil([&] { return !w.rig.state.job.running(); }, 3000));
    target->refresh();
    // With the job gone the label goes back to the active slot, which is now slot 1 and has no
    // controller.
    EXPECT_TRUE(target->text().startsWith(QLatin1String("No controller")));
}
