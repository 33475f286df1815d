// Four controllers of the four families in the monitor at once, on scripted
// controllers: each is identified and shows its own face, outputs and lamps.
// With KX_SCREENSHOT_DIR set, the window is also saved as pictures there
// (four slots, the PV record view, the debug panel) for a human to review.
#include "../MonitorRig.h"

#include "monitor/ui/FrontPanel.h"
#include "monitor/ui/TPMonitor.h"

#include "codec/UserPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>

#include "support/GuiApp.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kx;
using kx::test::MonitorRig;

namespace {


void Save(QWidget& w, const char* file)
{
    const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Large enough to show everything without scrolling.
    QApplication::processEvents();
    if (const QWidget* client = w.findChild<QWidget*>(QStringLiteral("MonitorClient"))) {
        const QSize need = client->minimumSizeHint() + QSize(4, 30);
        w.resize(need.expandedTo(QSize(1016, 658)));
    }
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + u'/' + QLatin1String(file)));
}

// The four demo controllers of the screen tests.
void FillBus(MonitorRig& rig)
{
    // KXA: input type 11 (0.1-degree sensor), heat, status alarm 1 + C
    rig.bus[1] = {'A', {{0x470F, 0}, {0x4710, 11}, {0x4700, 1234}, {0x4701, 1200}, {0x4718, 0}, {0x4719, 1},
                        {0x471A, 1}, {0x471B, 0x0120}, {0x471C, 0x68}, {0x471D, 1}, {0x471E, 45}}};
    // KXB: heat/cool, both outputs working, unit C, one decimal
    rig.bus[2] = {'B', {{0x4724, 1}, {0x4725, 1}, {0x4717, 1}, {0x471A, 2}, {0x4700, 2505}, {0x4701, 2500},
                        {0x4702, 623}, {0x4703, 120}, {0x4726, 1}, {0x4728, 0x74}, {0x4729, 1}, {0x472A, 0x0150}}};
    // KXC: level 8 with all keys, output 1 heat, output 2 alarm
    rig.bus[3] = {'C', {{0x4751, 0x47}, {0x471A, 0}, {0x471F, 2}, {0x4700, 1802}, {0x4701, 1800},
                        {0x4702, 300}, {0x4726, 1}, {0x4728, 0xD4}, {0x472A, 0x0201}}};
    // KX3: cool/heat, CT, remote input and two event inputs fitted
    rig.bus[4] = {'G', {{0x4724, 1}, {0x4725, 1}, {0x4717, 1}, {0x471A, 1}, {0x4700, 0xFF9C}, {0x4701, 0xFF9C},
                        {0x4702, 0}, {0x4703, 812}, {0x4726, 1}, {0x4728, 0x24}, {0x4729, 0x80}, {0x472A, 0x0172},
                        {0x471F, 0x0304}, {0x1180, 0x0127}, {0x1182, 52}, {0x1183, 0}, {0x1189, 1},
                        {0x118B, 12000}}};
}

}  // namespace

TEST(MonitorScreens, FourFamiliesAtOnce)
{
    kx::test::EnsureGuiApp();
    MonitorRig rig;
    FillBus(rig);

    ScriptedPrompts prompts;
    TPMonitorParts parts;
    parts.displayHeight = 658;
    TPMonitor w(rig.link, prompts, parts);
    w.resize(1016, 658);
    w.show();
    for (int s = 0; s < 4; ++s) {
        w.findChild<QSpinBox*>(QStringLiteral("ComAddr%1").arg(s))->setValue(s + 1);
        w.RunBt0Click(s);
    }
    ASSERT_TRUE(rig.runUntil([&] {
        for (int s = 0; s < 4; ++s)
            if (rig.state.slotState[s].statusByte == 255 || rig.state.slotState[s].pvText == QLatin1String("0"))
                return false;
        return true;
    }));
    rig.runUntil([] { return false; }, 80);

    const char models[4] = {'A', 'B', 'C', 'G'};
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(rig.state.slotState[s].slotFamily, FamilyFromLetter(models[s])) << s;
    auto text = [&](const QString& n) { return w.findChild<QLabel*>(n)->text(); };
    EXPECT_EQ(text("PV0"), "123.4");
    EXPECT_EQ(text("PV1"), "250.5");
    EXPECT_EQ(text("PV2"), "180.2");
    EXPECT_EQ(text("PV3"), "- 10.0");  // 0xFF9C with one decimal
    EXPECT_TRUE(w.findChild<QWidget*>("OUT22")->isHidden());  // KXC output 2 works as an alarm
    // The KX3's options and output configuration come with its page.
    w.Adr0LbClick(3);
    rig.runUntil([] { return false; }, 120);
    EXPECT_EQ(rig.state.slotState[3].optionWord, 0x0127);
    EXPECT_EQ(text("CT1Dev3"), "CT1= 5.2 A");
    EXPECT_EQ(text("RemoteDev3"), "Rm= 12.000mA");
    EXPECT_FALSE(w.findChild<QWidget*>("StatusPl3")->isHidden());
    EXPECT_FALSE(w.findChild<QWidget*>("OUT13")->isHidden());
    Save(w, "monitor-four-slots.png");

    // Each family's page.
    const char* pages[4] = {"monitor-page-kxa.png", "monitor-page-kxb.png", "monitor-page-kxc.png",
                            "monitor-page-kx3.png"};
    for (int s : {0, 1, 2, 3}) {
        w.Adr0LbClick(s);
        ASSERT_TRUE(rig.runUntil([&] { return !rig.state.pageRefreshPending && rig.state.requestKind < 11; }));
        rig.runUntil([] { return false; }, 60);
        EXPECT_FALSE(w.findChild<QWidget*>("ParaPL")->isHidden()) << s;
        Save(w, pages[s]);
    }
    {
        // The page runs under the front panel, and the outputs move below it
        // rather than beside it.
        QApplication::processEvents();
        auto* client = w.findChild<QWidget*>(QStringLiteral("MonitorClient"));
        auto* page = w.findChild<QWidget*>(QStringLiteral("ParaPL"));
        const QRect pageRect(page->mapTo(client, QPoint(0, 0)), page->size());
        const QRect front(w.findChild<FrontPanel*>()->mapTo(client, QPoint(0, 0)), w.findChild<FrontPanel*>()->size());
        auto* gauge = w.findChild<QWidget*>(QStringLiteral("Out1Qty"));
        const QRect gaugeRect(gauge->mapTo(client, QPoint(0, 0)), gauge->size());
        EXPECT_GT(pageRect.right(), front.left());
        EXPECT_GT(gaugeRect.top(), pageRect.bottom());
    }
    w.showPasswordDialog();
    if (auto* dialog = w.findChild<QWidget*>(QStringLiteral("KXCPassword"))) {
        Save(*dialog, "monitor-password-dialog.png");
        dialog->close();
    }

    // Ten minutes of a slowly moving PV, then the record view.
    w.findChild<QAction*>("RECORD1")->trigger();
    for (int t = 0; t < 600; ++t) {
        rig.bus[4].regs[0x4700] = int(1500 + 400 * std::sin(t / 60.0)) & 0xFFFF;
        rig.runUntil([] { return false; }, 18);
        w.Timer1Timer();
    }
    EXPECT_EQ(w.trend().shownSlot(), 3);
    EXPECT_GT(w.trend().slot(3).TrendMax, 1500);
    Save(w, "monitor-trend.png");

    w.setDebugPanelVisible(true);
    Save(w, "monitor-debug.png");
    {
        // Beside the trend, the outputs and counters stand under the front panel.
        auto* client = w.findChild<QWidget*>(QStringLiteral("MonitorClient"));
        auto* debug = w.findChild<QWidget*>(QStringLiteral("DebugPL"));
        auto* front = w.findChild<FrontPanel*>();
        EXPECT_EQ(debug->mapTo(client, QPoint(0, 0)).x(), front->mapTo(client, QPoint(0, 0)).x());
    }
    w.findChild<QAction*>("SETTING1")->trigger();
    Save(w, "monitor-page-debug.png");
}

TEST(MonitorScreens, FitsCommonScreensWithoutSidewaysScrolling)
{
    // Maximised on a screen of each size: the window is scaled by its height
    // (a title bar and a panel less than the screen), and every family's page
    // with the front panel, the trend and the debug panel must fit its width.
    kx::test::EnsureGuiApp();
    const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    const QSize screens[] = {{1024, 768}, {1280, 800}, {1920, 1080}};
    for (const QSize& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        MonitorRig rig;
        FillBus(rig);
        ScriptedPrompts prompts;
        TPMonitorParts parts;
        const QSize window(screen.width(), screen.height() - 60);
        parts.displayHeight = window.height() - 30;
        parts.displayWidth = window.width();
        TPMonitor w(rig.link, prompts, parts);
        w.resize(window);
        w.show();
        auto* scroll = w.findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        const QString tag = QStringLiteral("monitor-%1x%2").arg(screen.width()).arg(screen.height());
        auto check = [&](const QString& what) {
            for (int i = 0; i < 4; ++i)
                QApplication::processEvents();
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << qPrintable(what);
            // What the debug panel and the slots need, the viewport gives.
            EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width()) << qPrintable(what);
            if (!dir.isEmpty())
                EXPECT_TRUE(w.grab().save(dir + u'/' + tag + u'-' + what + QStringLiteral(".png")));
        };
        check(QStringLiteral("empty"));
        for (int s = 0; s < 4; ++s) {
            w.findChild<QSpinBox*>(QStringLiteral("ComAddr%1").arg(s))->setValue(s + 1);
            w.RunBt0Click(s);
        }
        w.setDebugPanelVisible(true);
        const char* names[4] = {"kxa", "kxb", "kxc", "kx3"};
        for (int s : {0, 1, 2, 3}) {
            w.Adr0LbClick(s);
            ASSERT_TRUE(rig.runUntil([&] { return !rig.state.pageRefreshPending && rig.state.requestKind < 11; }));
            rig.runUntil([] { return false; }, 60);
            check(QLatin1String(names[s]));
            // The page zooms to the room it has: it reaches the right edge
            // or the window's content reaches the bottom, so a short page
            // leaves no empty band on a large screen.
            const QSize view = scroll->viewport()->size();
            const int pageWidth = w.findChild<QWidget*>(QStringLiteral("ParaPL"))->width();
            const int used = scroll->widget()->minimumSizeHint().height();
            EXPECT_TRUE(pageWidth >= view.width() * 9 / 10 || used >= view.height() * 9 / 10)
                << names[s] << ": page " << pageWidth << " of " << view.width() << ", content " << used << " of "
                << view.height();
        }
        // Zooming is no user action: nothing went to any controller.
        for (int address = 0; address <= 4; ++address)
            EXPECT_EQ(rig.writesTo(address), 0) << address;
        w.findChild<QAction*>("RECORD1")->trigger();
        check(QStringLiteral("trend"));
    }
}
