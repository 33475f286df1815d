// Pixel geometry of the live trend box, fixed when the monitor window is
// created from the height it was scaled for.
#pragma once

namespace kx {

struct TrendGeometry {
    int TrendWidth = 785;
    int TrendHeight = 250;
    int TrendTop = 0;
    int TrendBase = 225;  // the time axis
    int TrendLeft = 35;   // the value axis
    int TrendRight = 755;
    int TrendPoints = 720;  // samples across the plot

    // All values scale with displayHeight/658 (integer arithmetic).
    static TrendGeometry ForDisplayHeight(int displayHeight)
    {
        const int h = displayHeight > 0 ? displayHeight : 658;
        TrendGeometry g;
        g.TrendWidth = h * 785 / 658;
        g.TrendHeight = h * 250 / 658;
        g.TrendTop = 0;
        g.TrendBase = h * 225 / 658;
        g.TrendLeft = h * 35 / 658;
        g.TrendRight = h * 755 / 658;
        g.TrendPoints = g.TrendRight - g.TrendLeft;
        return g;
    }
};

}  // namespace kx
