// Pictures of the traffic window for review (make screenshots): during a
// monitor session with the four demo controllers and a station that does
// not answer, and after a detection. Skipped unless KX_SCREENSHOT_DIR is set.
#include "comset/DetectionPresets.h"
#include "comset/DetectionScan.h"
#include "monitor/MonitorRig.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"
#include "support/GuiApp.h"
#include "traffic/ui/TTraffic.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace kx;

// Brings the window up to date, checks its outer size with the frame, and fails the test if the
// picture cannot be written.
void Save(TTraffic& w, const char* name)
{
    // Rows may still wait for the batch timer, and the view catches up through events; without
    // both steps the picture would lag behind the traffic.
    w.log().commit();
    QApplication::processEvents();
    EXPECT_LE(w.frameGeometry().width(), 1024);
    EXPECT_LE(w.frameGeometry().height(), 768);
    EXPECT_TRUE(w.grab().save(QDir(qEnvironmentVariable("KX_SCREENSHOT_DIR")).filePath(QLatin1String(name))));
}

TEST(TrafficScreens, MonitorSessionAndDetection)
{
    if (qEnvironmentVariableIsEmpty("KX_SCREENSHOT_DIR"))
        GTEST_SKIP() << "KX_SCREENSHOT_DIR not set";
    test::EnsureGuiApp();
    ManualClock clock;
    SimBus bus;
    SimSerialPort sim{bus, clock};
    TrafficTap tap{clock};
    // The offset is the difference to 10:00: a clock at 1,000,000 ms gets 35,000,000 added.
    tap.setOffsetMs(10LL * 3600 * 1000 - clock.nowMs());  // starts at 10:00:00.000
    TappedPort port(sim, tap, TrafficLink::Main);
    ScriptedPrompts prompts;
    TTraffic w(tap, prompts, TTraffic::DesignHeight);
    w.show();

    SimLineSettings line;
    ASSERT_TRUE(SimLineSettings::Parse(QStringLiteral("38400-8N1-RTU"), &line));
    for (const SimControllerConfig& c : SimOptions::DemoControllers(line))
        bus.addController(c);
    CommSettings settings = line.programSettings(3);
    settings.UnpackSettingsWord();
    // The link lives only in the block below, so it is gone before the scan uses the same port.
    LinkTiming timing;
    {
        test::RecordingView view;
        MonitorLink link(port, clock, settings, timing);
        link.setView(&view);
        link.ResetMonitorState();
        // Slot 4 asks station 9, which is not on the line.
        for (int i = 0; i < 4; ++i)
            link.SetSlotAddress(i, i < 3 ? i + 1 : 9);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(link.ConnectSlot(i));
        // Six seconds of line time in 1200 steps, without a real wait.
        for (int t = 0; t < 6000; t += 5)
            clock.advance(5);
        // Taken before the slots are disconnected, so the picture shows a session under way.
        Save(w, "traffic-monitor.png");
        for (int i = 0; i < 4; ++i)
            link.DisconnectSlot(i);
        for (int t = 0; t < 1000; t += 5)
            clock.advance(5);
    }

    w.ClearBtClick();
    DetectionPresets presets;
    ASSERT_TRUE(DetectionPresets::Parse(QStringLiteral("*-8N1-RTU"), true, &presets, nullptr));
    DetectionScan scan(port, timing);
    ASSERT_TRUE(scan.start(presets, 3, 1, 5)) << scan.errorString().toStdString();
    // At most 600 s of simulated time: a scan that does not finish fails the check below instead
    // of looping forever.
    for (int t = 0; t < 600'000 && scan.running(); t += 5)
        clock.advance(5);
    EXPECT_FALSE(scan.running());
    EXPECT_GE(scan.foundCount(), 1);
    Save(w, "traffic-after-detection.png");
}

}  // namespace
