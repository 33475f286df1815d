// The monitor engine's port: opening it under the port lock, closing it,
// a device that goes away, and the reset when the window is shown.
#include "monitor/link/MonitorLink.h"

#include "codec/Messages.h"
#include "serial/SerialPort.h"

namespace kx {

// Returns true at once if the port is already open. On false, m_errorText holds the reason, which
// ConnectSlot passes on to the view.
bool MonitorLink::OpenMonitorPort()
{
    if (m_port.isOpen())
        return true;
    if (!m_timing.MayOpen(OwnerMonitor)) {
        m_errorText = msg::ComPortInUse(m_timing.PortOwner);
        return false;
    }
    m_port.setPortNumber(m_settings.PortNumber);
    m_port.setLineSettings(LineSettings{m_settings.BaudRate, m_settings.DataBits, m_settings.StopBits,
                                        m_settings.ParityCode});
    // Ownership is taken before the open and given back if it fails, so a failed attempt does not
    // keep other users of the port locked out.
    m_timing.PortOwner = OwnerMonitor;
    if (!m_port.open()) {
        m_timing.PortOwner = OwnerNone;
        m_errorText = m_port.errorString();
        return false;
    }
    // The trigger is registered once and used again at each later open. Zero means there is none
    // yet.
    if (m_trigger == 0)
        m_trigger = m_port.addTimerTrigger();
    m_port.setTimerTrigger(m_trigger, m_s.timerTicks, false);
    m_errorText.clear();
    return true;
}

void MonitorLink::CloseMonitorPort()
{
    // This comes before the isOpen test, so a scheduled send is dropped and busy is cleared even
    // when the port is already closed.
    ++m_sendSerial;  // a send waiting for the RTU gap is dropped
    m_sendScheduled = false;
    m_s.busy = false;
    if (!m_port.isOpen())
        return;
    // The lock is released only if the monitor holds it, so another owner's claim is not wiped
    // out.
    if (m_timing.PortOwner == OwnerMonitor)
        m_timing.PortOwner = OwnerNone;
    if (m_trigger)
        m_port.setTimerTrigger(m_trigger, m_s.timerTicks, false);
    m_port.close();
}

// Ends everything that depended on the line. The order counts: the exchange state is cleared
// first, then the job is reported, and only then are the slots taken down, so the job's report
// gives the port's message as its reason.
void MonitorLink::OnPortLost(const QString& text)
{
    MonitorLinkState& s = m_s;
    if (m_timing.PortOwner != OwnerMonitor)
        return;  // another window held the port
    // The device is closed: nothing is in flight or waiting to be sent.
    if (m_trigger)
        m_port.setTimerTrigger(m_trigger, m_s.timerTicks, false);
    ++m_sendSerial;
    m_sendScheduled = false;
    m_draining = false;
    s.busy = false;
    m_timing.PortOwner = OwnerNone;
    // Every job ends with the line; a half-done transfer is not resumed by
    // the next connect.
    EndJob(JobEnd::PortLost, text);
    // A close was waiting for the exchange to end. With the line gone it can finish now, and the
    // slots need no further handling here.
    if (s.closeRequested) {
        FinishClose();
        return;
    }
    s.unlockPending = s.unlockDone = s.writePending = s.broadcast = s.securityWritePending = false;
    s.paramUploadStart = s.paramUploadActive = s.downloadActive = false;
    s.rampReadStart = s.rampReadActive = s.rampWriteActive = false;
    s.menuReadOne = s.menuReadAll = s.menuWriteAll = s.menuStepSent = false;
    s.timeoutCount = s.readErrorCount = s.writeErrorCount = 0;
    // Taken before the loop brings the count down to zero, or the view would not be told that
    // monitoring stopped.
    const bool wasRunning = s.connectedCount > 0;
    for (int i = 0; i < MonitorSlots; ++i) {
        if (!s.slotConnected[i])
            continue;
        // The slot is marked off before UpdateSlotAfterChange, which looks for another connected
        // slot to make active. With slots 0 and 1 connected and 0 active, the first pass makes 1
        // active and the second leaves NoSlot.
        s.slotConnected[i] = false;
        s.slotState[i].programRunning = 0;
        s.connectedCount = CountConnected();
        UpdateSlotAfterChange(i);
    }
    s.connectedCount = 0;
    s.pageShown = false;
    m_view->showErrorMessage(text, true);
    m_view->clearFrontPanel();
    if (wasRunning)
        m_view->monitoringStopped();
    m_view->portLost(text);
}

void MonitorLink::ResetMonitorState()
{
    MonitorLinkState& s = m_s;
    // A new serial number makes a send that is still waiting out of date, so it cannot go out
    // after the reset.
    ++m_sendSerial;
    m_sendScheduled = false;
    m_draining = false;
    // The record is simply emptied: unlike EndJob, this sends no report to the pages or the view.
    s.job = JobRecord{};
    s.pageSlot = m_pageReadSlot = NoSlot;
    s.rampReadStart = s.rampReadActive = s.rampWriteActive = false;
    s.menuReadOne = s.menuReadAll = s.menuWriteAll = false;
    if (m_trigger)
        m_port.setTimerTrigger(m_trigger, 1, false);
    s.connectedCount = 0;
    s.requestKind = 0;
    s.currentAddress = 0;
    s.pollSlot = 0;
    s.activeSlot = 0;
    s.reIdentify = false;
    s.timerTicks = m_settings.RtuMode ? 2 : 18;
    s.closeRequested = false;
    s.busy = false;
    s.pageRefreshPending = true;
    s.pageShown = s.factoryMode = s.calibrationFieldsShown = false;
    // Restore/clear buttons and calibration fields belong to factory mode,
    // which a reset ends.
    m_page->ShowCalibrationFields(false);
    s.unlockDone = s.unlockPending = s.writePending = false;
    s.paramUploadStart = s.paramUploadActive = s.downloadActive = s.broadcast = false;
    s.securityWritePending = false;
    s.timeoutCount = s.readErrorCount = s.writeErrorCount = 0;
    s.paramUploadCount = 0;
    s.shortFrameGrace = false;
    s.errorState = ErrNone;
    m_sentSlot = NoSlot;
    m_pageLed = LedColour::Lime;
    s.ParamUploadBuffer[256] = 0;
    for (int i = 0; i < MonitorSlots; ++i) {
        s.slotNeedsIdent[i] = false;
        s.slotIdentified[i] = false;
        s.slotConnected[i] = false;
        s.execCount[i] = 0;
        s.errorCount[i] = 0;
        s.slotState[i].Reset();
        // These two values must follow Reset, which works on the same slot state and could
        // overwrite them.
        s.slotState[i].statusByte = 255;
        s.slotState[i].comWriteEnabled = 255;
        m_view->showSlotConnection(i, false);
    }
    // These entries are disabled because no slot is connected after the reset.
    for (MonitorMenu m : {MonitorMenu::Save, MonitorMenu::SaveAs, MonitorMenu::Download, MonitorMenu::WriteAll,
                          MonitorMenu::RampSoak})
        m_view->setMenuEnabled(m, false);
    m_view->showCounters();
    m_view->clearFrontPanel();
}

// Returns true when the port is closed and the window may go. False means an exchange is in
// flight: closeRequested is left set, and the close is completed later through FinishClose, as in
// OnPortLost.
bool MonitorLink::RequestClose()
{
    if (m_s.busy) {
        m_s.closeRequested = true;
        return false;
    }
    // The job is ended while the port is still open and before the send state is cleared, so its
    // report is out before the line is released.
    EndJob(JobEnd::Cancelled, QStringLiteral("The monitor was closed."));
    CloseMonitorPort();
    return true;
}

}  // namespace kx
