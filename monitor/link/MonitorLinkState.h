// The state of the monitor's link engine: the four slots, the cycle, the one
// exchange in flight, failure counters and the job flags that the monitor,
// the parameter editor, the ramp/soak and the menu windows ask for (through
// MonitorLink's methods) for the engine to carry out. The engine
// (MonitorLink) owns the one object; only its own folder includes this.
#pragma once

#include "monitor/link/MonitorTypes.h"
#include "monitor/page/PageValues.h"
#include "monitor/link/SlotState.h"

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>

namespace kx {

// One word of a controller's indexed byte stream (the index in its high
// byte, the value in its low byte): the byte goes to its place, and the
// index counts the first time it comes. A reply lost on the line costs its
// index, which the stream brings round again.
inline void TakeIndexedByte(uint8_t* buffer, std::bitset<256>& seen, int word, int& count)
{
    const int index = (word >> 8) & 0xFF;
    buffer[index] = uint8_t(word & 0xFF);
    if (!seen[size_t(index)]) {
        seen[size_t(index)] = true;
        ++count;
    }
}

struct MonitorLinkState {
    // --- slots and cycle ---
    std::array<bool, MonitorSlots> slotConnected{};
    int connectedCount = 0;
    std::array<bool, MonitorSlots> slotNeedsIdent{};
    // The slot's controller answered identification since it was connected
    // or its address changed; a job starts only on an identified slot.
    std::array<bool, MonitorSlots> slotIdentified{};
    std::array<int, MonitorSlots> slotAddress{1, 1, 1, 1};
    // Per slot: family, decimals, KXC level and keys, and all values read.
    std::array<SlotState, MonitorSlots> slotState{};
    int activeSlot = 0;    // 0..3, NoSlot = none
    int pollSlot = 0;
    int requestKind = 0;   // 0..32
    bool reIdentify = false;
    bool pageRefreshPending = false;

    // --- exchange in flight ---
    int currentAddress = 0;
    std::array<uint8_t, 50> requestFrame{};  // the frame as sent
    int requestLength = 0;
    int requestFunction = 0;   // function, register and value of the request
    int requestRegister = 0;
    int requestValue = 0;
    // The reply of the exchange: address, function and data as the line's
    // engine took it in (no checksum).
    std::array<uint8_t, 256> replyBuffer{};
    int replyLength = 0;
    bool busy = false;
    bool closeRequested = false;
    int timerTicks = 18;  // the request's time-out, in ticks
    bool rtuLongWait = false;
    std::array<int, 50> decodedWords{};
    int decodedCount = 0;

    // --- results and counters ---
    int errorState = ErrNone;
    // Per slot: requests in a row that got no reply of their station (a
    // time-out, or a line that never fell quiet); only a valid reply of that
    // station starts the count again. Past three the slot is disconnected.
    std::array<int, MonitorSlots> timeoutCount{};
    // Per slot: identifications in a row answered "function unknown". One
    // may be a passing refusal; the second makes the slot a KXA.
    std::array<int, MonitorSlots> identRefusals{};
    int readErrorCount = 0;
    int writeErrorCount = 0;
    std::array<int, MonitorSlots> execCount{};
    std::array<int, MonitorSlots> errorCount{};

    // --- unlock and writes ---
    bool unlockPending = false;
    bool unlockDone = false;
    bool writePending = false;
    int pendingRegister = 0;
    int pendingValue = 0;
    bool broadcast = false;            // write to address 0, ended by its time-out
    bool securityWritePending = false;

    // --- parameter upload and download ---
    bool paramUploadStart = false;
    bool paramUploadActive = false;
    int paramUploadCount = 0;
    std::array<uint8_t, 260> ParamUploadBuffer{};
    // An upload fills this and replaces ParamUploadBuffer only when whole.
    std::array<uint8_t, 260> UploadScratch{};
    // Image indexes the dump stream has delivered in this upload: a reply
    // lost on the line costs its index, which the stream brings round again.
    std::bitset<256> paramUploadSeen;
    bool downloadActive = false;
    int downloadIndex = 0;

    // --- ramp/soak ---
    bool rampReadStart = false;
    bool rampReadActive = false;
    int rampReadCount = 0;
    std::bitset<256> rampReadSeen;  // 8-pattern stream positions read
    std::array<uint8_t, 1072> RampReadBuffer{};
    bool rampWriteActive = false;
    int rampWriteCount = 0;

    // --- menu attributes (the job keeps its tables and steps) ---
    bool menuReadOne = false;
    bool menuReadAll = false;
    bool menuWriteAll = false;
    int menuReadIndex = 0;   // items read and written so far
    int menuWriteIndex = 0;

    // --- page ---
    bool factoryMode = false;
    bool calibrationFieldsShown = false;
    bool pageShown = false;
    PageValues page;   // the active slot's page
    // The slot whose page `page` holds, read since it became active (NoSlot
    // until then): edits act only when this is the active slot.
    int pageSlot = 255;

    // --- the running job ---
    JobRecord job;

    // Makes the active slot's controller the owner of a new job of `kind`.
    // False when a job runs already, or the active slot is not a connected,
    // identified controller of a family the program serves.
    bool ClaimJob(JobKind kind)
    {
        if (job.running() || !validSlot(activeSlot) || !slotConnected[activeSlot] || !slotIdentified[activeSlot]
            || !IsServed(slotState[activeSlot].slotFamily))
            return false;
        job = JobRecord{};
        job.kind = kind;
        job.target = activeTarget();
        return true;
    }
    // The active slot's controller as a job started now would take it
    // (slot NoSlot when there is no active slot).
    JobTarget activeTarget() const
    {
        if (!validSlot(activeSlot))
            return {};
        return JobTarget{activeSlot, slotAddress[activeSlot], slotState[activeSlot].slotFamily,
                         slotState[activeSlot].firmwareVersion};
    }
    // Asks the running job to stop after the exchange in flight.
    void CancelJob()
    {
        if (job.running())
            job.cancelRequested = true;
    }

    // Helpers.
    bool validSlot(int s) const { return s >= 0 && s < MonitorSlots; }
    SlotState* activeState() { return validSlot(activeSlot) ? &slotState[activeSlot] : nullptr; }
    const SlotState* activeState() const { return validSlot(activeSlot) ? &slotState[activeSlot] : nullptr; }
    // Family of the active slot, None when there is none.
    Family activeFamily() const { return validSlot(activeSlot) ? slotState[activeSlot].slotFamily : Family::None; }
};

}  // namespace kx
