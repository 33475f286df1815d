/*
 * Tests the chart without a window: samples go straight into a SampleStore, the chart draws them
 * on a canvas that records the calls, and the tests compare lines, texts and scale fields. The
 * chart works on the rig's own store and slots, so a test fills these first and then asks for a
 * redraw or single columns. The last test lets a RecordReplay feed the same store and chart from a
 * file longer than one read window.
 */
#include "recorder/RecordReplay.h"
#include "recorder/RecordWriter.h"
#include "recorder/RecorderChart.h"

#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

namespace {
// fill() drops the recorded lines and texts, so the lists hold what was drawn since the last fill.
// scrollLeft() just counts and leaves recorded coordinates where they were.
struct RecordingCanvas : RecorderCanvas {
    struct Line { int x1, y1, x2, y2; uint32_t colour; int width; bool dotted; };
    QList<Line> lines;
    QStringList texts;
    int fills = 0, scrolls = 0;
    uint32_t fillColour = 0;
    void fill(int, int, int, int, uint32_t c) override { ++fills; fillColour = c; lines.clear(); texts.clear(); }
    void line(int x1, int y1, int x2, int y2, uint32_t c, int w, bool d) override { lines.append({x1, y1, x2, y2, c, w, d}); }
    void text(int, int, uint32_t, const QString& s) override { texts << s; }
    void scrollLeft(int, int, int, int) override { ++scrolls; }
};

struct ChartRig {
    SampleStore store;
    std::array<RecorderSlot, rec::SlotCount> slotArray {};
    RecorderChart chart {store, slotArray};
    RecordingCanvas canvas;
    ChartRig()
    {
        for (int i = 0; i < rec::SlotCount; ++i)
            slotArray[i].PenColour = rec::SlotColours[i];
        chart.setGeometry(ChartGeometry::ForHeight(600));
        chart.setCanvas(&canvas);
    }
};
}  // namespace

TEST(RecorderChart, GeometryScalesWithTheWindowAndStaysWithinTheRings)
{
    const ChartGeometry g = ChartGeometry::ForHeight(600);
    EXPECT_EQ(g.points(), 720);
    const ChartGeometry small = ChartGeometry::ForHeight(480);
    EXPECT_EQ(small.W, 636);
    // The lower edge scales with the window height: 345 x 480 / 600 = 276. The number of points
    // does so too, but stops at the ring size, beyond which the store has no samples to show.
    EXPECT_EQ(small.yb, 276);
    EXPECT_EQ(ChartGeometry::ForHeight(1600).points(), SampleStore::RingSize);
}

TEST(RecorderChart, ScaleFactorAndGridStepForSpans)
{
    // The span is high - low + 2, and 10 of the 345 pixels stay free, which leaves 335. When the
    // span is larger than that, auto scale takes the smallest divisor that fits: 11002 / 32 = 343
    // is too much, 11002 / 33 = 333 fits. Each expected grid step comes to 50 pixels, such as 10 x
    // 5 or 1650 / 33.
    struct Case { int high, low; bool autoScale; int factor; bool divides; int step; };
    const Case cases[] = {
        {260, 200, true, 5, false, 10},    // span 62: 62 x 5 fits in 335, 62 x 6 does not
        {210, 200, true, 10, false, 5},    // small spans stop at ten
        {400, 100, true, 1, false, 50},
        {10000, -1000, true, 33, true, 1650},  // 11002 / 33 = 333 <= 335
        {260, 200, false, 5, false, 10},   // fixed: 335 / 62
        {2000, 0, false, 5, true, 250},    // fixed: 2002 / 335
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.high << ".." << c.low);
        const RecorderChart::Scale s = RecorderChart::ScaleFor(c.high, c.low, 345, c.autoScale);
        EXPECT_EQ(s.factor, c.factor);
        EXPECT_EQ(s.divides, c.divides);
        EXPECT_EQ(RecorderChart::GridStep(s), c.step);
    }
}

TEST(RecorderChart, AutoScaleCentresTheRangeAndLabelsTheGrid)
{
    ChartRig rig;
    rig.slotArray[0].Address = 1;
    for (int n = 0; n < 3; ++n)
        rig.store.store(0, n, 200 + 30 * n);  // 20.0 .. 26.0
    rig.chart.fullRedraw(2);
    EXPECT_EQ(rig.chart.ScaleFactor, 5);
    EXPECT_FALSE(rig.chart.ScaleDivides);
    // 172 is half of 345, so the middle value 230 lands in the middle of the chart: the base is
    // 230 - 34 = 196 and the top label 230 + 34 = 264. y falls as the value rises; 230 lies at 345
    // - 170 = 175.
    EXPECT_EQ(rig.chart.ScaleBase, 230 - 172 / 5);
    EXPECT_EQ(rig.chart.MinScaleText, QString("19.6"));
    EXPECT_EQ(rig.chart.MaxScaleText, QString("26.4"));
    EXPECT_EQ(rig.chart.y(230), 345 - 34 * 5);
    EXPECT_TRUE(rig.canvas.texts.contains("20.0"));
    EXPECT_TRUE(rig.canvas.texts.contains("26.0"));
    EXPECT_EQ(rig.chart.LastY[0], rig.chart.y(200));  // the oldest value in view
}

TEST(RecorderChart, FixedLimitsThatAreNoWholeNumbersFallBackToAuto)
{
    ChartRig rig;
    rig.slotArray[0].Address = 1;
    rig.store.store(0, 0, 500);
    rig.chart.AutoScale = false;
    // Limits are typed as text and have to parse as whole numbers. FellBackToAuto records that the
    // chart made the switch itself.
    rig.chart.MaxScaleText = "25.5";
    rig.chart.fullRedraw(0);
    EXPECT_TRUE(rig.chart.AutoScale);
    EXPECT_TRUE(rig.chart.FellBackToAuto);

    ChartRig fixed;
    fixed.slotArray[0].Address = 1;
    fixed.chart.AutoScale = false;
    fixed.chart.MaxScaleText = "1000";
    fixed.chart.MinScaleText = "0";
    fixed.chart.fullRedraw(0);
    EXPECT_FALSE(fixed.chart.AutoScale);
    EXPECT_EQ(fixed.chart.MaxScaleText, QString("1000"));  // typed limits stay
    EXPECT_TRUE(fixed.chart.ScaleDivides);
}

TEST(RecorderChart, DarkBackgroundTurnsAxesAndGridWhite)
{
    ChartRig rig;
    rig.slotArray[0].Address = 1;
    rig.chart.setBackground(0);  // black
    rig.chart.fullRedraw(0);
    EXPECT_EQ(rig.canvas.fillColour, 0x000000u);
    // Without this check a chart that drew nothing would pass the loop. No sample is stored, so
    // the lines expected here are axes and grid.
    ASSERT_FALSE(rig.canvas.lines.isEmpty());
    for (const auto& l : rig.canvas.lines)
        EXPECT_EQ(l.colour, 0xFFFFFFu);
    rig.chart.setBackground(15);  // white
    EXPECT_EQ(rig.chart.ForeColour, 0x000000u);
}

TEST(RecorderChart, ColumnsDrawShownSlotsMarkMinutesAndScrollWhenFull)
{
    ChartRig rig;
    rig.slotArray[0].Address = 1;
    rig.slotArray[1].Address = 2;
    rig.slotArray[1].Shown = false;
    const int p = rig.chart.geometry().points();
    for (int n = 0; n <= p + 5; ++n) {
        rig.store.store(0, n, 250);
        rig.store.store(1, n, 300);
        if (n == 0)
            rig.chart.chartUpdate(0);
    }
    rig.canvas.lines.clear();
    rig.chart.ChartColumn = 0;
    rig.chart.drawColumn(60);
    // The dotted minute line first, slot 1's pen over it.
    ASSERT_EQ(rig.canvas.lines.size(), 2);
    EXPECT_TRUE(rig.canvas.lines[0].dotted);
    EXPECT_EQ(rig.canvas.lines[1].colour, rec::SlotColours[0]);
    EXPECT_EQ(rig.canvas.lines[1].width, 2);
    EXPECT_EQ(rig.chart.PvText[0], QString("25.0"));
    EXPECT_EQ(rig.chart.PvText[1], QString("30.0"));  // hidden slots still show their value
    // A reading taken after a failed exchange is marked: a cross of two
    // thin lines in the slot's colour after its pen.
    rig.store.setRetried(61, 1);
    rig.canvas.lines.clear();
    rig.chart.drawColumn(61);
    // Sample 61 has no minute line: the three lines are the pen and the two strokes of the cross.
    ASSERT_EQ(rig.canvas.lines.size(), 3);
    EXPECT_EQ(rig.canvas.lines[1].colour, rec::SlotColours[0]);
    EXPECT_EQ(rig.canvas.lines[1].width, 1);
    EXPECT_EQ(rig.canvas.lines[2].width, 1);
    for (int a = 62; a < 61 + p; ++a)
        rig.chart.drawColumn(a);
    // With p = 720 there are 721 calls, for samples 60 to 780. The first 719 move the column from
    // 0 to 719; the last two find the chart full and scroll it.
    EXPECT_EQ(rig.chart.ChartColumn, p - 1);
    EXPECT_EQ(rig.canvas.scrolls, 2);
}

TEST(RecordReplay, LongFileIsReadInWindowsAndSeekDrawsUpToTheSample)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.rec");
    RecordHeader h;
    h.addresses = {1, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    RecordWriter w;
    ASSERT_TRUE(w.create(path, h));
    for (int n = 0; n < 5000; ++n) {
        SampleRecordData r;
        r.values[0] = int16_t(n % 1000);
        // % keeps the sign of the dividend, so this slot runs from 0 down to -299 until the marker
        // takes over at record 4500.
        r.values[2] = n >= 4500 ? RecordFile::DroppedMarker : int16_t(-n % 300);
        r.second = uint8_t(n % 60);
        ASSERT_TRUE(w.append(r));
    }
    w.close();

    ChartRig rig;
    RecordReplay replay(rig.slotArray, rig.store, rig.chart);
    ASSERT_TRUE(replay.open(path));
    EXPECT_EQ(replay.recordCount(), 5000);
    EXPECT_EQ(replay.windowEnd(), 4096);
    EXPECT_EQ(rig.slotArray[2].Address, 3);
    // The call that returns false ends the loop uncounted, so 5000 calls give 4999.
    int played = 0;
    while (replay.playOne())
        ++played;
    EXPECT_EQ(played, 4999);
    EXPECT_EQ(replay.windowStart(), 4096);
    EXPECT_EQ(replay.windowEnd(), 5000);
    EXPECT_EQ(replay.SampleCounter, 0);
    EXPECT_EQ(rig.slotArray[2].Address, 3);  // given back at the end
    EXPECT_EQ(rig.slotArray[2].FailedAt, -1);

    ASSERT_TRUE(replay.seek(4600));
    const int p = rig.store.points();
    // seek(4600) draws up to sample 4599 and leaves 4600 to the next playOne(). With 720 points
    // the window begins at 3880 and holds sample 3999, whose value 999 is the maximum expected
    // below.
    EXPECT_EQ(replay.windowStart(), 4600 - p);
    EXPECT_EQ(rig.store.value(0, 4599), 599);
    EXPECT_EQ(rig.slotArray[2].FailedAt, 4500);
    EXPECT_EQ(rig.chart.PvText[2], QString("Err"));
    EXPECT_EQ(rig.chart.PvText[0], QString("59.9"));
    EXPECT_EQ(rig.store.SlotMax[0], 999);
    ASSERT_TRUE(replay.playOne());
    EXPECT_EQ(rig.store.value(0, 4600), 600);

    ASSERT_TRUE(replay.seek(10));
    EXPECT_EQ(replay.windowStart(), 0);
    EXPECT_EQ(replay.SampleCounter, 10);
    ASSERT_TRUE(replay.seek(6000));  // beyond the file: back to the start
    EXPECT_EQ(replay.SampleCounter, 0);
}
