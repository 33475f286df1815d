// The application object: owns the program-wide state, the message boxes, the
// two main serial ports and the windows, creates the windows in their start-up
// order and keeps the event loop alive when a handler throws.
#pragma once

#include "DialogPrompts.h"
#include "TMainForm.h"
#include "WindowSet.h"
#include "serial/AppState.h"
#include "ramp/RampSoakProgram.h"
#include "serial/LinePort.h"
#include "serial/TrafficTap.h"

#include <QApplication>
#include <memory>

namespace kx {

class MonitorLink;
class RampTransfer;
class TRampSoak;
class TKXCPassword;
class TPMonitor;
class TTraffic;

class KxApplication : public QApplication {
    Q_OBJECT
public:
    KxApplication(int& argc, char** argv);
    ~KxApplication() override;

    // Shows the main window maximized and runs the event loop.
    int run();
    // Saves PNGs of the main window, the tester panel, the About box and the
    // PC port dialog into `dir`, without touching the settings file.
    int screenshots(const QString& dir);

    bool notify(QObject* receiver, QEvent* e) override;

private:
    void createWindows();
    // VIEW > TRAFFIC of the main window and of the monitor.
    TTraffic& showTraffic();
    // KX_SCREENSHOT=FILE saves the main window (and, with the demo tour, the
    // monitor beside it) a few seconds after start; KX_QUIT_AFTER_MS ends the
    // program by itself; KX_DEMO_TOUR=1 opens the monitor and connects the
    // controllers at addresses 1 to 4. Used by `make run` without a display.
    void scheduleUnattendedRun();

    AppState m_state;
    std::unique_ptr<UserPrompts> m_prompts;
    std::unique_ptr<LinePort> m_mainPort;
    std::unique_ptr<LinePort> m_secondPort;
    // The monitor's own port and engine.
    std::unique_ptr<LinePort> m_monitorPort;
    // Every link talks through a tapped port, so the traffic window sees the
    // frames of all three (the monitor's counts as the main line: it shares
    // that COM port).
    TrafficTap m_tap;
    std::unique_ptr<TappedPort> m_mainTapped;
    std::unique_ptr<TappedPort> m_secondTapped;
    std::unique_ptr<TappedPort> m_monitorTapped;
    std::unique_ptr<MonitorLink> m_monitorLink;
    RampSoakProgram m_rampProgram;
    std::unique_ptr<RampTransfer> m_rampTransfer;
    // Destroyed before the ports and the state they refer to, the monitor
    // window before the engine it is attached to.
    std::unique_ptr<TKXCPassword> m_password;
    std::unique_ptr<TRampSoak> m_rampSoak;
    std::unique_ptr<TPMonitor> m_monitor;
    std::unique_ptr<TMainForm> m_mainForm;
    WindowSet m_windows;
    // Non-modal, made on first use; destroyed first (it listens to m_tap).
    std::unique_ptr<TTraffic> m_traffic;
};

}  // namespace kx
