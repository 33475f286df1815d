/*
 * Keeps a ring of samples with running extremes for each slot and draws the curve of one of them.
 * sampleTick stores the new samples, then draws, and only then advances the counters, because
 * incrementalUpdate takes TrendTicks as the column of the newest sample. fullRedraw fits m_scale
 * and leaves m_lastX, m_lastY and m_recentRows behind; incrementalUpdate carries on from them, so
 * a full redraw has to come first. m_shownSlot names the slot whose picture can be extended, and
 * another value there makes the next drawn tick start over.
 */
#include "monitor/trend/TrendModel.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

TrendModel::TrendModel(const TrendGeometry& geometry)
    : m_geo(geometry)
{
    // A sample is written before the wrap is checked, so index TrendPoints itself gets used and
    // one spare entry is needed. At a display height of 2160 the plot has 2364 points, which gives
    // 2365 entries instead of 2000.
    const int size = std::max(2000, m_geo.TrendPoints + 1);
    for (auto& s : m_slots)
        s.TrendSamples.assign(size, 0);
}

void TrendModel::resetSlot(int s)
{
    if (s >= 0 && s < SlotCount)
        m_slots[s].resetCounters();
}

void TrendModel::resetAll()
{
    for (int s = 0; s < SlotCount; ++s) {
        m_slots[s].resetCounters();
        m_slots[s].TrendMax = m_slots[s].TrendMin = 0;
    }
    m_view = false;
    m_drawing = false;
    m_shownSlot = NoSlot;
}

QString TrendModel::TenthsText(int v)
{
    // -5 / 10 is 0 and would lose the sign, so the sign is put in front separately: -5 gives
    // "-0.5", -123 gives "-12.3".
    const int m = std::abs(v);
    return (v < 0 ? QStringLiteral("-") : QString()) + QString::number(m / 10) + QLatin1Char('.')
        + QString::number(m % 10);
}

bool TrendModel::sampleTick(const std::array<bool, SlotCount>& connected,
                            const std::array<int, SlotCount>& pv, int activeSlot,
                            TrendCanvas* canvas)
{
    if (std::none_of(connected.begin(), connected.end(), [](bool c) { return c; }))
        return false;

    const int points = m_geo.TrendPoints;
    for (int s = 0; s < SlotCount; ++s) {
        if (!connected[s])
            continue;
        TrendSlot& t = m_slots[s];
        const int v = pv[s];
        m_lastSample[s] = v;
        t.TrendSamples[t.TrendIndex] = v;
        // The first two samples each restart the extremes, so entry 0, which the curve of an
        // unfilled ring leaves out, does not stretch the scale.
        if (t.TrendIndex <= 1 && !t.TrendWrapped) {
            t.TrendMax = t.TrendMin = v;
        } else {
            t.TrendMax = std::max(t.TrendMax, v);
            t.TrendMin = std::min(t.TrendMin, v);
        }
        if (t.TrendIndex >= points) {
            t.TrendIndex = 0;
            t.TrendWrapped = true;
            t.TrendSamples[0] = v;
        }
        // Every two minutes a full ring is scanned again, so that extremes
        // that have scrolled out stop stretching the scale.
        if (t.TrendWrapped && t.TrendTicks % 120 == 0) {
            const auto begin = t.TrendSamples.begin();
            const auto [lo, hi] = std::minmax_element(begin, begin + points);
            if (*hi != t.TrendMax || *lo != t.TrendMin) {
                t.TrendMax = *hi;
                t.TrendMin = *lo;
                if (s == activeSlot) {
                    // With TrendRange 400, extremes now 100 apart and TrendFactor 2 dividing,
                    // shrink is 300 values or 150 pixels, so the slot loses its mark and the
                    // drawing below starts over.
                    const int shrink = m_scale.TrendRange - (*hi - *lo);
                    const int pixels = m_scale.TrendDivide ? shrink / m_scale.TrendFactor
                                                           : shrink * m_scale.TrendFactor;
                    if (pixels > 50)
                        m_shownSlot = NoSlot;  // scale too coarse now
                }
            }
        }
    }

    if (m_view && canvas && activeSlot >= 0 && activeSlot < SlotCount
        && connected[activeSlot] && m_slots[activeSlot].hasSample()) {
        if (m_shownSlot != activeSlot)
            fullRedraw(activeSlot, *canvas);
        else
            incrementalUpdate(activeSlot, *canvas);
    }

    for (int s = 0; s < SlotCount; ++s) {
        if (!connected[s])
            continue;
        TrendSlot& t = m_slots[s];
        ++t.TrendIndex;
        // Both 12000 and 120 are multiples of 60 and 120, so jumping back keeps the minute marks
        // and the two-minute scan in step.
        if (++t.TrendTicks >= 12000)
            t.TrendTicks = 120;
    }
    return true;
}

void TrendModel::noteRow(int y)
{
    // Enough columns for the widest label; each new sample is one column
    // further right (or the picture scrolled one to the left).
    m_recentRows.push_back(y);
    while (m_recentRows.size() > 80)
        m_recentRows.pop_front();
}

void TrendModel::minuteLabel(int x, int y, int v, TrendCanvas& c)
{
    const TrendGeometry& g = m_geo;
    const QString label = TenthsText(v);
    const int w = c.textWidth(label), h = c.textHeight();
    // The rows the curve took over the columns the label covers.
    int top = y, bottom = y;
    // The rows of column x and of the w + 3 columns before it, which reach exactly to the label's
    // left edge at x - 3 - w.
    const int span = std::min<int>(int(m_recentRows.size()), w + 4);
    for (int i = 0; i < span; ++i) {
        const int r = m_recentRows[m_recentRows.size() - 1 - size_t(i)];
        top = std::min(top, r);
        bottom = std::max(bottom, r);
    }
    // The nearer free side; below when both are as near.
    const int below = bottom + 3, above = top - 3 - h;
    // With y 100, rows 98 to 110 and h 10, both sides fit over a base of 225; the curve reaches 2
    // up and 10 down, so the label goes above. If neither side fits, it goes below, held clear of
    // the time axis.
    const bool belowFits = below + h <= g.TrendBase - 1, aboveFits = above >= g.TrendTop + 1;
    const bool useAbove = aboveFits && (!belowFits || y - top < bottom - y);
    c.text(x - 3 - w, useAbove ? above : std::min(below, g.TrendBase - 1 - h), label);
}

bool TrendModel::switchViewOn(int activeSlot)
{
    if (m_view)
        return false;
    // Marking the slot as shown relies on the caller's full redraw; without it the next tick would
    // only add a segment to a picture that is not there.
    m_view = true;
    m_shownSlot = activeSlot;
    return true;
}

void TrendModel::drawFrame(TrendCanvas& c)
{
    const TrendGeometry& g = m_geo;
    c.frame(0, 0, g.TrendWidth, g.TrendHeight);
    c.line(g.TrendLeft - 15, g.TrendBase, g.TrendRight + 10, g.TrendBase, TrendPen::White);
    c.line(g.TrendLeft, g.TrendTop, g.TrendLeft, g.TrendBase + 15, TrendPen::White);
}

void TrendModel::drawScaleAndGrid(int activeSlot, TrendCanvas& c)
{
    const TrendGeometry& g = m_geo;
    const TrendSlot& t = m_slots[activeSlot];
    // The oldest sample: the one after the newest once the ring is full.
    m_first = t.TrendWrapped ? (t.TrendIndex + 1) % g.TrendPoints : 1;
    m_scale = TrendScale::Fit(t.TrendMax, t.TrendMin, g.TrendBase);

    const int step = m_scale.gridStep();
    int gv = m_scale.gridStart();
    for (;;) {
        gv += step;
        const int y = row(gv);
        if (y <= 0)
            break;
        c.line(g.TrendLeft, y, g.TrendRight + 5, y, TrendPen::Silver);
        // Right-aligned before the value axis: a wide value ("1200.0") never
        // reaches into the plot.
        const QString label = QString::number(gv / 10) + QStringLiteral(".0");
        c.text(g.TrendLeft - 4 - c.textWidth(label), y - c.textHeight() / 2, label);
    }
    // The pen starts on the first point itself, so the first segment has no length and nothing
    // joins the new curve to the old one.
    m_lastX = g.TrendLeft + 1;
    m_lastY = row(t.TrendSamples[m_first]);
}

void TrendModel::fullRedraw(int activeSlot, TrendCanvas& c)
{
    if (activeSlot < 0 || activeSlot >= SlotCount || m_drawing)
        return;
    m_drawing = true;
    m_shownSlot = activeSlot;
    drawFrame(c);
    // Has to precede the loop: it sets m_scale, m_first and the pen position the loop starts from.
    drawScaleAndGrid(activeSlot, c);

    const TrendGeometry& g = m_geo;
    const TrendSlot& t = m_slots[activeSlot];
    m_recentRows.clear();
    const int count = t.TrendWrapped ? g.TrendPoints : t.TrendIndex - 1;
    int b = t.TrendTicks - count + 1;  // the tick number of each point
    int k = m_first;
    for (int i = 1; i <= count; ++i) {
        const int v = t.TrendSamples[k];
        const int x = g.TrendLeft + i;
        const int y = row(v);
        c.line(m_lastX, m_lastY, x, y, TrendPen::White);
        noteRow(y);
        m_lastX = x;
        m_lastY = y;
        if (b % 60 == 0) {
            c.line(x, g.TrendTop + 5, x, g.TrendBase, TrendPen::White, true);
            if (i > 40)
                minuteLabel(x, y, v, c);
        }
        ++b;
        if (++k >= g.TrendPoints)
            k = 0;
    }
    m_drawing = false;
}

void TrendModel::incrementalUpdate(int activeSlot, TrendCanvas& c)
{
    const TrendGeometry& g = m_geo;
    const TrendSlot& t = m_slots[activeSlot];
    const int v = m_lastSample[activeSlot];
    const int y = row(v);
    // sampleTick has already taken this value into the extremes, so the new fit covers it. With a
    // base of 225, a row greater than 210 or up to 5 leads here.
    if (y > g.TrendBase - 15 || y <= 5) {
        fullRedraw(activeSlot, c);  // the curve left the scale
        return;
    }
    int x;
    if (t.TrendWrapped) {
        // Moves the plot one column left and leaves the value axis at TrendLeft alone; a curve
        // that ended at TrendRight now ends at TrendRight - 1.
        c.copyRect(g.TrendLeft + 2, g.TrendTop, g.TrendRight + 4, g.TrendBase, g.TrendLeft + 1,
                   g.TrendTop);
        m_lastX = g.TrendRight - 1;
        x = g.TrendRight;
    } else {
        x = g.TrendLeft + t.TrendTicks;
    }
    c.line(m_lastX, m_lastY, x, y, TrendPen::White);
    noteRow(y);
    m_lastX = x;
    m_lastY = y;
    if (t.TrendTicks % 60 == 0) {
        c.line(x, g.TrendTop, x, g.TrendBase, TrendPen::White, true);
        minuteLabel(x, y, v, c);
    }
}

}  // namespace kx
