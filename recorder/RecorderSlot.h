// One of the recorder's ten device slots.
#pragma once

#include <cstdint>

namespace kx {

struct RecorderSlot {
    int Address = 0;     // station polled; 0 = not sampled
    bool Shown = true;   // its curve is drawn
    int ErrorCount = 0;  // failed exchanges since the last start
    int FailedAt = -1;   // sample number at which it was dropped, or -1
    uint32_t PenColour = 0;  // 0xRRGGBB, the colour of its panel
};

}  // namespace kx
