// The monitor while a parameter upload runs (progress under the page) and
// the menu property window, opened through the program's wiring, filled
// after Read All. With KX_SCREENSHOT_DIR set, both are saved as pictures for
// a human to review.
#include "monitor/MonitorRig.h"

#include "app/ui/MonitorWiring.h"
#include "menuset/ui/TLevelAndHide.h"
#include "monitor/ui/TPMonitor.h"

#include "codec/UserPrompts.h"
#include "support/GuiApp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QScreen>
#include <gtest/gtest.h>

using namespace kx;
using kx::test::MonitorRig;


TEST(ParamTransferScreens, UploadProgressAndMenuTableAfterReadAll)
{
    kx::test::EnsureGuiApp();
    MonitorRig rig;
    rig.bus[1] = {'G', {{0x4700, 250}, {0x4701, 300}, {0x4724, 1}, {0x4725, 1}, {0x472A, 0x0172}}};
    int dump = 0;
    rig.tamper = [&](const kx::test::Request& r, QByteArray& reply) {
        if (r.function == 0x03 && r.reg == 0x112B)
            reply = rig.frame(MonitorRig::words(1, 0x03, {dump++ % 3}));
        else if (r.function == 0x03 && r.reg == 0x112A)
            reply = rig.frame(MonitorRig::words(1, 0x03, {dump % 2}));
    };
    ScriptedPrompts prompts;
    TPMonitorParts parts;
    parts.displayHeight = 658;
    WindowSet windows;
    TPMonitor w(rig.link, prompts, parts);
    ConnectMenuWindow(w, rig.link, prompts, windows);
    w.resize(1016, 740);
    w.show();
    w.findChild<QSpinBox*>(QStringLiteral("ComAddr0"))->setValue(1);
    w.RunBt0Click(0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.pages >= 0 && rig.state.slotState[0].slotFamily == Family::KX3; }));
    ASSERT_TRUE(rig.runUntil([&] { return !rig.state.pageRefreshPending && rig.state.requestKind < 11; }));

    w.UPLOAD1Click();
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.paramUploadCount >= 40; }));
    auto* bar = w.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    EXPECT_TRUE(bar->isVisibleTo(&w));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("ProgressLb"))->text(), "UPLOAD");
    EXPECT_GT(bar->value(), 300);
    EXPECT_TRUE(kx::test::SaveScreenshot(w, QStringLiteral("monitor-upload-progress.png")));
    ASSERT_TRUE(rig.runUntil([&] { return !prompts.messages.isEmpty(); }));
    EXPECT_TRUE(prompts.messages[0].endsWith(QStringLiteral(" parameters successful upload into buffer")));
    EXPECT_FALSE(bar->isVisibleTo(&w));

    QAction* menuCommand = w.findChild<QAction*>(QStringLiteral("MenuLevelHide"));
    ASSERT_TRUE(menuCommand->isEnabled());
    menuCommand->trigger();
    auto* menu = qobject_cast<TLevelAndHide*>(windows.LevelAndHide.data());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // It goes with the monitor, and a second request brings back the same
    // window (the engine takes one window's menu jobs).
    EXPECT_EQ(menu->parentWidget(), &w);
    menu->hide();
    menuCommand->trigger();
    EXPECT_EQ(windows.LevelAndHide.data(), menu);
    EXPECT_TRUE(menu->isVisible());
    menu->LoadAllMenuInfoBtnClick();
    ASSERT_TRUE(rig.runUntil([&] { return !rig.state.menuReadAll; }, 5000));
    EXPECT_FALSE(menu->cellText(32, 8).isEmpty());
    EXPECT_FALSE(menu->cellText(35, 6).isEmpty());
    // Within the screen it opens on, and never beyond 1024 x 768 on a
    // smaller one.
    const QSize screen = menu->screen()->availableGeometry().size().expandedTo(QSize(1024, 768));
    EXPECT_LE(menu->width(), screen.width());
    EXPECT_LE(menu->height(), screen.height());
    EXPECT_TRUE(kx::test::SaveScreenshot(*menu, QStringLiteral("menu-property-after-read-all.png")));
}
