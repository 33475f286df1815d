/*
 * Checks the PV trend from its arithmetic up to the drawing calls it makes. TrendGeometry sizes
 * the plot, TrendScale maps a PV to a pixel row, and TrendModel keeps a ring of samples per slot
 * and draws the shown one through a TrendCanvas. Each sampleTick stands for one second and stores
 * a sample for the connected slots; given a canvas and a view switched on, it also draws either
 * one new segment or the whole picture. RecordingCanvas stores those calls in order, so tests can
 * count and inspect them. The pixel numbers 35, 720 and 755 are the plot's left edge, width and
 * right edge at display height 658.
 */
#include "monitor/trend/TrendModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kx;

namespace {

// For text, a and b are its position and c and d stay 0. For a copy, a to d are the source
// rectangle and text holds the dx argument.
struct Op {
    char kind;  // 'F' frame, 'L' line, 'G' grid line, 'D' dotted line, 'T' text, 'C' copy
    int a, b, c, d;
    QString text;
};

class RecordingCanvas : public TrendCanvas {
public:
    void frame(int x1, int y1, int x2, int y2) override { ops.push_back({'F', x1, y1, x2, y2, {}}); }
    void line(int x1, int y1, int x2, int y2, TrendPen pen, bool dotted) override
    {
        // Dotted is tested before the pen, so a dotted line counts as D whatever its colour. L
        // takes in the axes as well as the curve.
        const char kind = dotted ? 'D' : pen == TrendPen::Silver ? 'G' : 'L';
        ops.push_back({kind, x1, y1, x2, y2, {}});
    }
    void text(int x, int y, const QString& s) override { ops.push_back({'T', x, y, 0, 0, s}); }
    void copyRect(int x1, int y1, int x2, int y2, int dx, int) override
    {
        ops.push_back({'C', x1, y1, x2, y2, QString::number(dx)});
    }
    int count(char k) const
    {
        int n = 0;
        for (const Op& o : ops)
            n += o.kind == k;
        return n;
    }
    std::vector<Op> ops;
};

const std::array<bool, 4> OnlySlot0{true, false, false, false};

// PVs are whole tenths, 1234 being shown as 123.4. The other three slots can stay 0 because an
// unconnected slot takes no sample.
std::array<int, 4> Pv(int v) { return {v, 0, 0, 0}; }

}  // namespace

TEST(TrendGeometry, ScalesWithDisplayHeight)
{
    const TrendGeometry d = TrendGeometry::ForDisplayHeight(658);
    EXPECT_EQ(d.TrendWidth, 785);
    EXPECT_EQ(d.TrendBase, 225);
    EXPECT_EQ(d.TrendPoints, 720);
    // Sizes grow by 1000 / 658 and drop the fraction: 225 becomes 341.9 and then 341. The number
    // of points is right minus left, 1147 - 53 = 1094, so the ring holds one sample per pixel
    // column.
    const TrendGeometry g = TrendGeometry::ForDisplayHeight(1000);
    EXPECT_EQ(g.TrendWidth, 1193);
    EXPECT_EQ(g.TrendHeight, 379);
    EXPECT_EQ(g.TrendBase, 341);
    EXPECT_EQ(g.TrendLeft, 53);
    EXPECT_EQ(g.TrendRight, 1147);
    EXPECT_EQ(g.TrendPoints, 1094);
}

TEST(TrendScale, FitsRangeAndPicksGridStep)
{
    // A small range is multiplied by the largest whole factor that fits, at most 10; a range that
    // reaches the limit is divided by the smallest one that fits. 10000 / 52 = 192 fits where
    // 10000 / 51 = 196 does not.
    struct Case {
        int max, min;
        int factor;
        bool divide;
        int step;
    };
    // base 225, so the limit is 195 pixels
    const Case cases[] = {
        {250, 250, 10, false, 10},  // constant PV
        {1000, 0, 6, true, 500},    // 1000 / 6 = 166 fits, 1000 / 5 = 200 does not
        {120, 100, 9, false, 10},   // 20 x 9 = 180 fits
        {300, 250, 3, false, 50},   // 50 x 4 = 200 too tall
        {300, 200, 1, false, 50},
        {195, 0, 1, true, 100},     // range equal to the limit divides
        {10000, 0, 52, true, 2000},
        {5000, 0, 26, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max << ".." << c.min);
        const TrendScale s = TrendScale::Fit(c.max, c.min, 225);
        EXPECT_EQ(s.TrendFactor, c.factor);
        EXPECT_EQ(s.TrendDivide, c.divide);
        EXPECT_EQ(s.gridStep(), c.step);
    }
}

TEST(TrendScale, MiddleOfRangeSitsHalfWayUp)
{
    // The factor is 10 and half the base is 112, so the offset is 250 - 11 = 239 and the value 250
    // lands on row 225 - 110 + 1 = 116. The offset itself lands on row 226, one below the base.
    const TrendScale m = TrendScale::Fit(250, 250, 225);  // x10
    EXPECT_EQ(m.TrendOffset, 250 - 112 / 10);
    EXPECT_EQ(m.row(250, 225), 225 - 11 * 10 + 1);
    const TrendScale d = TrendScale::Fit(1000, 0, 225);  // /6
    EXPECT_EQ(d.TrendOffset, 500 - 112 * 6);
    EXPECT_EQ(d.row(500, 225), 225 - 672 / 6 + 1);
    EXPECT_EQ(d.row(d.TrendOffset, 225), 226);
}

TEST(TrendScale, GridStartRoundsDownAlsoBelowZero)
{
    // Plain integer division would turn -172 / 500 into 0 and start the grid above the offset; it
    // has to round down to -500. An exact multiple such as -1000 stays as it is.
    TrendScale s = TrendScale::Fit(1000, 0, 225);  // offset -172, step 500
    EXPECT_EQ(s.gridStart(), -500);
    s.TrendOffset = 730;
    EXPECT_EQ(s.gridStart(), 500);
    s.TrendOffset = -1000;
    EXPECT_EQ(s.gridStart(), -1000);
}

TEST(TrendModel, FirstTwoSamplesSetBothExtremes)
{
    TrendModel t;
    t.sampleTick(OnlySlot0, Pv(500), 0, nullptr);
    EXPECT_EQ(t.slot(0).TrendMax, 500);
    // The second sample replaces both extremes instead of widening them, so the 500 before it
    // never counts: after 400 the maximum is 400.
    t.sampleTick(OnlySlot0, Pv(300), 0, nullptr);
    EXPECT_EQ(t.slot(0).TrendMax, 300);
    EXPECT_EQ(t.slot(0).TrendMin, 300);
    t.sampleTick(OnlySlot0, Pv(400), 0, nullptr);
    t.sampleTick(OnlySlot0, Pv(-20), 0, nullptr);
    EXPECT_EQ(t.slot(0).TrendMax, 400);
    EXPECT_EQ(t.slot(0).TrendMin, -20);
    EXPECT_EQ(t.slot(0).TrendIndex, 4);
    EXPECT_EQ(t.slot(0).TrendTicks, 4);
    // only connected slots take samples
    EXPECT_EQ(t.slot(1).TrendTicks, 0);
}

TEST(TrendModel, NoConnectedSlotStopsTheSampler)
{
    TrendModel t;
    EXPECT_FALSE(t.sampleTick({false, false, false, false}, Pv(1), 0, nullptr));
    EXPECT_TRUE(t.sampleTick({false, false, true, false}, Pv(1), 2, nullptr));
}

TEST(TrendModel, RingWrapsAfterThePlotWidthAndTicksRollOver)
{
    TrendModel t;
    // This is 721 samples for 720 places, so the last one, 720, overwrites place 0 and leaves the
    // index at 1.
    for (int i = 0; i <= 720; ++i)
        t.sampleTick(OnlySlot0, Pv(i), 0, nullptr);
    EXPECT_TRUE(t.slot(0).TrendWrapped);
    EXPECT_EQ(t.slot(0).TrendIndex, 1);
    EXPECT_EQ(t.slot(0).TrendSamples[0], 720);
    for (int i = 721; i < 12000; ++i)
        t.sampleTick(OnlySlot0, Pv(0), 0, nullptr);
    // After 12000 samples the counter reads 120. Both are multiples of 60 and of 120, so anything
    // timed by the minute or by two minutes keeps its rhythm across the rollover.
    EXPECT_EQ(t.slot(0).TrendTicks, 120);
    t.resetSlot(0);
    EXPECT_FALSE(t.slot(0).TrendWrapped);
    EXPECT_EQ(t.slot(0).TrendIndex, 0);
    EXPECT_EQ(t.slot(0).TrendTicks, 0);
}

TEST(TrendModel, ViewDrawsFullOnceThenOneSegmentPerSecond)
{
    TrendModel t;
    RecordingCanvas c;
    t.sampleTick(OnlySlot0, Pv(250), 0, &c);
    EXPECT_TRUE(t.switchViewOn(0));
    EXPECT_FALSE(t.switchViewOn(0));
    t.fullRedraw(0, c);
    EXPECT_EQ(c.count('F'), 1);
    EXPECT_EQ(t.shownSlot(), 0);

    c.ops.clear();
    for (int i = 0; i < 5; ++i)
        t.sampleTick(OnlySlot0, Pv(250), 0, &c);
    EXPECT_EQ(c.count('F'), 0);
    ASSERT_EQ(c.count('L'), 5);
    // consecutive segments join, one pixel apart, at x = left + ticks
    const Op& last = c.ops.back();
    EXPECT_EQ(last.c, 35 + 5);
    EXPECT_EQ(last.a, 35 + 4);

    // selecting another slot redraws at the next second
    c.ops.clear();
    t.sampleTick({true, true, false, false}, {250, 100, 0, 0}, 1, &c);
    t.sampleTick({true, true, false, false}, {250, 100, 0, 0}, 1, &c);
    EXPECT_EQ(c.count('F'), 1);
    EXPECT_EQ(t.shownSlot(), 1);
}

TEST(TrendModel, LeavingTheScaleForcesAFullRedraw)
{
    TrendModel t;
    RecordingCanvas c;
    t.switchViewOn(0);
    for (int i = 0; i < 4; ++i)
        t.sampleTick(OnlySlot0, Pv(250), 0, &c);
    c.ops.clear();
    t.sampleTick(OnlySlot0, Pv(251), 0, &c);  // 10 pixels up: still inside
    EXPECT_EQ(c.count('F'), 0);
    // The scale was fitted to a constant 250, so the offset is 239 and the factor 10: 251 stands
    // 120 pixels up, 270 would stand 310 up, above a plot whose base is 225.
    t.sampleTick(OnlySlot0, Pv(270), 0, &c);  // 200 pixels up: off the top
    EXPECT_EQ(c.count('F'), 1);
    EXPECT_EQ(t.scale().TrendRange, 20);
}

TEST(TrendModel, MinuteMarksCarryTheValueInTenthsWithItsSign)
{
    TrendModel t;
    RecordingCanvas c;
    t.switchViewOn(0);
    // Ticks 0 to 60 give a single dotted line, so tick 0 carries no mark. -5 is chosen because -5
    // / 10 is 0 in integers and would lose its sign.
    for (int i = 0; i <= 60; ++i)
        t.sampleTick(OnlySlot0, Pv(-5), 0, &c);
    ASSERT_EQ(c.count('D'), 1);
    ASSERT_EQ(c.ops.back().kind, 'T');
    EXPECT_EQ(c.ops.back().text, "-0.5");
    EXPECT_EQ(c.ops.back().a, 35 + 60 - 3 - c.textWidth("-0.5"));  // right-aligned before its line
    EXPECT_EQ(TrendModel::TenthsText(1234), "123.4");
    EXPECT_EQ(TrendModel::TenthsText(-1234), "-123.4");
}

// Every value label, the minute marks' and the scale's, stays off the curve:
// a sine like a controller overshooting and settling, drawn as it comes and
// redrawn whole, and on a scale whose labels are wide.
TEST(TrendModel, LabelsStayOffTheCurve)
{
    for (const int amplitude : {400, 4000}) {
        SCOPED_TRACE(amplitude);
        TrendModel t;
        RecordingCanvas c;
        t.switchViewOn(0);
        std::vector<Op> curve;
        int minuteLabels = 0;
        // Replays the recorded calls in order and tests each label against the curve drawn before
        // it since the last frame. Lines starting at x 35 are not collected as curve. A label
        // inside the plot counts as a minute mark; any other must end at the left edge.
        const auto check = [&] {
            for (const Op& o : c.ops) {
                if (o.kind == 'F')
                    curve.clear();  // a full redraw starts on a clear box
                if (o.kind == 'L' && o.a > 35) {
                    curve.push_back(o);
                    continue;
                }
                if (o.kind != 'T')
                    continue;
                const int w = c.textWidth(o.text), h = c.textHeight();
                const bool minute = o.a + w < 35 + 720 - 2 && o.a > 35;
                minuteLabels += minute;
                if (!minute)
                    EXPECT_LE(o.a + w, 35) << o.text.toStdString() << ": the scale label reaches the plot";
                for (const Op& l : curve) {
                    const int x1 = std::min(l.a, l.c), x2 = std::max(l.a, l.c);
                    const int y1 = std::min(l.b, l.d), y2 = std::max(l.b, l.d);
                    // Treats the segment as its bounding box, which is stricter than the line
                    // itself, and the label as the box from its top left corner, right and bottom
                    // edges excluded.
                    EXPECT_FALSE(x2 >= o.a && x1 < o.a + w && y2 >= o.b && y1 < o.b + h)
                        << o.text.toStdString() << " at " << o.a << "," << o.b << " under the curve at " << x1 << ","
                        << y1;
                }
            }
            c.ops.clear();
            curve.clear();
        };
        for (int i = 0; i <= 420; ++i) {
            t.sampleTick(OnlySlot0, Pv(1500 + int(amplitude * std::sin(i / 40.0))), 0, &c);
            // Checking right after each minute mark keeps the whole minute that the label could
            // cover in the same batch, since check forgets the curve when it ends.
            if (i % 60 == 0 || i == 420)
                check();
        }
        t.fullRedraw(0, c);
        check();
        // Keeps the test from passing with no labels drawn. 420 samples cross seven minutes, so
        // ten also needs marks drawn again by a full redraw.
        EXPECT_GE(minuteLabels, 10);
    }
}

TEST(TrendModel, FullRingScrollsAndRedrawsInOrderOldestFirst)
{
    TrendModel t;
    RecordingCanvas c;
    // The PV alternates between 1000 and 1001 so that the next sample stays inside the scale and
    // scrolls instead of redrawing. After 800 samples the index is 80 and drawing starts at 81.
    for (int i = 0; i < 800; ++i)
        t.sampleTick(OnlySlot0, Pv(1000 + i % 2), 0, nullptr);
    t.switchViewOn(0);
    t.fullRedraw(0, c);
    EXPECT_EQ(c.count('L') - 2, 720);  // minus the two axes
    EXPECT_EQ(t.firstIndex(), (t.slot(0).TrendIndex + 1) % 720);

    c.ops.clear();
    t.sampleTick(OnlySlot0, Pv(1000), 0, &c);
    // The picture moves one pixel left, from x 37 to 36, before the new segment is drawn into the
    // freed column, 754 to 755. Drawn first, the segment would be shifted too.
    ASSERT_EQ(c.count('C'), 1);
    EXPECT_EQ(c.ops[0].a, 35 + 2);
    EXPECT_EQ(c.ops[0].text, "36");
    EXPECT_EQ(c.ops[1].a, 755 - 1);
    EXPECT_EQ(c.ops[1].c, 755);
}

TEST(TrendModel, ExtremesScrolledOutNarrowTheScaleEveryTwoMinutes)
{
    TrendModel t;
    RecordingCanvas c;
    t.sampleTick(OnlySlot0, Pv(0), 0, nullptr);
    t.sampleTick(OnlySlot0, Pv(0), 0, nullptr);
    t.sampleTick(OnlySlot0, Pv(3000), 0, nullptr);  // one spike
    // The spike sits at place 2 and this stops after 721 samples, with only place 0 overwritten,
    // so the range is still 3000. Sample 722, counted from 0, overwrites the spike, but the
    // extremes stay until the scan at tick 840.
    for (int i = 3; i < 721; ++i)
        t.sampleTick(OnlySlot0, Pv(100), 0, nullptr);
    t.switchViewOn(0);
    t.fullRedraw(0, c);
    EXPECT_EQ(t.scale().TrendRange, 3000);
    // once the spike has left the ring, the next two-minute scan drops it
    for (int i = 721; i < 840; ++i)
        t.sampleTick(OnlySlot0, Pv(100), 0, nullptr);
    c.ops.clear();
    t.sampleTick(OnlySlot0, Pv(100), 0, &c);  // tick 840: rescan
    EXPECT_EQ(t.slot(0).TrendMax, 100);
    EXPECT_EQ(t.slot(0).TrendMin, 100);
    t.sampleTick(OnlySlot0, Pv(100), 0, &c);
    EXPECT_GE(c.count('F'), 1);
    EXPECT_EQ(t.scale().TrendRange, 0);
}
