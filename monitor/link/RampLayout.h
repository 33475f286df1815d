// The two shapes a controller's ramp/soak program comes in: 16 patterns of
// 16 steps on a KX3, 8 patterns of 8 steps on the other families. Everything
// that depends on the shape (counts, link codes, entry index, file size)
// asks this one value.
#pragma once

#include "SlotState.h"

namespace kx {

struct RampLayout {
    bool sixteen = true;

    static RampLayout ForModel(Family model) { return RampLayout{model == Family::KX3}; }

    int patterns() const { return sixteen ? 16 : 8; }
    int steps() const { return sixteen ? 16 : 8; }
    int entries() const { return patterns() * steps(); }
    // Link code of "End"; the 16-pattern layout has "Stop" (17) after it.
    int endCode() const { return sixteen ? 16 : 8; }
    // Number of link codes: patterns, "End" and, on a KX3, "Stop".
    int linkCodes() const { return sixteen ? 18 : 9; }
    // A link that hands over to no pattern. Codes above the defined ones
    // (only a damaged file holds them) end the chain too, so that no pattern
    // outside the table is ever looked at.
    bool endsChain(int link) const { return link < 0 || link >= patterns(); }
    int entry(int pattern, int step) const { return pattern * steps() + step; }
    // Requests of a read (both phases on the 8-pattern layout) and of a write.
    int readRequests() const { return sixteen ? 560 : 512; }
    int writeRequests() const { return sixteen ? 563 : 153; }
    int fileSize() const { return sixteen ? 1078 : 285; }
};

}  // namespace kx
