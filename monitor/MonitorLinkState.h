// The state of the monitor's link engine: the four slots, the cycle, the one
// exchange in flight, failure counters and the job flags that the monitor,
// the parameter editor, the ramp/soak and the menu windows set for the
// engine to carry out. One object, owned by the application and passed to
// whoever needs it.
#pragma once

#include "PageValues.h"
#include "SlotState.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace kx {

inline constexpr int MonitorSlots = 4;
inline constexpr int NoSlot = 255;

// Result codes of one exchange (errorState).
enum MonitorError {
    ErrNone = 0,
    ErrFormat = 80,        // ASCII reply without ':' (or a reply that does not fit the request)
    ErrChecksum = 81,
    ErrException = 82,     // exception reply or unexpected function code
    ErrTimeout = 83,
    ErrWriteCompare = 84,
};

struct MonitorLinkState {
    // --- slots and cycle ---
    std::array<bool, MonitorSlots> slotConnected{};
    int connectedCount = 0;
    std::array<bool, MonitorSlots> slotNeedsIdent{};
    std::array<int, MonitorSlots> slotAddress{1, 1, 1, 1};
    // Per slot: model letter, decimals, KXC level and keys, and all values read.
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
    std::array<uint8_t, 100> replyBuffer{};
    int replyLength = 0;
    int lastByte = 0;
    bool busy = false;
    bool closeRequested = false;
    int timerTicks = 18;
    int expectedReplyLength = 0;
    bool shortFrameGrace = false;
    bool rtuLongWait = false;
    std::array<int, 50> decodedWords{};
    int decodedCount = 0;

    // --- results and counters ---
    int errorState = ErrNone;
    int timeoutCount = 0;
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
    // Image indexes the dump stream has delivered in this upload: a reply
    // lost on the line costs its index, which the stream brings round again.
    std::bitset<256> paramUploadSeen;
    bool downloadActive = false;
    int downloadIndex = 0;

    // --- ramp/soak ---
    bool rampReadStart = false;
    bool rampReadActive = false;
    int rampReadCount = 0;
    std::array<uint8_t, 1072> RampReadBuffer{};
    bool rampWriteActive = false;
    int rampWriteCount = 0;

    // --- menu attributes ---
    bool menuReadOne = false;
    bool menuReadAll = false;
    bool menuWriteAll = false;
    bool menuStepSent = false;
    bool menuSelectDone = false;
    bool menuLevelDone = false;
    bool menuHideDone = false;
    bool menuFirstWritten = false;
    int menuReadIndex = 0;
    int menuWriteIndex = 0;
    std::array<int, 93> MenuLevelTable{};
    std::array<int, 93> MenuHideTable{};

    // --- page ---
    bool factoryMode = false;
    bool calibrationFieldsShown = false;
    bool pageShown = false;
    PageValues page;   // the active slot's page

    // Helpers.
    bool validSlot(int s) const { return s >= 0 && s < MonitorSlots; }
    SlotState* activeState() { return validSlot(activeSlot) ? &slotState[activeSlot] : nullptr; }
    const SlotState* activeState() const { return validSlot(activeSlot) ? &slotState[activeSlot] : nullptr; }
    // Model letter of the active slot, 0 when none.
    int activeModel() const { return validSlot(activeSlot) ? slotState[activeSlot].slotModel : 0; }
};

}  // namespace kx
