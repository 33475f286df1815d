/*
 * Colours the slots, then sizes the image and the chart from one geometry so that their
 * coordinates agree.
 */
#include "ImageReplay.h"

#include "recorder/RecorderText.h"

namespace kx {

ImageReplay::ImageReplay(int height)
{
    for (int i = 0; i < rec::SlotCount; ++i)
        slotArray[i].PenColour = rec::SlotColours[i];
    const ChartGeometry g = ChartGeometry::ForHeight(height);
    chart.setGeometry(g);
    image.resize(g.W, g.H);
    chart.setCanvas(&image);
}

}  // namespace kx
