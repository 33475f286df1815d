// Vertical scale of the trend: how many value units a pixel stands for (or
// pixels a value unit), which value sits on the base line, and the grid step.
#pragma once

namespace kx {

struct TrendScale {
    int TrendRange = 0;
    int TrendFactor = 1;      // always >= 1
    bool TrendDivide = false; // true: one pixel per TrendFactor values
    int TrendOffset = 0;      // value on the base line

    // Fits max..min into the plot above `base` with the middle of the range
    // half-way up.
    static TrendScale Fit(int max, int min, int base);

    // Pixel row of value v (integer arithmetic, division toward zero).
    int row(int v, int base) const;

    // Value units between grid lines.
    int gridStep() const;

    // First grid value: the offset rounded down to a multiple of the step.
    int gridStart() const;
};

}  // namespace kx
