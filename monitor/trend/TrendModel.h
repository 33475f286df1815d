// The live PV trend of the monitor: one sample per second for every connected
// slot, and the drawing of the active slot's curve (full redraws and the
// one-segment-per-second update with scrolling) onto a TrendCanvas.
#pragma once

#include "monitor/trend/TrendCanvas.h"
#include "monitor/trend/TrendGeometry.h"
#include "monitor/trend/TrendScale.h"
#include "monitor/trend/TrendSlot.h"

#include <QString>
#include <array>
#include <deque>

namespace kx {

class TrendModel {
public:
    static constexpr int SlotCount = 4;
    static constexpr int NoSlot = 255;

    explicit TrendModel(const TrendGeometry& geometry = TrendGeometry());

    const TrendGeometry& geometry() const { return m_geo; }
    const TrendSlot& slot(int s) const { return m_slots[s]; }
    const TrendScale& scale() const { return m_scale; }

    // Trend counters of one slot back to the start (connect, address change).
    void resetSlot(int s);
    // Everything back to the start: all slots and the view.
    void resetAll();

    // One second of the sampler. `pv` holds each slot's current PV as a
    // signed value. Returns false when no slot is connected (the caller
    // stops its timer). Draws on `canvas` when the view is on.
    bool sampleTick(const std::array<bool, SlotCount>& connected,
                    const std::array<int, SlotCount>& pv, int activeSlot, TrendCanvas* canvas);

    // VIEW -> PV RECORD. Returns true when a full redraw is due (the view was
    // off); the caller then calls fullRedraw for the active slot.
    bool switchViewOn(int activeSlot);
    // VIEW -> SETTING, window closed, last slot gone.
    void switchViewOff() { m_view = false; }
    bool viewOn() const { return m_view; }

    // Frame, scale, grid and the whole curve of `activeSlot`.
    void fullRedraw(int activeSlot, TrendCanvas& canvas);

    int shownSlot() const { return m_shownSlot; }
    bool drawing() const { return m_drawing; }
    int firstIndex() const { return m_first; }
    int lastX() const { return m_lastX; }
    int lastY() const { return m_lastY; }

    // The label of a value in tenths, sign kept for -0.9..-0.1.
    static QString TenthsText(int v);

private:
    void incrementalUpdate(int activeSlot, TrendCanvas& canvas);
    void drawFrame(TrendCanvas& canvas);
    void drawScaleAndGrid(int activeSlot, TrendCanvas& canvas);
    int row(int v) const { return m_scale.row(v, m_geo.TrendBase); }
    // A minute mark's value, left of its line at x: below the point, or
    // above it, wherever the curve drawn over the label's width is not.
    void minuteLabel(int x, int y, int v, TrendCanvas& canvas);
    // The curve's last rows, one per pixel column up to the newest.
    void noteRow(int y);

    TrendGeometry m_geo;
    std::array<TrendSlot, SlotCount> m_slots;
    TrendScale m_scale;
    bool m_view = false;
    bool m_drawing = false;
    int m_shownSlot = NoSlot;
    int m_first = 0;
    int m_lastX = 0;
    int m_lastY = 0;
    std::array<int, SlotCount> m_lastSample{};
    std::deque<int> m_recentRows;
};

}  // namespace kx
