// The interfaces the monitor's link engine calls. The engine owns the
// exchange and the cycle; the window, the page, and the bulk jobs (parameter
// transfers, ramp/soak, menu attributes) own their data and controls. Every
// method has a no-op default, so a part that is not there (a script, a test,
// a job not built yet) simply does nothing, and a new job plugs in without a
// change to the engine.
#pragma once

#include "monitor/link/MonitorLinkState.h"

#include <QString>

namespace kx {

enum class LedColour { Grey, Lime, Red, Yellow, Blue };

// Menu items of the monitor window whose enabling the engine changes.
enum class MonitorMenu { File, Parameters, View, Save, SaveAs, Upload, Download, WriteAll, RampSoak, MenuLevelHide };

// The monitor window's services. All values to show are in MonitorLinkState;
// the calls say what changed.
class MonitorView {
public:
    virtual ~MonitorView() = default;

    // The slot's run LED.
    virtual void setRunLed(int /*slot*/, LedColour) {}
    // The slot's connect display: button caption, address colour, run LED,
    // DEVICE menu caption. When not connected also the slot's reset display
    // (PV/SV "0", gauges, LEDs and status panel hidden, frame silver).
    virtual void showSlotConnection(int /*slot*/, bool /*connected*/) {}
    // The active slot moved (either may be NoSlot): frames yellow/silver.
    virtual void markActiveSlot(int /*oldSlot*/, int /*newSlot*/) {}
    // Front-panel picture for the active slot's family.
    virtual void showFrontPanel(Family /*model*/) {}
    // PV/SV displays empty, LEDs grey, page and trend hidden, gauges hidden.
    virtual void clearFrontPanel() {}
    // ErrMessage text; `red` when the label turns red (a connected slot failed).
    virtual void showErrorMessage(const QString& /*text*/, bool /*red*/) {}
    // ExecCnt0..3 / ErrCnt0..3 from execCount / errorCount.
    virtual void showCounters() {}
    // A poll reply of request kind 1..10 was stored in the slot's SlotState
    // (texts included): refresh its PV/SV, gauges, lamps, unit, status panel,
    // and the front panel when it is the active slot.
    virtual void slotValuesUpdated(int /*slot*/, int /*kind*/) {}
    // The first slot was connected (menus on, trend timer started) or the
    // last one went away (timer stopped, menus off, page flags cleared).
    virtual void monitoringStarted(int /*slot*/) {}
    virtual void monitoringStopped() {}
    virtual void setMenuEnabled(MonitorMenu, bool /*on*/) {}
    // The monitor's ProgressBar (0..1000) and ProgressLb.
    virtual void setProgress(int /*position*/) {}
    virtual void hideProgress() {}
    // Makes the parameter page visible unless the PV RECORD view is on;
    // returns whether it is now shown.
    virtual bool showParameterPage() { return true; }
    // The close asked for while busy may happen now.
    virtual void closeWindow() {}
    // The port could not be opened (lock held by another window, or the
    // operating system's reason); the connect was undone.
    virtual void portOpenFailed(const QString& /*text*/) {}
    // The port's device went away while monitoring ("COM3 (/dev/ttyUSB0)
    // was lost"): every slot is already disconnected and the port closed.
    virtual void portLost(const QString& /*text*/) {}

    // Notifications for observers (scripts, tests); the window may ignore them.
    virtual void pollCycleCompleted() {}    // every connected slot got kinds 2..10
    virtual void pageReadCompleted() {}     // the active slot's page groups were read
    // A single write (not a job item) ended: errorState 0 when its echo came
    // back, else the error (the write is then dropped or, for 82, retried).
    virtual void writeFinished(int /*reg*/, int /*errorState*/) {}
    virtual void slotLost(int /*slot*/) {}  // disconnected after four time-outs
    // A job ended: completed, or stopped with what it did (report.text).
    virtual void jobEnded(const JobReport& /*report*/) {}
};

// The parameter page and the security group (words are the reply's data
// words in register order).
class MonitorPageRoutes {
public:
    virtual ~MonitorPageRoutes() = default;
    // Good reply of a page kind 15..32 of the active slot.
    virtual void DecodePageReply(int /*kind*/, const int* /*words*/, int /*count*/) {}
    // Page-related part of poll kinds 1, 2, 4, 6, 7, 8. Called before the
    // engine stores the reply in the slot's SlotState, so the slot still holds
    // the previous values (for "a change sets pageRefreshPending").
    virtual void DecodePollEffects(int /*kind*/, int /*slot*/, const int* /*words*/, int /*count*/) {}
    virtual void UpdatePageVisibility() {}
    virtual void UpdatePageEnabling() {}
    virtual void ShowCalibrationFields(bool /*on*/) {}
    virtual void ApplyFamilyLayout(Family /*model*/) {}
    virtual void RefreshSecurityGroup() {}
    // Kind 7 reply of the active KXC, with its security word.
    virtual void CheckSecurityLevel(int /*word*/) {}
};

// Parameter upload and download.
class ParamTransferHooks {
public:
    virtual ~ParamTransferHooks() = default;
    // Before each request while downloadActive: set pendingRegister,
    // pendingValue, writePending (and unlockPending or broadcast).
    virtual void BuildDownloadItem() {}
    // After each accepted download write or broadcast time-out.
    virtual void AdvanceDownload() {}
    // The upload filled ParamUploadBuffer and its trailer; `forRampWindow`
    // when it ran for the ramp/soak window (no message then).
    virtual void UploadEnded(bool /*forRampWindow*/) {}
    // After each stored upload reply: replies so far of `total`.
    virtual void UploadProgress(int /*count*/, int /*total*/) {}
    // An upload, download or broadcast ended (also a ramp/soak read, whose
    // first phase is an upload, is reported to the ramp hooks only).
    virtual void JobEnded(const JobReport& /*report*/) {}
};

// Ramp/soak read and write.
class RampJobHooks {
public:
    virtual ~RampJobHooks() = default;
    // Before each request while rampWriteActive: the next item.
    virtual void BuildRampWriteItem() {}
    // RampReadBuffer is complete.
    virtual void RampReadComplete() {}
    // The ramp/soak window's bar (0..1000), also while the parameter upload
    // runs as the first phase of an 8-pattern read.
    virtual void RampProgress(int /*position*/) {}
    // The last item was written: bar hidden, buttons enabled again.
    virtual void RampWriteEnded(bool /*modelG*/) {}
    // A ramp/soak read or write ended, completed or not.
    virtual void JobEnded(const JobReport& /*report*/) {}
};

// Menu attribute read and write (KX3).
class MenuJobHooks {
public:
    virtual ~MenuJobHooks() = default;
    virtual void MenuLevelRead(int /*value*/) {}   // read-one: MenuLevelBox
    virtual void MenuHideRead(int /*value*/) {}    // read-one: MenuHideBox
    virtual void MenuRowRead(int /*index*/) {}     // read-all: table row updated
    virtual void MenuProgress(int /*position*/) {} // MenuBar
    virtual void MenuReadAllDone() {}
    virtual void MenuWriteAllDone() {}
    // The next request of the running menu job (function, register, value);
    // false when it has none.
    virtual bool NextMenuRequest(int& /*function*/, int& /*reg*/, int& /*value*/) { return false; }
    // The good answer to that request: the echo of a write, or the word read.
    virtual void TakeMenuReply(int /*function*/, int /*word*/) {}
    // A menu job ended, completed or not.
    virtual void JobEnded(const JobReport& /*report*/) {}
};

}  // namespace kx
