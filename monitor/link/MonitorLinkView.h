// What the monitor's engine shows of itself: the slots, the running job,
// the exchange's outcome and the buffers the jobs filled. Read-only; every
// change goes through MonitorLink's methods, so the engine is the one that
// changes its state and a reader can follow who asked for what.
#pragma once

#include "monitor/link/MonitorTypes.h"
#include "monitor/link/SlotState.h"
#include "monitor/page/PageValues.h"

#include <array>
#include <cstdint>

namespace kx {

struct MonitorLinkState;

class MonitorLinkView {
public:
    explicit MonitorLinkView(const MonitorLinkState& state) : m_s(state) {}

    // --- slots ---
    static bool validSlot(int slot) { return slot >= 0 && slot < MonitorSlots; }
    bool slotConnected(int slot) const;
    int connectedCount() const;
    // Answered identification since it was connected or its address changed.
    bool slotIdentified(int slot) const;
    int slotAddress(int slot) const;
    const SlotState& slotState(int slot) const;
    int activeSlot() const;   // NoSlot when none
    const SlotState* activeState() const;
    Family activeFamily() const;  // None when no slot is active
    JobTarget activeTarget() const;

    // --- the cycle and the exchange ---
    int requestKind() const;
    bool busy() const;
    int errorState() const;
    int timerTicks() const;
    // EXIT came while an exchange was in flight: the window closes after it.
    bool closeRequested() const;
    int execCount(int slot) const;
    int errorCount(int slot) const;
    bool noErrors() const;  // no slot has an error counted
    int timeoutCount(int slot) const;
    int readErrorCount() const;
    int writeErrorCount() const;

    // --- writes ---
    bool writePending() const;
    int pendingRegister() const;
    int pendingValue() const;
    bool unlockPending() const;
    bool unlockDone() const;
    bool broadcast() const;
    bool securityWritePending() const;

    // --- jobs ---
    const JobRecord& job() const;
    bool paramUploadStart() const;
    bool paramUploadActive() const;
    int paramUploadCount() const;
    const std::array<uint8_t, 260>& paramUploadBuffer() const;
    bool downloadActive() const;
    int downloadIndex() const;
    bool rampReadStart() const;
    bool rampReadActive() const;
    int rampReadCount() const;
    const std::array<uint8_t, 1072>& rampReadBuffer() const;
    bool rampWriteActive() const;
    int rampWriteCount() const;
    bool menuReadOne() const;
    bool menuReadAll() const;
    bool menuWriteAll() const;
    int menuReadIndex() const;
    int menuWriteIndex() const;

    // --- page ---
    const PageValues& page() const;
    int pageSlot() const;
    bool pageShown() const;
    bool pageRefreshPending() const;
    bool factoryMode() const;
    bool calibrationFieldsShown() const;

private:
    const MonitorLinkState& m_s;
};

}  // namespace kx
