// Pixel geometry of the recorder's chart, fixed when the window opens from
// its height (the design height is 600): paint area W x H, plot from x0 to
// xr and from yt to yb (the zero line of the value mapping), P points across.
#pragma once

#include "SampleStore.h"

namespace kx {

struct ChartGeometry {
    int W = 795, H = 365, x0 = 35, xr = 755, yt = 5, yb = 345;
    int points() const { return xr - x0; }

    static ChartGeometry ForHeight(int h)
    {
        if (h <= 0)
            h = 600;
        ChartGeometry g {h * 795 / 600, h * 365 / 600, h * 35 / 600, h * 755 / 600, h * 5 / 600, h * 345 / 600};
        // Past 1500 pixels of height the plot would hold more points than
        // the sample rings: it stops growing to the right instead.
        if (g.points() > SampleStore::RingSize)
            g.xr = g.x0 + SampleStore::RingSize;
        return g;
    }
};

}  // namespace kx
