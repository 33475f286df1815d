// A record file replayed onto an image instead of a window: what
// `kxctl rec plot` saves and what the replay benchmark measures, drawn by
// the window's own chart code at the window's design height.
#pragma once

#include "ChartImage.h"

#include "recorder/RecordReplay.h"
#include "recorder/RecorderChart.h"
#include "recorder/RecorderSlot.h"
#include "recorder/SampleStore.h"

#include <array>

namespace kx {

class ImageReplay {
public:
    explicit ImageReplay(int height = 600);
    ImageReplay(const ImageReplay&) = delete;
    ImageReplay& operator=(const ImageReplay&) = delete;

    const ChartGeometry& geometry() const { return chart.geometry(); }

    SampleStore store;
    std::array<RecorderSlot, rec::SlotCount> slotArray {};
    RecorderChart chart {store, slotArray};
    ChartImage image;
    RecordReplay replay {slotArray, store, chart};
};

}  // namespace kx
