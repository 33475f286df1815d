/*
 * Answers each question about the monitor's state by reading the matching field of the
 * MonitorLinkState that m_s refers to, at the moment of the call. Nothing is cached here, so two
 * calls in a row can differ if the engine ran in between. Apart from noErrors(), which scans the
 * per-slot counters, no getter computes anything; the three active-slot lookups hand over to the
 * state's own methods. The state object must outlive the view, because only a reference to it is
 * held.
 */
#include "monitor/link/MonitorLinkView.h"

#include "monitor/link/MonitorLinkState.h"

#include <algorithm>

namespace kx {

// The index goes straight into the state's container with no check here, as in every getter that
// takes a slot. Callers test it with validSlot() first; activeSlot() can return NoSlot (255),
// which is no usable index.
bool MonitorLinkView::slotConnected(int slot) const { return m_s.slotConnected[slot]; }
int MonitorLinkView::connectedCount() const { return m_s.connectedCount; }
bool MonitorLinkView::slotIdentified(int slot) const { return m_s.slotIdentified[slot]; }
int MonitorLinkView::slotAddress(int slot) const { return m_s.slotAddress[slot]; }
const SlotState& MonitorLinkView::slotState(int slot) const { return m_s.slotState[slot]; }
int MonitorLinkView::activeSlot() const { return m_s.activeSlot; }
// Returns a pointer where slotState() returns a reference, so it needs no index from the caller.
const SlotState* MonitorLinkView::activeState() const { return m_s.activeState(); }
Family MonitorLinkView::activeFamily() const { return m_s.activeFamily(); }
JobTarget MonitorLinkView::activeTarget() const { return m_s.activeTarget(); }
int MonitorLinkView::requestKind() const { return m_s.requestKind; }
bool MonitorLinkView::busy() const { return m_s.busy; }
int MonitorLinkView::errorState() const { return m_s.errorState; }
int MonitorLinkView::timerTicks() const { return m_s.timerTicks; }
bool MonitorLinkView::closeRequested() const { return m_s.closeRequested; }
int MonitorLinkView::execCount(int slot) const { return m_s.execCount[slot]; }
int MonitorLinkView::errorCount(int slot) const { return m_s.errorCount[slot]; }
bool MonitorLinkView::noErrors() const
{
    // Looks at errorCount alone: timeouts, read errors and write errors have counters of their own
    // and do not affect the answer. A single slot with a count of 1 makes it false.
    return std::all_of(m_s.errorCount.begin(), m_s.errorCount.end(), [](int n) { return n == 0; });
}
int MonitorLinkView::timeoutCount(int slot) const { return m_s.timeoutCount[slot]; }
int MonitorLinkView::readErrorCount() const { return m_s.readErrorCount; }
int MonitorLinkView::writeErrorCount() const { return m_s.writeErrorCount; }
bool MonitorLinkView::writePending() const { return m_s.writePending; }
int MonitorLinkView::pendingRegister() const { return m_s.pendingRegister; }
int MonitorLinkView::pendingValue() const { return m_s.pendingValue; }
bool MonitorLinkView::unlockPending() const { return m_s.unlockPending; }
bool MonitorLinkView::unlockDone() const { return m_s.unlockDone; }
bool MonitorLinkView::broadcast() const { return m_s.broadcast; }
bool MonitorLinkView::securityWritePending() const { return m_s.securityWritePending; }
// A reference into the live state, not a snapshot: copy the record if it has to be compared after
// the engine has moved on. The same goes for slotState(), page() and both buffers.
const JobRecord& MonitorLinkView::job() const { return m_s.job; }
bool MonitorLinkView::paramUploadStart() const { return m_s.paramUploadStart; }
bool MonitorLinkView::paramUploadActive() const { return m_s.paramUploadActive; }
int MonitorLinkView::paramUploadCount() const { return m_s.paramUploadCount; }
const std::array<uint8_t, 260>& MonitorLinkView::paramUploadBuffer() const { return m_s.ParamUploadBuffer; }
bool MonitorLinkView::downloadActive() const { return m_s.downloadActive; }
int MonitorLinkView::downloadIndex() const { return m_s.downloadIndex; }
bool MonitorLinkView::rampReadStart() const { return m_s.rampReadStart; }
bool MonitorLinkView::rampReadActive() const { return m_s.rampReadActive; }
int MonitorLinkView::rampReadCount() const { return m_s.rampReadCount; }
// The size is part of the return type, so resizing the array in the state means changing it here
// and in the header too.
const std::array<uint8_t, 1072>& MonitorLinkView::rampReadBuffer() const { return m_s.RampReadBuffer; }
bool MonitorLinkView::rampWriteActive() const { return m_s.rampWriteActive; }
int MonitorLinkView::rampWriteCount() const { return m_s.rampWriteCount; }
bool MonitorLinkView::menuReadOne() const { return m_s.menuReadOne; }
bool MonitorLinkView::menuReadAll() const { return m_s.menuReadAll; }
bool MonitorLinkView::menuWriteAll() const { return m_s.menuWriteAll; }
int MonitorLinkView::menuReadIndex() const { return m_s.menuReadIndex; }
int MonitorLinkView::menuWriteIndex() const { return m_s.menuWriteIndex; }
const PageValues& MonitorLinkView::page() const { return m_s.page; }
int MonitorLinkView::pageSlot() const { return m_s.pageSlot; }
bool MonitorLinkView::pageShown() const { return m_s.pageShown; }
bool MonitorLinkView::pageRefreshPending() const { return m_s.pageRefreshPending; }
bool MonitorLinkView::factoryMode() const { return m_s.factoryMode; }
bool MonitorLinkView::calibrationFieldsShown() const { return m_s.calibrationFieldsShown; }

}  // namespace kx
