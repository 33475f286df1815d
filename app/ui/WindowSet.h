// The windows that other parts of the program provide to the main window.
//
// CONSTRUCTION POINT: each entry stays empty until its window is built; the
// main window keeps the commands of missing windows disabled. The start-up
// windows are created by KxApplication::createWindows() right after the main
// window, in this order: TKXCPassword, TRampSoak, TPMonitor. TLevelAndHide
// follows on the monitor's first MENU PROPERTY SETTING (KxApplication's own
// set records it; the main window never opens it).
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace kx {

struct WindowSet {
    // Start-up windows (living for the whole run).
    QPointer<QWidget> KXCPassword;   // TKXCPassword
    QPointer<QWidget> RampSoak;      // TRampSoak
    QPointer<QWidget> PMonitor;      // TPMonitor, shown non-modally by MONITOR
    QPointer<QWidget> LevelAndHide;  // TLevelAndHide, a child of the monitor

    // On-demand windows: create, show modally, destroy.
    std::function<void(QWidget* parent)> runRecorder;        // TPRecord
    std::function<void(QWidget* parent)> runFirmwareUpdate;  // TFWUpdate

    // The traffic window: created on first use, then shown and raised; it
    // stays open beside the others and never blocks them.
    std::function<void()> showTraffic;

    // The question to ask before the program quits while a job writes to a
    // controller (empty when none does), and how to stop that job: it ends
    // after the exchange in flight and shows its report.
    std::function<QString()> runningJobQuestion;
    std::function<void()> cancelJob;

    // Closes the self-closing user-message form (TDISPUPDATE) on Timer1's tick.
    std::function<void()> closeUserMessage;
    // Shows that form modally with the message of a kind (SET KXC's changes).
    std::function<void(int kind, QWidget* parent)> runUserMessage;
};

}  // namespace kx
