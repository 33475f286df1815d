/*
 * Maps trend values to pixel rows in whole numbers: Fit picks the factor and the base-line value,
 * row applies them, and the grid methods derive round line values from the same fields.
 */
#include "monitor/trend/TrendScale.h"

namespace kx {

TrendScale TrendScale::Fit(int max, int min, int base)
{
    TrendScale s;
    s.TrendRange = max - min;
    const int limit = base - 30;
    if (s.TrendRange < limit) {
        // A narrow range is stretched: each value unit gets several pixels.
        s.TrendFactor = 10;
        // With base 330 the limit is 300, so a range of 60 stops at factor 5 and, for min 200,
        // offset 197 puts 230 on row 166.
        while (s.TrendFactor > 1 && s.TrendRange * s.TrendFactor > limit)
            --s.TrendFactor;
        s.TrendDivide = false;
        s.TrendOffset = min + s.TrendRange / 2 - (base / 2) / s.TrendFactor;
    } else {
        s.TrendFactor = 1;
        while (s.TrendRange / s.TrendFactor > limit)
            ++s.TrendFactor;
        s.TrendDivide = true;
        s.TrendOffset = min + s.TrendRange / 2 - (base / 2) * s.TrendFactor;
    }
    return s;
}

int TrendScale::row(int v, int base) const
{
    if (TrendDivide)
        return base - (v - TrendOffset) / TrendFactor + 1;
    return base - (v - TrendOffset) * TrendFactor + 1;
}

int TrendScale::gridStep() const
{
    if (!TrendDivide)
        return TrendFactor > 4 ? 10 : 50;
    if (TrendFactor <= 5)
        return 100;
    if (TrendFactor <= 20)
        return 500;
    if (TrendFactor <= 40)
        return 1000;
    return 2000;
}

int TrendScale::gridStart() const
{
    const int step = gridStep();
    int r = TrendOffset % step;
    if (r < 0)
        r += step;  // a negative remainder counts from below
    // Offset -160 with step 100 starts at -200.
    return TrendOffset - r;
}

}  // namespace kx
