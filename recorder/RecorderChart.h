// The recorder's strip chart: the value scale (automatic from the slotArray'
// extremes, or fixed from two typed limits), the grid and its labels, one
// column per sample with a dotted line and the time every 60 samples, and
// the scrolling by one pixel once the plot is full. Draws on any
// RecorderCanvas; live acquisition and replay feed it the same way.
#pragma once

#include "ChartGeometry.h"
#include "RecorderCanvas.h"
#include "RecorderSlot.h"
#include "SampleStore.h"

#include <QString>
#include <array>

namespace kx {

class RecorderChart {
public:
    RecorderChart(SampleStore& store, std::array<RecorderSlot, rec::SlotCount>& slotArray);

    void setGeometry(const ChartGeometry& g);
    const ChartGeometry& geometry() const { return m_g; }
    void setCanvas(RecorderCanvas* canvas) { m_canvas = canvas; }
    // Background from the 16 standard colours: axes, grid and labels are
    // white on the dark half, black on the light half.
    void setBackground(int standardIndex);

    struct Scale { int factor; bool divides; };
    // The scale for a value range: automatic (largest factor up to 10 that
    // fits when multiplying, smallest that fits when dividing) or fixed.
    static Scale ScaleFor(int high, int low, int yb, bool autoScale);
    // Value units between grid lines for a scale.
    static int GridStep(const Scale& s);

    void clearChart();
    void fullRedraw(int n);
    void drawColumn(int a);
    void redrawHistory(int e);
    // After sample n is stored (live and replay).
    void chartUpdate(int n);
    // Pixel row of a value under the current scale, not limited.
    int y(int v) const;
    bool anyShownAndSampled() const;

    // Settings and results the window shows.
    bool AutoScale = true;
    QString MaxScaleText = QStringLiteral("100");
    QString MinScaleText = QStringLiteral("0");
    bool FellBackToAuto = false;  // fixed limits were unusable; DisplayMd shows "Auto"
    uint32_t BackColour = 0xFFFFFF;
    uint32_t ForeColour = 0x000000;
    QString TimeText;  // of the last column drawn
    std::array<QString, rec::SlotCount> PvText;

    int ChartColumn = 0;
    std::array<int, rec::SlotCount> LastY {};
    int ChartHigh = 0, ChartLow = 0;
    int ScaleFactor = 1;
    bool ScaleDivides = false;
    int ScaleBase = 0;

private:
    bool drawn(int i) const;
    int clampY(int y) const;

    SampleStore& m_store;
    std::array<RecorderSlot, rec::SlotCount>& m_slots;
    ChartGeometry m_g;
    RecorderCanvas* m_canvas = nullptr;
};

}  // namespace kx
