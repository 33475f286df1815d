// One of the recorder's ten device slots.
#pragma once

#include <cstdint>

namespace kx {

struct RecorderSlot {
    int Address = 0;     // station polled; 0 = not sampled
    bool Shown = true;   // its curve is drawn
    int ErrorCount = 0;  // failed exchanges in a row (a good reply resets it)
    int FailedAt = -1;   // sample number at which it was dropped, or -1
    int Readings = 0;    // good replies since the last start
    int Failures = 0;    // failed exchanges since the last start, in a row or not
    uint32_t PenColour = 0;  // 0xRRGGBB, the colour of its panel
};

}  // namespace kx
