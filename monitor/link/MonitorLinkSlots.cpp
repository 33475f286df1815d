// The monitor engine's four slots: connecting, disconnecting, selecting and
// addressing them, as the window's slot buttons and address boxes ask.
#include "monitor/link/MonitorLink.h"
#include "monitor/link/MonitorLinkState.h"

#include "codec/KxConstants.h"
#include "serial/SerialPort.h"

#include <algorithm>

namespace kx {

bool MonitorLink::ToggleSlot(int slot)
{
    if (!m_s.validSlot(slot))
        return false;
    if (m_s.slotConnected[slot]) {
        DisconnectSlot(slot);
        return true;
    }
    // Here the result can be false for a valid slot, when the port could not be opened. The
    // disconnect branch reports success in any case.
    return ConnectSlot(slot);
}

bool MonitorLink::ConnectSlot(int slot)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot))
        return false;
    if (s.slotConnected[slot])
        return true;
    s.slotConnected[slot] = true;
    s.connectedCount = CountConnected();
    s.timeoutCount[slot] = 0;
    s.identRefusals[slot] = 0;
    s.slotNeedsIdent[slot] = true;
    s.slotIdentified[slot] = false;
    UpdateSlotAfterChange(slot);
    if (s.connectedCount != 1)
        return true;  // identified when the running cycle reaches it

    m_view->monitoringStarted(slot);
    s.pollSlot = slot;
    s.requestKind = 0;
    s.slotNeedsIdent[slot] = false;
    if (!OpenMonitorPort()) {
        // Nothing can be sent: take the connect back so the slot does not
        // pretend to run.
        s.slotConnected[slot] = false;
        s.connectedCount = CountConnected();
        UpdateSlotAfterChange(slot);
        m_view->monitoringStopped();
        s.pageShown = false;
        m_view->portOpenFailed(m_errorText);
        return false;
    }
    // An exchange still outstanding from before ends in SendNext itself.
    if (!s.busy && !m_sendScheduled)
        SendNext();
    return true;
}

void MonitorLink::DisconnectSlot(int slot)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot) || !s.slotConnected[slot])
        return;
    if (s.job.running() && s.job.target.slot == slot)
        EndJob(JobEnd::Stopped, QStringLiteral("The controller was disconnected."));
    s.slotConnected[slot] = false;
    s.slotIdentified[slot] = false;
    s.slotState[slot].programRunning = 0;
    s.connectedCount = CountConnected();
    if (slot == s.activeSlot) {
        if (s.slotState[slot].slotFamily == Family::KXC)
            s.reIdentify = true;
    }
    UpdateSlotAfterChange(slot);
    if (s.connectedCount == 0) {
        m_view->monitoringStopped();
        s.pageShown = false;
        // Normally the exchange in flight ends in SendNext, which closes the
        // port; with nothing in flight close it now.
        if (!s.busy && !m_sendScheduled)
            SendNext();
    }
}

// Brings the active slot and the view in line with a change already made: callers set
// slotConnected and connectedCount first. It does not connect or disconnect anything itself.
void MonitorLink::UpdateSlotAfterChange(int slot)
{
    MonitorLinkState& s = m_s;
    if (s.slotConnected[slot]) {
        m_view->showSlotConnection(slot, true);
        // Only a slot that is alone becomes active. Connecting a second one leaves the user's
        // selection as it is.
        if (s.connectedCount == 1) {
            const int old = s.activeSlot;
            s.activeSlot = slot;
            s.pageSlot = m_pageReadSlot = NoSlot;
            s.slotState[slot].statusByte = 255;
            s.pageRefreshPending = true;
            s.unlockDone = s.unlockPending = s.writePending = s.factoryMode = false;
            // If the slot was already the active one, NoSlot is passed as the old slot, so it is
            // not unmarked and marked in the same call.
            m_view->markActiveSlot(old == slot ? NoSlot : old, slot);
            m_view->setRunLed(slot, LedColour::Lime);
        }
        return;
    }
    m_view->showSlotConnection(slot, false);
    if (slot == s.activeSlot) {
        s.activeSlot = NoSlot;
        s.pageSlot = NoSlot;
        m_pageReadSlot = NoSlot;
        // The search goes upwards from the lost slot and wraps round: with four slots and slot 2
        // lost, it tries 3, 0 and 1. If none is connected, activeSlot stays NoSlot.
        for (int i = 1; i < MonitorSlots; ++i) {
            const int next = (slot + i) % MonitorSlots;
            if (s.slotConnected[next]) {
                s.activeSlot = next;
                s.slotState[next].statusByte = 255;
                ShowActiveFrontPanel();
                s.pageRefreshPending = true;
                break;
            }
        }
    }
    // This runs for any slot that goes, so losing a slot that is not active also drops a pending
    // write and ends factory mode.
    s.unlockDone = s.unlockPending = s.writePending = s.factoryMode = false;
    if (s.calibrationFieldsShown) {
        m_page->ShowCalibrationFields(false);
        s.calibrationFieldsShown = false;
    }
    if (s.validSlot(s.activeSlot)) {
        m_view->markActiveSlot(slot, s.activeSlot);
        m_view->setRunLed(s.activeSlot, LedColour::Lime);
    }
}

void MonitorLink::SelectSlot(int slot)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot) || !s.slotConnected[slot] || slot == s.activeSlot)
        return;
    // The job is ended while activeSlot still names its controller, before the selection moves on.
    if (s.job.running())
        EndJob(JobEnd::Stopped, QStringLiteral("Another controller was selected."));
    s.reIdentify = true;
    s.slotState[slot].statusByte = 255;
    s.pageSlot = NoSlot;
    m_pageReadSlot = NoSlot;
    const int old = s.activeSlot;
    s.activeSlot = slot;
    m_view->markActiveSlot(old, slot);
    // The old slot's LED may still show a page-reading colour, which applies only to the active
    // slot, so it goes back to lime.
    if (s.validSlot(old) && s.slotConnected[old])
        m_view->setRunLed(old, LedColour::Lime);
    m_view->setRunLed(slot, LedColour::Lime);
    ShowActiveFrontPanel();
    ClearJobsForNewActive();
}

// No job is ended here, as SelectSlot has already done that. What goes is the state tied to the
// previous controller: its unlock, its pending write and factory mode.
void MonitorLink::ClearJobsForNewActive()
{
    MonitorLinkState& s = m_s;
    s.pageRefreshPending = true;
    s.factoryMode = s.unlockDone = s.unlockPending = s.writePending = false;
    if (s.calibrationFieldsShown) {
        m_page->ShowCalibrationFields(false);
        s.calibrationFieldsShown = false;
    }
}

void MonitorLink::SetSlotAddress(int slot, int address)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot))
        return;
    const int old = s.slotAddress[slot];
    s.slotAddress[slot] = std::clamp(address, 1, 247);
    if (!s.slotConnected[slot])
        return;
    if (s.slotAddress[slot] != old) {
        if (s.job.running() && s.job.target.slot == slot)
            EndJob(JobEnd::Stopped, QStringLiteral("The slot's address was changed."));
        s.slotIdentified[slot] = false;
        if (slot == s.activeSlot)
            s.pageSlot = m_pageReadSlot = NoSlot;
    }
    s.slotNeedsIdent[slot] = true;
    s.identRefusals[slot] = 0;
    if (slot == s.activeSlot) {
        s.unlockDone = s.unlockPending = s.factoryMode = s.writePending = false;
        if (s.calibrationFieldsShown) {
            m_page->ShowCalibrationFields(false);
            s.calibrationFieldsShown = false;
        }
    }
}

void MonitorLink::requestPageRefresh()
{
    m_s.pageRefreshPending = true;
}

void MonitorLink::parameterPageHidden()
{
    m_s.pageShown = false;
}

void MonitorLink::parameterPageShown()
{
    m_s.pageShown = true;
}

MonitorLink::PageTarget MonitorLink::pageTarget()
{
    return PageTarget{m_s.page, m_s.activeState()};
}

void MonitorLink::setSlotDecimals(int decimals)
{
    if (SlotState* slot = m_s.activeState())
        slot->slotDecimals = decimals;
}

void MonitorLink::endPageReadAfterCalibration()
{
    m_s.requestKind = 26;
}

void MonitorLink::setFactoryMode(bool on)
{
    m_s.factoryMode = on;
}

void MonitorLink::setCalibrationFieldsShown(bool on)
{
    m_s.calibrationFieldsShown = on;
}

void MonitorLink::requestUnlock()
{
    m_s.unlockPending = true;
}

void MonitorLink::holdWrite(int reg, std::optional<int> value)
{
    m_s.pendingRegister = reg;
    if (value)
        m_s.pendingValue = *value;
}

void MonitorLink::requestUnlockedWrite(int reg, int value)
{
    requestUnlock();
    requestWrite(reg, value);
}

void MonitorLink::requestSecurityWrite(int reg, int value)
{
    requestWrite(reg, value);
    m_s.securityWritePending = true;
}

void MonitorLink::beginSecurityEdit()
{
    m_s.securityWritePending = true;
}

void MonitorLink::cancelSecurityEdit()
{
    m_s.securityWritePending = false;
}

void MonitorLink::ClearCounters(int slot)
{
    if (!m_s.validSlot(slot))
        return;
    // Only the counters on display are cleared. The counts behind the error limits are kept apart
    // and go on.
    m_s.execCount[slot] = 0;
    m_s.errorCount[slot] = 0;
    m_view->showCounters();
}

void MonitorLink::ShowActiveFrontPanel()
{
    MonitorLinkState& s = m_s;
    SlotState* a = s.activeState();
    if (!a)
        return;
    if (a->slotFamily == Family::KXC)
        a->slotDecimals = 1;
    m_view->showFrontPanel(a->slotFamily);
    m_page->ApplyFamilyLayout(a->slotFamily);
}

int MonitorLink::CountConnected() const
{
    // The slots are counted afresh each time instead of stepping a number up and down, so repeated
    // calls cannot make the count drift.
    return int(std::count(m_s.slotConnected.begin(), m_s.slotConnected.end(), true));
}

bool MonitorLink::AnyConnected() const { return CountConnected() > 0; }

}  // namespace kx
