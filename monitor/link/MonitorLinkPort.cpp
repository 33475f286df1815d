// The monitor engine's port: opening it under the port lock, closing it,
// a device that goes away, and the reset when the window is shown.
#include "monitor/link/MonitorLink.h"
#include "monitor/link/MonitorLinkState.h"

#include "codec/Messages.h"
#include "line/LineEngine.h"
#include "serial/SerialPort.h"

#include <utility>

namespace kx {

void MonitorLink::JoinLine(int client)
{
    m_joined = true;
    m_lineClient = client;
}

bool MonitorLink::OpenMonitorPort()
{
    if (m_joined) {
        // The owner opened the line with its settings; the monitor only
        // takes turns on it.
        if (!m_port.isOpen()) {
            m_errorText = m_port.errorString().isEmpty() ? QStringLiteral("The line is not open.")
                                                         : m_port.errorString();
            return false;
        }
        m_errorText.clear();
        return true;
    }
    if (m_closing) {
        // The line is still waiting for its last reply before it closes:
        // it opens again once that is in.
        m_reopen = true;
        return true;
    }
    if (m_port.isOpen())
        return true;
    if (!m_timing.MayOpen(OwnerMonitor)) {
        m_errorText = msg::ComPortInUse(m_timing.PortOwner);
        return false;
    }
    m_port.setPortNumber(m_settings.PortNumber);
    m_port.setLineSettings(LineSettings{m_settings.BaudRate, m_settings.DataBits, m_settings.StopBits,
                                        m_settings.ParityCode});
    m_timing.PortOwner = OwnerMonitor;
    // The engine drops what the driver kept and waits for the line to be
    // quiet before the first request, so an old tail is no reply.
    if (!m_line.open()) {
        m_timing.PortOwner = OwnerNone;
        m_errorText = m_port.errorString();
        return false;
    }
    m_errorText.clear();
    return true;
}

void MonitorLink::CloseMonitorPort(std::function<void()> closed)
{
    ++m_sendSerial;  // a send waiting for its turn is dropped
    m_sendScheduled = false;
    m_s.busy = false;
    m_reopen = false;
    if (m_joined) {
        // Only the monitor's own cycle ends: its answer still to come is
        // not waited for here (the engine waits it out before the next
        // request of any client), and the line stays with its owner.
        if (m_lineRequest)
            m_line.cancel(std::exchange(m_lineRequest, 0));
        m_sentBroadcast = false;
        if (closed)
            closed();
        return;
    }
    if (!m_port.isOpen() || m_closing) {
        if (closed)
            closed();
        return;
    }
    // The reply in flight is waited for (at most its time-out): the line is
    // never closed under a controller's answer.
    m_closing = true;
    m_line.close([this, closed = std::move(closed)] {
        m_closing = false;
        m_lineRequest = 0;
        if (m_timing.PortOwner == OwnerMonitor)
            m_timing.PortOwner = OwnerNone;
        if (closed)
            closed();
        if (std::exchange(m_reopen, false) && m_s.connectedCount > 0 && OpenMonitorPort())
            SendNext();
    });
}

void MonitorLink::OnPortLost(const QString& text)
{
    MonitorLinkState& s = m_s;
    if (!m_joined && m_timing.PortOwner != OwnerMonitor)
        return;  // another window held the port
    // The device is closed: the engine has ended the request in flight and
    // nothing waits to be sent.
    ++m_sendSerial;
    m_sendScheduled = false;
    m_lineRequest = 0;
    s.busy = false;
    if (!m_joined)
        m_timing.PortOwner = OwnerNone;
    // Every job ends with the line; a half-done transfer is not resumed by
    // the next connect.
    EndJob(JobEnd::PortLost, text);
    if (s.closeRequested) {
        FinishClose();
        return;
    }
    s.unlockPending = s.unlockDone = s.writePending = s.broadcast = s.securityWritePending = false;
    s.paramUploadStart = s.paramUploadActive = s.downloadActive = false;
    s.rampReadStart = s.rampReadActive = s.rampWriteActive = false;
    s.menuReadOne = s.menuReadAll = s.menuWriteAll = false;
    s.timeoutCount.fill(0);
    s.identRefusals.fill(0);
    s.readErrorCount = s.writeErrorCount = 0;
    const bool wasRunning = s.connectedCount > 0;
    for (int i = 0; i < MonitorSlots; ++i) {
        if (!s.slotConnected[i])
            continue;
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
    ++m_sendSerial;
    m_sendScheduled = false;
    // An answer still to come belongs to no exchange of the new start.
    if (m_lineRequest)
        m_line.cancel(std::exchange(m_lineRequest, 0));
    m_sentBroadcast = false;
    s.job = JobRecord{};
    s.pageSlot = m_pageReadSlot = NoSlot;
    s.rampReadStart = s.rampReadActive = s.rampWriteActive = false;
    s.menuReadOne = s.menuReadAll = s.menuWriteAll = false;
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
    s.timeoutCount.fill(0);
    s.identRefusals.fill(0);
    s.readErrorCount = s.writeErrorCount = 0;
    s.paramUploadCount = 0;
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
        s.slotState[i].statusByte = 255;
        s.slotState[i].comWriteEnabled = 255;
        m_view->showSlotConnection(i, false);
    }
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
