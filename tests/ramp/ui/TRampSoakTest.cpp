// The ramp/soak window driven through its handlers: both layouts, button
// enabling across transfers and files, the editor's commit rules per cell
// kind, and the file messages.
#include "ramp/ui/TRampSoak.h"

#include "ramp/RampCurve.h"
#include "ramp/RampProgramFile.h"
#include "ramp/RampTexts.h"
#include "ramp/RampTransfer.h"

#include "codec/CommSettings.h"
#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "codec/ui/PickList.h"
#include "support/GuiApp.h"
#include "support/IdleLink.h"

#include "support/MonitorLinkTestAccess.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QHeaderView>
#include <QTableWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QFile>
#include <climits>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace kx;

namespace {

struct RampWindowTest : ::testing::Test {
    test::GuiAppGuard app;
    test::IdleLink idle;
    MonitorLinkState& state = MonitorLinkTestAccess::state(idle.link);
    CommSettings settings;
    RampSoakProgram program;
    RampTransfer transfer{idle.link, program, settings};
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<TRampSoak> window;

    void open(int model, QSize screen = {1024, 768})
    {
        state.activeSlot = 0;
        state.slotConnected[0] = true;
        state.slotIdentified[0] = true;
        state.connectedCount = 1;
        state.slotState[0].slotFamily = FamilyFromLetter(model);
        if (!window)
            window = std::make_unique<TRampSoak>(transfer, program, idle.link.view(), prompts, screen);
        window->FormShow();
    }
    template <class T = QWidget>
    T* w(const char* name) const
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool usable(const char* name) const { return w(name)->isEnabled(); }
    QString file(const RampSoakProgram& p, const RampLayout& layout, const char* name = "p.r$s")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(RampProgramFile::Save(path, RampProgramFile::toBytes(p, layout)));
        return path;
    }
    void load(const QString& path)
    {
        prompts.openNames.push_back(path);
        window->ReadFBtClick();
    }
    // Selects a cell and commits `text` through the set value / loop editor.
    void enter(int col, int row, const QString& text)
    {
        window->ProgTableClick(col, row);
        w<QLineEdit>("SPEdit")->setText(text);
        window->POKBtClick();
    }
};

}  // namespace

TEST_F(RampWindowTest, EachLayoutHasItsGridListsAndSizeAndSwitchesBack)
{
    struct Case {
        int model;
        int cols, rows, loopRow;
        QSize size;
        bool startStep;
        QString lastLink;
    };
    const Case cases[] = {
        {'G', 17, 36, 34, {1024, 768}, true, QStringLiteral("End&Stop")},
        {'B', 9, 20, 18, {625, 545}, false, QStringLiteral("End")},
        {'G', 17, 36, 34, {1024, 768}, true, QStringLiteral("End&Stop")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        open(c.model);
        EXPECT_EQ(window->gridColumns(), c.cols);
        EXPECT_EQ(window->gridRows(), c.rows);
        EXPECT_EQ(window->cellText(0, 1), QStringLiteral("Step Max."));
        EXPECT_EQ(window->cellText(c.cols - 1, 0), QStringLiteral("Pat. %1").arg(c.cols - 2));
        EXPECT_EQ(window->cellText(0, 2), QStringLiteral("SV 0"));
        EXPECT_EQ(window->cellText(0, 3), QStringLiteral("Time 0"));
        EXPECT_EQ(window->cellText(0, c.loopRow), QStringLiteral("Loop Count"));
        EXPECT_EQ(window->cellText(0, c.loopRow + 1), QStringLiteral("Link Pat."));
        EXPECT_EQ(window->size(), c.size);
        EXPECT_EQ(w("ProgStartStep")->isHidden(), !c.startStep);
        auto* link = w<QComboBox>("StepLink");
        EXPECT_EQ(link->count(), c.cols + (c.startStep ? 1 : 0));
        EXPECT_EQ(link->itemText(link->count() - 1), c.lastLink);
        EXPECT_EQ(w<QComboBox>("MaxStep")->count(), c.cols - 1);
        // A program starts only at a pattern the controller has.
        auto* start = w<QComboBox>("ProgStart");
        EXPECT_EQ(start->count(), c.cols - 1);
        EXPECT_EQ(start->itemText(start->count() - 1), QStringLiteral("Pattern %1").arg(c.cols - 2));
        EXPECT_TRUE(w("EditBox")->isHidden());
    }
    // A wide screen gives the 16-pattern window its own size, enlarged as
    // far as the screen's height allows.
    window.reset();
    open('G', {1280, 1024});
    EXPECT_EQ(window->size(), QSize(1175, 984));
    // At first only Read Setting, Read File and Back are usable.
    for (const char* name : {"ReadSBt", "ReadFBt", "RetBt"})
        EXPECT_TRUE(usable(name)) << name;
    for (const char* name : {"SaveFBt", "WrBt", "EditPBt", "ProgStart", "ProgStartStep"})
        EXPECT_FALSE(usable(name)) << name;
}

TEST_F(RampWindowTest, LoadsAFileOfItsLayoutAndRefusesTheOther)
{
    open('G');
    RampSoakProgram p;
    p.StartPattern = 5;
    p.StartStep = 9;
    p.StepSV[0] = 215;
    p.StepTime[0] = 90;
    p.StepMax[0] = 0;
    p.LinkPattern[0] = 16;
    load(file(p, RampLayout{true}));
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(program, p);
    EXPECT_EQ(w<QComboBox>("ProgStart")->currentIndex(), 5);
    EXPECT_EQ(w<QComboBox>("ProgStartStep")->currentIndex(), 9);
    EXPECT_EQ(window->cellText(1, 2), QStringLiteral("21.5"));
    EXPECT_EQ(window->cellText(1, 3), QStringLiteral("01:30"));
    EXPECT_EQ(window->cellText(1, 35), QStringLiteral("End"));
    EXPECT_EQ(window->cellText(2, 35), QStringLiteral("Pat. 0"));
    for (const char* name : {"ProgStart", "ProgStartStep", "SaveFBt", "EditPBt", "WrBt"})
        EXPECT_TRUE(usable(name)) << name;
    EXPECT_TRUE(window->curveShown());

    const RampSoakProgram before = program;
    load(file(RampSoakProgram{}, RampLayout{false}, "eight.r$s"));
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0], msg::MsgFileContentError);
    EXPECT_EQ(prompts.captions[0], QStringLiteral("Data Error"));
    EXPECT_EQ(program, before);

    load(dir.filePath("missing.r$s"));
    EXPECT_EQ(prompts.captions.last(), QStringLiteral("File Error"));
    EXPECT_EQ(program, before);
}

TEST_F(RampWindowTest, StartPatternChangesOnlyOnADeliberatePick)
{
    open('G');
    RampSoakProgram p;
    p.StartPattern = 5;
    load(file(p, RampLayout{true}));
    auto* start = w<PickList>("ProgStart");
    ASSERT_TRUE(start && start->isEnabled());
    auto key = [start](int k) { test::PressKey(start, k); };
    test::TurnWheel(start);
    EXPECT_EQ(start->currentIndex(), 5);
    key(Qt::Key_Down);
    EXPECT_EQ(start->currentIndex(), 6);
    EXPECT_EQ(program.StartPattern, 5);  // what Write would send is unchanged
    key(Qt::Key_Return);
    EXPECT_EQ(program.StartPattern, 6);
}

// A display taller than the design's enlarges the window and its text by the
// display height, as the monitor does, within the screen.
TEST_F(RampWindowTest, ScalesWithTheDisplayHeightWithinTheScreen)
{
    struct Case {
        int model;
        QSize screen, size;
    } cases[] = {
        {'B', {1024, 768}, {625, 545}},     // the design display
        {'B', {1920, 1080}, {921, 803}},    // by height: 970 / 658
        {'G', {1920, 1080}, {1242, 1040}},  // held by the screen's height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.height());
        window.reset();
        open(c.model, c.screen);
        EXPECT_EQ(window->size(), c.size);
        const QFont design = QApplication::font();
        EXPECT_NEAR(window->font().pointSizeF(), design.pointSizeF() * window->scale(), 0.01);
        // The pattern and step titles grow with the cells.
        auto* table = window->findChild<QTableWidget*>();
        for (QHeaderView* h : {table->horizontalHeader(), table->verticalHeader()}) {
            EXPECT_NEAR(h->font().pointSizeF(), window->font().pointSizeF(), 0.01);
            const QVariant own = table->model()->headerData(0, h->orientation(), Qt::FontRole);
            EXPECT_TRUE(!own.isValid() || qvariant_cast<QFont>(own).pointSizeF() == window->font().pointSizeF());
        }
        transfer.RampWriteEnded(c.model == 'G');  // a curve to see
        EXPECT_EQ(window->curveImage().height(), int(std::lround(95 * window->scale())));
    }
}

// The minute box, like every box of a step, changes the program only when
// its choice is confirmed; a changed program is marked until written or
// saved, and closing it (Back, Escape) asks first.
TEST_F(RampWindowTest, MinutesNeedEnterAndAChangedProgramAsksBeforeClosing)
{
    open('B');
    load(file(RampSoakProgram{}, RampLayout{false}));
    window->show();
    EXPECT_FALSE(window->modified());
    EXPECT_FALSE(window->isWindowModified());
    window->EditPBtClick();
    window->ProgTableClick(1, 3);  // time of pattern 0, step 0
    auto* minutes = w<PickList>("TimeMin");
    test::TurnWheel(minutes);
    test::PressKey(minutes, Qt::Key_Down);
    EXPECT_EQ(program.StepTime[0], 0) << "no change before Enter";
    EXPECT_FALSE(window->modified());
    test::PressKey(minutes, Qt::Key_Return);
    EXPECT_EQ(program.StepTime[0], 1);
    EXPECT_TRUE(window->modified());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("[*]")));

    // Escape and Back ask; declined, the window stays.
    prompts.answers = {false, false};
    test::PressKey(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    window->RetBtClick();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompts.confirms.size(), 2);

    // Saved: no mark, and closing asks nothing.
    prompts.saveNames.push_back(dir.filePath("kept"));
    window->SaveFBtClick();
    EXPECT_TRUE(QFile::exists(dir.filePath("kept.r$s")));
    EXPECT_FALSE(window->modified());
    test::PressKey(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prompts.confirms.size(), 2);

    // Changed again and the close confirmed: it closes; written, the mark goes.
    window->show();
    enter(1, 2, QStringLiteral("12.5"));
    ASSERT_TRUE(window->modified());
    prompts.answers = {true};
    window->RetBtClick();
    EXPECT_FALSE(window->isVisible());
    transfer.RampWriteEnded(false);
    EXPECT_FALSE(window->modified());
}

TEST_F(RampWindowTest, EditorCommitRulesPerCellKind)
{
    open('B');
    load(file(RampSoakProgram{}, RampLayout{false}));
    window->EditPBtClick();
    EXPECT_FALSE(w("EditBox")->isHidden());

    // Set values (row 2 + 2s): from -1000.0 up to what a step word holds.
    const struct {
        const char* text;
        int stored;  // INT_MIN: refused, the editor shows the stored value
    } svs[] = {{"21.5", 215}, {"21", 210}, {"-1.5", -15}, {"21.57", 215}, {"-1000.0", -10000},
               {"-1000.1", INT_MIN}, {"5000", INT_MIN}, {"abc", INT_MIN}};
    for (const auto& c : svs) {
        SCOPED_TRACE(c.text);
        program.StepSV[8] = 123;
        window->ProgTableClick(2, 1);  // another kind in between: editor prepared anew
        enter(2, 2, QString::fromLatin1(c.text));
        if (c.stored == INT_MIN) {
            EXPECT_EQ(program.StepSV[8], 123);
            EXPECT_EQ(w<QLineEdit>("SPEdit")->text(), QStringLiteral("12.3"));
        } else {
            EXPECT_EQ(program.StepSV[8], c.stored);
            EXPECT_EQ(window->cellText(2, 2), ramp::SvText(c.stored));
        }
    }
    // Loop count (row 18): at most 99, a negative or letters keep the old.
    const struct {
        const char* text;
        int stored;
    } loops[] = {{"150", 99}, {"-3", 99}, {"many", 99}, {"7.9", 7}, {"0", 0}};
    for (const auto& c : loops) {
        SCOPED_TRACE(c.text);
        enter(3, 18, QString::fromLatin1(c.text));
        EXPECT_EQ(program.LoopCount[2], c.stored);
        EXPECT_EQ(window->cellText(3, 18), QString::number(c.stored));
    }
    // Step max, link: the list's text goes into the cell.
    window->ProgTableClick(4, 1);
    w<QComboBox>("MaxStep")->setCurrentIndex(5);
    window->POKBtClick();
    EXPECT_EQ(program.StepMax[3], 5);
    window->ProgTableClick(4, 19);
    EXPECT_EQ(w<QLabel>("StepLinkLb")->text(), QStringLiteral("Link Pat."));
    w<QComboBox>("StepLink")->setCurrentIndex(8);
    window->POKBtClick();
    EXPECT_EQ(program.LinkPattern[3], 8);
    EXPECT_EQ(window->cellText(4, 19), QStringLiteral("End"));
    w<QComboBox>("StepLink")->setCurrentIndex(2);
    window->POKBtClick();
    EXPECT_EQ(window->cellText(4, 19), QStringLiteral("Pattern 2"));

    // Time (row 3 + 2s): hour 15 forces the minutes to 0 and locks them.
    window->ProgTableClick(1, 5);
    EXPECT_EQ(w<QLabel>("StepLinkLb")->text(), QStringLiteral("Hour"));
    auto* minutes = w<PickList>("TimeMin");
    minutes->setCurrentIndex(45);
    emit minutes->picked(45);
    EXPECT_EQ(program.StepTime[1], 45);
    w<QComboBox>("TimeHour")->setCurrentIndex(15);
    window->TimeHourChange(15);  // as the list's activation calls it
    EXPECT_EQ(minutes->currentIndex(), 0);
    EXPECT_FALSE(w("TimeMin")->isEnabled());
    EXPECT_EQ(program.StepTime[1], 900);
    EXPECT_EQ(window->cellText(1, 5), QStringLiteral("15:00"));

    // Clicking from one set value to another keeps the editor's text; Enter
    // then stores it in the newly selected cell.
    enter(1, 2, QStringLiteral("42.0"));
    window->ProgTableClick(5, 6);
    EXPECT_EQ(w<QLineEdit>("SPEdit")->text(), QStringLiteral("42.0"));
    window->SPEditReturn();
    EXPECT_EQ(program.StepSV[4 * 8 + 2], 420);
}

TEST_F(RampWindowTest, TransferDisablesControlsUntilItsEndAndFillsTheGrid)
{
    open('G');
    window->ReadSBtClick();
    EXPECT_TRUE(state.rampReadStart);
    EXPECT_EQ(w<QLabel>("UpLoadLabelP")->text(), QStringLiteral("Reading Now"));
    EXPECT_FALSE(w("UpLoadBarP")->isHidden());
    for (const char* name : {"ReadSBt", "ReadFBt", "SaveFBt", "WrBt", "ProgStart", "ProgStartStep"})
        EXPECT_FALSE(usable(name)) << name;

    // The engine's side: all words read, the poll's start values.
    state.rampReadStart = false;
    state.RampReadBuffer.fill(0);
    state.RampReadBuffer[0] = 0x01;  // step 0 SV 0x012C = 30.0
    state.RampReadBuffer[1] = 0x2C;
    state.RampReadBuffer[3] = 30;    // 30 minutes
    state.RampReadBuffer[1056] = 16; // pattern 0 ends
    state.page.startPattern = 0;
    transfer.RampProgress(500);
    EXPECT_EQ(w<QProgressBar>("UpLoadBarP")->value(), 500);
    transfer.RampReadComplete();
    state.job = JobRecord{};  // as the engine ends the read
    EXPECT_EQ(window->cellText(1, 2), QStringLiteral("30.0"));
    EXPECT_EQ(window->cellText(1, 35), QStringLiteral("End"));
    EXPECT_TRUE(w("UpLoadBarP")->isHidden());
    for (const char* name : {"ReadSBt", "ReadFBt", "SaveFBt", "WrBt", "EditPBt", "ProgStart", "ProgStartStep"})
        EXPECT_TRUE(usable(name)) << name;
    EXPECT_TRUE(window->curveShown());

    window->WrBtClick();
    EXPECT_TRUE(state.rampWriteActive);
    EXPECT_EQ(w<QLabel>("UpLoadLabelP")->text(), QStringLiteral("Writing Now"));
    EXPECT_FALSE(window->curveShown());
    EXPECT_TRUE(usable("EditPBt"));
    state.rampWriteActive = false;
    transfer.RampWriteEnded(true);
    EXPECT_TRUE(usable("WrBt"));
    EXPECT_TRUE(window->curveShown());
}

TEST_F(RampWindowTest, SaveAsAsksBeforeReplacingAFile)
{
    open('B');
    program.StepSV[0] = 77;
    const QString path = dir.filePath("keep.r$s");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    prompts.saveNames.push_back(path);
    prompts.answers.push_back(false);
    window->SaveFBtClick();
    ASSERT_EQ(prompts.confirms.size(), 1);
    EXPECT_EQ(prompts.confirms[0], QStringLiteral("Over write file : keep.r$s"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    prompts.saveNames.push_back(path);
    prompts.answers.push_back(true);
    window->SaveFBtClick();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), RampProgramFile::toBytes(program, RampLayout{false}));
}

TEST_F(RampWindowTest, AStoppedReadLeavesNothingToWriteAndAProgramOfTheOtherLayoutIsNotWritten)
{
    open('G');
    window->ReadSBtClick();
    ASSERT_TRUE(state.job.running());
    // Another controller is selected half way: the read ends with its report
    // and brings no program, so there is nothing to write, save or edit.
    JobReport stopped;
    stopped.kind = JobKind::RampRead;
    stopped.end = JobEnd::Stopped;
    stopped.target = state.job.target;
    stopped.text = QStringLiteral("Ramp/soak read stopped: 59 of 560 items read from KX3 V1.72 at 01H.");
    state.rampReadStart = state.rampReadActive = false;
    state.job = JobRecord{};
    transfer.JobEnded(stopped);
    for (const char* name : {"WrBt", "SaveFBt", "EditPBt", "ProgStart"})
        EXPECT_FALSE(usable(name)) << name;
    EXPECT_TRUE(usable("ReadSBt"));
    EXPECT_TRUE(usable("ReadFBt"));

    // A 16-pattern program from a file; the controller now selected takes 8.
    RampSoakProgram p;
    p.StepSV[0] = 215;
    p.StepTime[0] = 90;
    p.LinkPattern[0] = 16;
    load(file(p, RampLayout{true}));
    ASSERT_TRUE(usable("WrBt"));
    state.slotState[0].slotFamily = Family::KXB;
    prompts.messages.clear();
    window->WrBtClick();
    EXPECT_FALSE(state.rampWriteActive);
    EXPECT_FALSE(state.job.running());
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].startsWith(QLatin1String("This program is laid out for 16 patterns; KXB")))
        << prompts.messages[0].toStdString();
}

TEST_F(RampWindowTest, AReadOfTheOtherLayoutRedrawsTheGridForIt)
{
    open('G');  // laid out for 16 patterns
    state.slotState[0].slotFamily = Family::KXB;  // the controller selected now takes 8
    window->ReadSBtClick();
    ASSERT_TRUE(state.job.running());
    state.paramUploadStart = state.paramUploadActive = state.rampReadStart = state.rampReadActive = false;
    state.RampReadBuffer.fill(0);
    transfer.RampReadComplete();
    state.job = JobRecord{};
    EXPECT_EQ(w<QTableWidget>("ProgTable")->columnCount(), 8);
    EXPECT_EQ(w<QComboBox>("ProgStart")->count(), 8);
    EXPECT_TRUE(w("ProgStartStep")->isHidden());
}

// The time axis label has the bottom strip to itself: a program that ends
// at its lowest value draws its last line above it, at the design height
// and scaled up alike.
TEST(RampCurveLabel, TheCurveNeverRunsThroughTheTimeLabel)
{
    test::EnsureGuiApp();
    const RampLayout layout{false};
    RampSoakProgram p;
    p.StartPattern = 0;
    p.StepMax[0] = 1;
    p.StepSV[layout.entry(0, 0)] = 1000, p.StepTime[layout.entry(0, 0)] = 60;
    p.StepSV[layout.entry(0, 1)] = 0, p.StepTime[layout.entry(0, 1)] = 60;
    p.LinkPattern[0] = 8;  // End: an olive line along the lowest value to the right edge
    for (const int h : {RampCurve::Height, RampCurve::Height * 3 / 2}) {
        SCOPED_TRACE(h);
        QImage image(560, h, QImage::Format_RGB32);
        QPainter painter(&image);
        ASSERT_TRUE(RampCurve::Draw(painter, p, layout, image.width(), h));
        painter.end();
        QFont f = QApplication::font();
        f.setPixelSize(std::max(8, h * 9 / RampCurve::Height));
        const int label = QFontMetrics(f).height();
        int curve = 0, text = 0;
        for (int y = h - 1 - label; y < h - 1; ++y)
            for (int x = 1; x < image.width() - 1; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == RampCurve::Green || c == RampCurve::Navy || c == RampCurve::Olive)
                    ++curve;
                else if (c != QColor(Qt::white))
                    ++text;
            }
        EXPECT_EQ(curve, 0);
        EXPECT_GT(text, 0);
    }
}
