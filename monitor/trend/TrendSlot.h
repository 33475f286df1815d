// The PV history of one monitor slot: a ring of one sample per second.
#pragma once

#include <vector>

namespace kx {

struct TrendSlot {
    // At least 2000 entries; more when the plot is wider than that, so a
    // large screen never writes past the ring.
    std::vector<int> TrendSamples;
    int TrendIndex = 0;        // where the next sample goes
    bool TrendWrapped = false; // the ring has been filled once
    int TrendTicks = 0;        // samples taken; counts on from 120 after 12000
    int TrendMax = 0;
    int TrendMin = 0;

    bool hasSample() const { return TrendIndex > 0 || TrendWrapped; }
    void resetCounters()
    {
        TrendIndex = 0;
        TrendTicks = 0;
        TrendWrapped = false;
    }
};

}  // namespace kx
