/*
 * Turns stored samples into pen strokes, one pixel column per sample. fullRedraw() picks the
 * scale, draws the grid and resets the column and the pens' last rows; drawColumn() continues from
 * that state, so it needs an earlier fullRedraw() and samples in ascending order. chartUpdate()
 * chooses between adding one column and redrawing the visible history on a new scale. Without a
 * canvas the scale, texts and column still advance and only the drawing is left out.
 */
#include "RecorderChart.h"

#include "RecordFile.h"

#include <algorithm>

namespace kx {

RecorderChart::RecorderChart(SampleStore& store, std::array<RecorderSlot, rec::SlotCount>& slotArray)
    : m_store(store), m_slots(slotArray)
{
    setGeometry(ChartGeometry {});
}

void RecorderChart::setGeometry(const ChartGeometry& g)
{
    m_g = g;
    // The ring must hold as many samples as the plot has columns, since fullRedraw() computes its
    // index modulo points().
    m_store.setPoints(g.points());
}

void RecorderChart::setBackground(int index)
{
    index = std::clamp(index, 0, 15);
    BackColour = rec::StandardColours[index];
    ForeColour = index < 8 ? 0xFFFFFF : 0x000000;
}

bool RecorderChart::drawn(int i) const
{
    return m_slots[i].Shown && m_slots[i].Address != 0;
}

bool RecorderChart::anyShownAndSampled() const
{
    for (int i = 0; i < rec::SlotCount; ++i)
        if (drawn(i))
            return true;
    return false;
}

int RecorderChart::clampY(int y) const
{
    return std::clamp(y, m_g.yt, m_g.yb);
}

// The span counts one spare unit at either end. With yb = 400, a is 390: values 0 to 100 span 102
// and get factor 3 multiplying (306 rows); 0 to 1000 span 1002 and get factor 3 dividing (334
// rows). Fixed limits round the quotient down, so the second range gets 2.
RecorderChart::Scale RecorderChart::ScaleFor(int high, int low, int yb, bool autoScale)
{
    const int span = (high + 1) - (low - 1);
    const int a = std::max(1, yb - 10);
    if (span < a) {
        if (!autoScale)
            return {std::max(1, a / span), false};
        for (int f = 10; f > 1; --f)
            if (span * f <= a)
                return {f, false};
        return {1, false};
    }
    if (!autoScale)
        return {std::max(1, span / a), true};
    // Smallest f with span / f <= a (integer division).
    int f = std::max(1, span / (a + 1));
    while (span / f > a)
        ++f;
    return {f, true};
}

int RecorderChart::GridStep(const Scale& s)
{
    if (s.divides)
        return s.factor * 50;
    if (s.factor >= 8)
        return 5;
    if (s.factor >= 4)
        return 10;
    if (s.factor >= 2)
        return 20;
    return 50;
}

int RecorderChart::y(int v) const
{
    return ScaleDivides ? m_g.yb - (v - ScaleBase) / ScaleFactor : m_g.yb - (v - ScaleBase) * ScaleFactor;
}

void RecorderChart::clearChart()
{
    if (!m_canvas)
        return;
    m_canvas->fill(0, 0, m_g.W, m_g.H, BackColour);
    m_canvas->line(m_g.x0 - 20, m_g.yb + 1, m_g.xr + 25, m_g.yb + 1, ForeColour, 1);
    m_canvas->line(m_g.x0 - 1, m_g.yt + 2, m_g.x0 - 1, m_g.H - 5, ForeColour, 1);
    // The time axis is named in the corner below the value labels, where
    // no sample time is ever written.
    m_canvas->text(std::max(0, m_g.x0 - 34), m_g.yb + 4, ForeColour, QStringLiteral("Time"));
}

void RecorderChart::fullRedraw(int n)
{
    clearChart();
    const int p = m_g.points();
    // Ring index of the oldest sample in view: with p = 500 and n = 1203 the newest is at 203 and
    // the oldest, sample 704, at 204.
    const int oldest = n < p ? 0 : (n % p + 1) % p;

    // Starting inverted lets the high < low test below notice that no slot contributed.
    int high = -32767, low = 32768;
    bool fixed = !AutoScale;
    if (fixed) {
        bool okHigh = false, okLow = false;
        const int h = MaxScaleText.trimmed().toInt(&okHigh);
        const int l = MinScaleText.trimmed().toInt(&okLow);
        if (okHigh && okLow && l < h) {
            high = h;
            low = l;
        } else {
            AutoScale = true;
            FellBackToAuto = true;
            fixed = false;
        }
    }
    if (!fixed) {
        for (int i = 0; i < rec::SlotCount; ++i) {
            if (!drawn(i) || m_slots[i].FailedAt != -1)
                continue;
            high = std::max(high, m_store.SlotMax[i]);
            low = std::min(low, m_store.SlotMin[i]);
        }
        if (high < low) {  // nothing to scale by yet
            high = 1000;
            low = 0;
        }
    }
    const Scale s = ScaleFor(high, low, m_g.yb, !fixed);
    ScaleFactor = s.factor;
    ScaleDivides = s.divides;
    const int mid = (high + low) / 2;
    const int half = m_g.yb / 2;
    // Puts the middle of the range at half height: for 0 to 1000, yb = 400 and factor 3, the base
    // is 500 - 200 * 3 = -100 and the chart reaches 1100. y() reads these fields, so they are set
    // before the grid and pens use it.
    ScaleBase = s.divides ? mid - half * s.factor : mid - half / s.factor;
    ChartHigh = 2 * mid - ScaleBase;
    ChartLow = ScaleBase;
    if (!fixed) {
        MaxScaleText = rec::TenthsText(ChartHigh);
        MinScaleText = rec::TenthsText(ChartLow);
    }

    const int step = GridStep(s);
    if (m_canvas) {
        // The first multiple of the step above the base (floor for negatives).
        int v = (ScaleBase >= 0 ? ScaleBase / step : -((-ScaleBase + step - 1) / step)) * step;
        // With base -100 and step 150 the floor gives -150, below the chart, so the first line is
        // at 0.
        if (v <= ScaleBase)
            v += step;
        for (; y(v) > 0; v += step) {
            const int row = y(v);
            m_canvas->line(m_g.x0, row, m_g.xr + 20, row, ForeColour, 1);
            if (m_g.yt + 6 < row && row < m_g.yb - 10)
                m_canvas->text(m_g.x0 - 30, row - 6, ForeColour, rec::TenthsText(v));
        }
    }
    // Pens start on the oldest sample's row, so the first stroke does not jump.
    for (int i = 0; i < rec::SlotCount; ++i)
        LastY[i] = clampY(drawn(i) ? y(m_store.SampleRing[i][oldest]) : m_g.yb);
    ChartColumn = 0;
}

void RecorderChart::drawColumn(int a)
{
    const SampleStore::Stamp t = m_store.stamp(a);
    TimeText = QStringLiteral("%1:%2:%3").arg(t.hour).arg(t.minute).arg(t.second);
    const int x = m_g.x0 + ChartColumn;
    // The dotted minute line goes under this column's pens, not over them.
    const bool marked = a % 60 == 0;
    if (marked && m_canvas)
        m_canvas->line(x, m_g.yt, x, m_g.yb, ForeColour, 1, true);
    for (int i = 0; i < rec::SlotCount; ++i) {
        const int v = m_store.value(i, a);
        if (v == RecordFile::DroppedMarker) {
            PvText[i] = QStringLiteral("Err");
            // From here drawn() is false for the slot, so its pen stops; in a replay this is what
            // drops it.
            m_slots[i].Address = 0;
            continue;
        }
        PvText[i] = m_slots[i].Address != 0 ? rec::TenthsText(v) : QString();
        if (!drawn(i))
            continue;
        const int row = clampY(y(v));
        if (m_canvas) {
            m_canvas->line(x, LastY[i], x + 1, row, m_slots[i].PenColour, 2);
            // A reading taken only after a failed exchange (late, by a tick
            // or two) is marked with a small cross.
            if (m_store.retried(i, a)) {
                m_canvas->line(x - 2, row - 3, x + 4, row + 3, m_slots[i].PenColour, 1);
                m_canvas->line(x - 2, row + 3, x + 4, row - 3, m_slots[i].PenColour, 1);
            }
        }
        LastY[i] = row;
    }
    if (marked && m_canvas) {
        if (ChartColumn > 30)
            m_canvas->text(x - 35, m_g.yb + 4, ForeColour, TimeText);
        for (int i = 0; i < rec::SlotCount; ++i)
            if (drawn(i) && m_g.yt + 2 < LastY[i] && LastY[i] < m_g.yb - 16 && ChartColumn > 20)
                m_canvas->text(x - 20, LastY[i] + 2, m_slots[i].PenColour, rec::TenthsText(m_store.value(i, a)));
    }
    // Once the plot is full, the column stays at the last one and the picture moves instead. The
    // move is horizontal, so LastY still joins the next stroke.
    if (++ChartColumn >= m_g.points()) {
        if (m_canvas)
            m_canvas->scrollLeft(m_g.x0 + 1, m_g.yt, m_g.xr + 15, m_g.H);
        ChartColumn = m_g.points() - 1;
    }
}

void RecorderChart::redrawHistory(int e)
{
    fullRedraw(e);
    // With 500 points, e = 1203 draws samples 704 to 1203. For e = 10 it starts at 1, sample 0
    // giving only the pens' starting rows.
    for (int a = std::max(0, e - m_g.points()) + 1; a <= e; ++a)
        drawColumn(a);
}

void RecorderChart::chartUpdate(int n)
{
    if (!anyShownAndSampled())
        return;
    if (n == 0) {
        fullRedraw(0);
        return;
    }
    if (AutoScale) {
        for (int i = 0; i < rec::SlotCount; ++i) {
            if (!drawn(i) || m_slots[i].FailedAt != -1)
                continue;
            // A value equal to a limit still fits. The redraw already includes sample n, so
            // returning keeps it from being drawn twice.
            if (m_store.SlotMax[i] > ChartHigh || m_store.SlotMin[i] < ChartLow) {
                redrawHistory(n);
                return;
            }
        }
    }
    drawColumn(n);
}

}  // namespace kx
