// Pictures of the ramp/soak window for review (make screenshots): both
// layouts at 1024 x 768 with a program loaded, the curve drawn and the Edit
// Page open on each kind of cell. Skipped unless KX_SCREENSHOT_DIR is set.
#include "ramp/ui/TRampSoak.h"

#include "ramp/RampProgramFile.h"
#include "ramp/RampTransfer.h"

#include "codec/CommSettings.h"
#include "codec/UserPrompts.h"
#include "support/GuiApp.h"
#include "support/IdleLink.h"

#include "support/MonitorLinkTestAccess.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// A believable program: heat up, soak, a second step up, cool down; the
// first pattern repeats once and hands over to the next, which ends.
RampSoakProgram Demo(const RampLayout& layout)
{
    RampSoakProgram p;
    const int steps[][2] = {{250, 0}, {1500, 90}, {1500, 120}, {2200, 45}, {2200, 60}, {800, 75}};
    for (int pat = 0; pat < 2; ++pat) {
        for (int s = 0; s < 6; ++s) {
            p.StepSV[layout.entry(pat, s)] = steps[s][0] - 300 * pat;
            p.StepTime[layout.entry(pat, s)] = steps[s][1];
        }
        p.StepMax[pat] = 5;
    }
    p.StepSV[layout.entry(3, 0)] = -55;
    p.LoopCount[0] = 1;
    p.LinkPattern[0] = 1;
    p.LinkPattern[1] = layout.endCode();
    for (int pat = 2; pat < layout.patterns(); ++pat)
        p.LinkPattern[pat] = layout.endCode();
    return p;
}

}  // namespace

TEST(RampScreens, BothLayoutsWithTheEditorOnEachKindOfCell)
{
    const QString out = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "KX_SCREENSHOT_DIR not set";
    test::EnsureGuiApp();
    test::IdleLink idle;
    MonitorLinkState& state = MonitorLinkTestAccess::state(idle.link);
    state.activeSlot = 0;
    state.slotConnected[0] = true;
    state.slotIdentified[0] = true;
    state.connectedCount = 1;
    CommSettings settings;
    RampSoakProgram program;
    RampTransfer transfer(idle.link, program, settings);
    ScriptedPrompts prompts;
    QTemporaryDir dir;

    // At the design display and on a full-HD one, where the window grows.
    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        const QString tall = screen.height() > 768 ? QStringLiteral("-1080") : QString();
        TRampSoak window(transfer, program, idle.link.view(), prompts, screen);
        for (const int model : {int('G'), int('B')}) {
            state.slotState[0].slotFamily = FamilyFromLetter(model);
            const RampLayout layout = RampLayout::ForModel(FamilyFromLetter(model));
            const QString file = dir.filePath(QStringLiteral("demo.r$s"));
            ASSERT_TRUE(RampProgramFile::Save(file, RampProgramFile::toBytes(Demo(layout), layout)));
            window.show();
            prompts.openNames.push_back(file);
            window.ReadFBtClick();
            window.EditPBtClick();
            const int last = 2 * layout.steps() + 1;
            const struct {
                const char* kind;
                int col, row;
            } cells[] = {{"stepmax", 1, 1}, {"setvalue", 1, 4}, {"time", 1, 5}, {"loop", 1, last + 1}, {"link", 2, last + 2}};
            for (const auto& c : cells) {
                window.ProgTableClick(c.col, c.row);
                QCoreApplication::processEvents();
                const QString name = QStringLiteral("ramp-%1-%2%3.png").arg(layout.sixteen ? 16 : 8).arg(QLatin1String(c.kind), tall);
                EXPECT_TRUE(window.grab().save(QDir(out).filePath(name))) << name.toStdString();
            }
            // A read under way: the bar and its label where the curve was.
            window.ReadSBtClick();
            transfer.RampProgress(420);
            QCoreApplication::processEvents();
            EXPECT_TRUE(window.grab().save(
                QDir(out).filePath(QStringLiteral("ramp-%1-reading%2.png").arg(layout.sixteen ? 16 : 8).arg(tall))));
            state.rampReadStart = state.paramUploadStart = false;
            transfer.RampReadComplete();
            state.job = JobRecord{};  // as the engine ends the read
            window.hide();
        }
    }
}
