// The one ramp/soak program the programmer holds: where the controller
// starts, and per pattern its steps (set value and time), last step, repeat
// count and what follows it. Owned by the application, so it outlives the
// window; changed only by a completed read, a loaded file or an edit.
#pragma once

#include "monitor/link/RampLayout.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace kx {

struct RampSoakProgram {
    int StartPattern = 0;
    int StartStep = 0;                 // 16-pattern layout only
    std::array<int, 16> StepMax{};     // last step that runs, per pattern
    std::array<int, 16> LoopCount{};   // extra runs of the pattern
    std::array<int, 16> LinkPattern{}; // next pattern, or End / Stop
    std::array<int, 256> StepSV{};     // tenths of the display unit
    std::array<int, 256> StepTime{};   // minutes

    bool operator==(const RampSoakProgram&) const = default;

    // A 16-bit two's complement word from its two bytes.
    static int DecodeWord(uint8_t hi, uint8_t lo) { return (hi & 0x80) ? hi * 256 + lo - 65536 : hi * 256 + lo; }

    // Step entries as bytes, 4 per entry: SV high, SV low, time high, time
    // low. DecodeTable reads `entries` of them (the caller guarantees
    // 4 x entries bytes); EncodeTable gives them for the layout.
    void DecodeTable(const uint8_t* bytes, int entries);
    QByteArray EncodeTable(int entries) const;

    // The program a controller of that layout can hold: values that the
    // shapes of its fields allow (used to keep a damaged file from pointing
    // outside the tables).
    int stepMaxOf(int pattern, const RampLayout& layout) const;

    // The patterns the controller runs from StartPattern, each once, in
    // order, until a link ends the chain or leads back to a pattern already
    // in it. `closing` gets that pattern, or -1 when an end code ended it.
    std::vector<int> Chain(const RampLayout& layout, int* closing = nullptr) const;
};

}  // namespace kx
