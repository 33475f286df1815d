// The monitor window with jobs and slot switches: a connected slot's address
// box ignores the wheel and the arrows, the page after a switch acts on
// nothing of the previous controller, and EXIT asks before it cuts a write
// job short.
#include "../MonitorRig.h"

#include "monitor/link/MonitorLink.h"
#include "monitor/params/DownloadPlan.h"
#include "monitor/params/ParamFile.h"
#include "monitor/page/ParamPageModel.h"
#include "monitor/ui/SlotPanel.h"
#include "monitor/ui/TPMonitor.h"

#include "codec/UserPrompts.h"
#include "support/GuiApp.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using kx::test::MonitorRig;

namespace {

struct WindowRig {
    MonitorRig rig;
    ScriptedPrompts prompts;
    std::unique_ptr<TPMonitor> w;

    WindowRig()
    {
        kx::test::EnsureGuiApp();
        TPMonitorParts parts;
        parts.displayHeight = 658;
        parts.lineName = [] { return QStringLiteral("COM5"); };
        w = std::make_unique<TPMonitor>(rig.link, prompts, parts);
        w->resize(1016, 740);
        w->show();
    }
    AddressBox* box(int slot) { return w->findChild<AddressBox*>(QStringLiteral("ComAddr%1").arg(slot)); }
    void connect(int slot, int address)
    {
        box(slot)->setValue(address);
        w->RunBt0Click(slot);
    }
};

}  // namespace

TEST(JobWindows, ConnectedAddressIgnoresWheelAndArrowsAndTakesTypedEnter)
{
    WindowRig r;
    r.rig.bus[4].model = 'G';
    r.connect(0, 4);
    // The box is tested on a slot that has really answered, not on one still being opened.
    ASSERT_TRUE(r.rig.runUntil([&] { return r.rig.state.slotIdentified[0]; }));
    AddressBox* box = r.box(0);
    kx::test::TurnWheel(box);
    kx::test::PressKey(box, Qt::Key_Up);
    kx::test::PressKey(box, Qt::Key_PageDown);
    EXPECT_EQ(r.rig.state.slotAddress[0], 4);
    EXPECT_EQ(box->value(), 4);
    // Typed without Enter and left: nothing changes.
    box->findChild<QLineEdit*>()->setText(QStringLiteral("7"));
    // Sent straight to the box, so the test does not depend on the platform giving the window the
    // keyboard focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(r.rig.state.slotAddress[0], 4);
    // Typed and Enter: the slot talks to the new address.
    box->findChild<QLineEdit*>()->setText(QStringLiteral("9"));
    kx::test::PressKey(box, Qt::Key_Return);
    EXPECT_EQ(r.rig.state.slotAddress[0], 9);
    // A slot that is not connected follows the wheel.
    AddressBox* free = r.box(1);
    // A value away from the ends of the range leaves the wheel room to move it in either
    // direction.
    free->setValue(5);
    const int before = free->value();
    kx::test::TurnWheel(free);
    EXPECT_NE(free->value(), before);
}

TEST(JobWindows, PageAfterASwitchActsOnlyOnTheNewControllersValues)
{
    WindowRig r;
    // The two controllers differ in one register, 0x1103 with 2 and 0. A write worked out from the
    // wrong controller's value can therefore be told by its result.
    r.rig.bus[4] = {'G', {{0x4724, 1}, {0x4725, 1}, {0x4717, 1}, {0x1103, 2}}};
    r.rig.bus[8] = {'G', {{0x4724, 1}, {0x4725, 1}, {0x4717, 1}, {0x1103, 0}}};
    r.connect(0, 4);
    r.connect(1, 8);
    ASSERT_TRUE(r.rig.runUntil([&] { return r.rig.state.pageSlot == 0 && r.rig.state.slotIdentified[1]; }, 5000));
    EXPECT_EQ(r.rig.state.page.outputInversion, 2);

    // Selecting the slot does not move the page at once: pageSlot stays behind until the new
    // controller's values are read, and the page is disabled in between.
    r.w->Adr0LbClick(1);
    auto* page = r.w->findChild<QWidget*>(QStringLiteral("ParaPL"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isEnabled());
    // A click right after the switch writes nothing.
    const int from = int(r.rig.requests.size());
    // Calls the handler directly, past the disabled widget, so the handler itself must refuse the
    // click.
    r.w->pageModel().editor.Out1InvPLClick(0);
    EXPECT_FALSE(r.rig.state.writePending);

    ASSERT_TRUE(r.rig.runUntil([&] { return r.rig.state.pageSlot == 1; }, 5000));
    EXPECT_TRUE(page->isEnabled());
    // Counting starts at the request number saved after the switch, so earlier traffic does not
    // matter. Neither controller may have received a write.
    EXPECT_EQ(r.rig.writesTo(8, from) + r.rig.writesTo(4, from), 0);
    // The click flips bit 0 of the value read: 0 becomes 1. Had the old controller's 2 been kept,
    // a 3 would have been sent.
    r.w->pageModel().editor.Out1InvPLClick(0);
    ASSERT_TRUE(r.rig.runUntil([&] { return r.rig.writesTo(8, from) == 1; }, 2000));
    // Computed from 8's own value (0): only output 1 inverted.
    EXPECT_EQ(r.rig.bus[8].regs[0x1103], 1);
    EXPECT_EQ(r.rig.bus[4].regs[0x1103], 2);
}

TEST(JobWindows, ExitDuringADownloadAsksAndNoKeepsItRunning)
{
    WindowRig r;
    r.rig.bus[2] = {'B', {{0x4717, 1}}};
    r.connect(0, 2);
    ASSERT_TRUE(r.rig.runUntil(
        [&] { return r.rig.state.pageSlot == 0 && r.rig.state.slotState[0].comWriteEnabled == 1; }, 5000))
        << int(r.rig.state.slotState[0].comWriteEnabled);
    QTemporaryDir dir;
    ParamImage image{};
    ParamFile::SetTrailer(image, Family::KXB, 0x0150);
    const QString path = dir.filePath(QStringLiteral("b.par"));
    ASSERT_TRUE(ParamFile::Save(path, image));
    r.prompts.openNames.push_back(path);
    r.w->OPEN1Click();
    // Asked once, naming what goes where; no writes nothing.
    // KXB: no item is skipped, every one of its 99 is written.
    const QString question = QStringLiteral("Write 99 items to %1 on COM5?")
                                 .arg(MonitorLink::TargetText(r.rig.state.activeTarget()));
    EXPECT_TRUE(question.contains(QStringLiteral("KXB V")) && question.contains(QStringLiteral(" at 02H ")))
        << question.toStdString();
    r.prompts.answers = {false};
    r.w->DOWNLOAD1Click(false);
    EXPECT_EQ(r.prompts.confirms, QStringList{question});
    EXPECT_FALSE(r.rig.state.downloadActive);
    r.w->DOWNLOAD1Click(false);
    EXPECT_EQ(r.prompts.confirms.size(), 2);
    ASSERT_TRUE(r.rig.state.downloadActive) << r.prompts.messages.join(u'|').toStdString() << " / "
                                            << r.prompts.confirms.join(u'|').toStdString();
    ASSERT_TRUE(r.rig.runUntil([&] { return r.rig.state.downloadIndex >= 10; }, 5000));

    r.prompts.answers = {false};
    r.w->close();
    ASSERT_FALSE(r.prompts.confirms.isEmpty());
    EXPECT_EQ(r.prompts.confirms.last(), QStringLiteral("A download to KXB at 02H is running: stop it?"));
    EXPECT_TRUE(r.w->isVisible());
    EXPECT_TRUE(r.rig.state.downloadActive);

    r.prompts.answers = {true};
    r.w->close();
    ASSERT_TRUE(r.rig.runUntil([&] { return !r.w->isVisible(); }, 200));
    EXPECT_FALSE(r.rig.state.downloadActive);
    EXPECT_FALSE(r.rig.state.job.running());
}
