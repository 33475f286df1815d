// Program files of both layouts and their refusals, the entry encoding, the
// grid's texts, and the curve checked on the picture's pixels.
#include "ramp/RampCurve.h"
#include "ramp/RampProgramFile.h"
#include "ramp/RampTexts.h"

#include "codec/Messages.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kx;

namespace {

// Builds a program that differs nearly everywhere yet stays in range: set values from -1000 up to
// 1999, times 0 to 900, loop counts 0 to 99. Each modulus is a limit that the load check enforces,
// so a larger one would make the round trips fail with a refusal.
RampSoakProgram Sample(const RampLayout& layout)
{
    RampSoakProgram p;
    for (int k = 0; k < layout.entries(); ++k) {
        p.StepSV[k] = (k * 37) % 3000 - 1000;
        p.StepTime[k] = (k * 13) % 901;
    }
    for (int i = 0; i < layout.patterns(); ++i) {
        p.StepMax[i] = (i * 3) % layout.steps();
        p.LoopCount[i] = (i * 7) % 100;
        // The shift by one makes the last pattern link to the End code: 15 gives 16 with sixteen
        // patterns, 7 gives 8 with eight.
        p.LinkPattern[i] = (i + 1) % layout.linkCodes();
    }
    p.StartPattern = layout.patterns() - 1;
    // The 8-pattern image has one start byte and no place for a start step, so anything but 0 here
    // would be lost in the round trip.
    p.StartStep = layout.sixteen ? 11 : 0;
    return p;
}

}  // namespace

TEST(RampFile, BothLayoutsRoundTripWithTheirFixedPlaces)
{
    for (const RampLayout layout : {RampLayout{true}, RampLayout{false}}) {
        SCOPED_TRACE(layout.sixteen);
        const RampSoakProgram p = Sample(layout);
        const QByteArray image = RampProgramFile::toBytes(p, layout);
        // Sixteen patterns: 256 entries of 4 bytes, three lists of 16, two start bytes and 4
        // signature bytes make 1078. Eight patterns: three lists of 8, 64 entries of 4, one start
        // byte and the signature make 285.
        ASSERT_EQ(image.size(), layout.sixteen ? 1078 : 285);
        EXPECT_EQ(image.right(4), QByteArray::fromHex("55AA1234"));
        // The two layouts order their parts differently: with sixteen patterns the entry table
        // comes first and the lists start at 1024, with eight the lists come first and the table
        // starts at 24.
        const int head = layout.sixteen ? 1024 : 0;
        const int table = layout.sixteen ? 0 : 24;
        const int start = layout.sixteen ? 1072 : 280;
        // The lists follow one another with one byte per pattern, so with sixteen patterns step
        // max is at 1024, loop count at 1040 and link at 1056.
        EXPECT_EQ(uint8_t(image[head + 3]), p.StepMax[3]);
        EXPECT_EQ(uint8_t(image[head + layout.patterns() + 2]), p.LoopCount[2]);
        EXPECT_EQ(uint8_t(image[head + 2 * layout.patterns() + 1]), p.LinkPattern[1]);
        EXPECT_EQ(uint8_t(image[start]), p.StartPattern);
        if (layout.sixteen)
            EXPECT_EQ(uint8_t(image[1073]), 11);
        // Entry 0: SV -1000 = 0xFC18, time 0.
        EXPECT_EQ(image.mid(table, 4), QByteArray::fromHex("FC180000"));

        // Loading starts from a blank program, so every value compared below has to come out of
        // the bytes.
        const auto loaded = RampProgramFile::fromBytes(image, layout, RampSoakProgram{});
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded.program, p);
    }
}

TEST(RampFile, RefusesOtherLayoutsLengthsAndSignaturesLeavingTheProgram)
{
    const RampLayout sixteen{true}, eight{false};
    RampSoakProgram current = Sample(eight);
    // This image has the length of the 16-pattern layout and differs only in its last byte, 0x34
    // turned to 0x35, so the length test cannot be what refuses it.
    QByteArray badSignature = RampProgramFile::toBytes(current, sixteen);
    badSignature[1077] = 0x35;
    // The first two cases are whole images read as the other layout, the next two are one byte
    // short and one byte long, and the last is empty.
    const struct {
        QByteArray bytes;
        RampLayout layout;
    } cases[] = {
        {RampProgramFile::toBytes(current, sixteen), eight},
        {RampProgramFile::toBytes(current, eight), sixteen},
        {RampProgramFile::toBytes(current, eight).left(284), eight},
        {RampProgramFile::toBytes(current, eight) + 'x', eight},
        {badSignature, sixteen},
        {QByteArray(), sixteen},
    };
    for (const auto& c : cases) {
        // The third argument is the program held so far; a refused load hands it back in the
        // result.
        const auto r = RampProgramFile::fromBytes(c.bytes, c.layout, current);
        EXPECT_EQ(r.error, msg::MsgFileContentError) << c.bytes.size();
        EXPECT_EQ(r.caption, QStringLiteral("Data Error"));
        EXPECT_EQ(r.program, current);
    }

    QTemporaryDir dir;
    // A file that cannot be opened has its own message and caption, apart from those for wrong
    // content.
    const auto missing = RampProgramFile::Load(dir.filePath("none.r$s"), sixteen, current);
    EXPECT_EQ(missing.error, msg::MsgFileOpenError);
    EXPECT_EQ(missing.caption, QStringLiteral("File Error"));
}

// A value a controller refuses would stop a write half way through; the
// file is refused at load, naming the field and the value.
TEST(RampFile, RefusesValuesTheControllerDoesNotTake)
{
    // Each case spoils one field, and the text is the part of the message that must name it.
    // Entries count pattern by pattern: 5 * 16 + 4 is pattern 5 step 4, while 9 with eight steps
    // is pattern 1 step 1.
    const struct {
        bool sixteen;
        std::function<void(RampSoakProgram&)> spoil;
        const char* named;
    } cases[] = {
        {false, [](RampSoakProgram& p) { p.StepMax[2] = 200; }, "Pattern 2: step max 200"},
        {true, [](RampSoakProgram& p) { p.StepMax[15] = 16; }, "Pattern 15: step max 16"},
        {true, [](RampSoakProgram& p) { p.LoopCount[0] = 100; }, "Pattern 0: loop count 100"},
        {true, [](RampSoakProgram& p) { p.LinkPattern[3] = 18; }, "Pattern 3: link 18"},
        {false, [](RampSoakProgram& p) { p.LinkPattern[7] = 9; }, "Pattern 7: link 9"},
        {false, [](RampSoakProgram& p) { p.StartPattern = 8; }, "Start pattern 8"},
        {true, [](RampSoakProgram& p) { p.StartStep = 16; }, "Start step 16"},
        {true, [](RampSoakProgram& p) { p.StepTime[5 * 16 + 4] = 901; }, "Pattern 5 step 4: time 901 minutes"},
        {false, [](RampSoakProgram& p) { p.StepTime[9] = -1; }, "Pattern 1 step 1: time -1 minutes"},
        {false, [](RampSoakProgram& p) { p.StepSV[63] = -10001; }, "Pattern 7 step 7: set value -10001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const RampLayout layout {c.sixteen};
        RampSoakProgram p = Sample(layout);
        // The sample has to pass before it is spoiled; otherwise the refusal below could come from
        // some other field.
        ASSERT_TRUE(RampProgramFile::CheckProgram(p, layout).isEmpty());
        c.spoil(p);
        RampSoakProgram current;
        // A mark that the sample does not carry, its first set value being -1000, so a refused
        // program that leaked into the result would show.
        current.StepSV[0] = 42;
        // Encoding does not refuse the spoiled value; it goes into the bytes as it is and is
        // caught on the way back in.
        const RampProgramFile::Loaded r = RampProgramFile::fromBytes(RampProgramFile::toBytes(p, layout), layout, current);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.startsWith(msg::MsgFileContentError + QLatin1Char(' '))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.named))) << r.error.toStdString();
        EXPECT_EQ(r.caption, msg::CapDataError);
        EXPECT_EQ(r.program, current);
    }
    // The edges themselves load.
    RampSoakProgram edge = Sample(RampLayout {true});
    // Each value is the last one allowed, beside a refused neighbour above: 900 against 901,
    // -10000 against -10001, 17 against 18, 99 against 100. The upper set value, 32767, is the
    // most a signed 16-bit word holds.
    edge.StepTime[0] = 900;
    edge.StepSV[1] = -10000;
    edge.StepSV[2] = 32767;
    edge.LinkPattern[0] = 17;
    edge.LoopCount[0] = 99;
    EXPECT_TRUE(RampProgramFile::fromBytes(RampProgramFile::toBytes(edge, RampLayout {true}), RampLayout {true}, {}).ok());
}

TEST(RampFile, SaveReplacesTheFileWholeAndAFailedSaveKeepsTheOld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prog.r$s");
    const QByteArray a = RampProgramFile::toBytes(Sample(RampLayout{true}), RampLayout{true});
    // The second image is the shorter one, 285 bytes after 1078, so writing over the old file
    // without cutting it would leave a tail that the comparison finds.
    const QByteArray b = RampProgramFile::toBytes(Sample(RampLayout{false}), RampLayout{false});
    ASSERT_TRUE(RampProgramFile::Save(path, a));
    ASSERT_TRUE(RampProgramFile::Save(path, b));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), b);
    f.close();
    QString why;
    // Saving does not create missing folders; it returns false and puts the reason in the string
    // passed in.
    EXPECT_FALSE(RampProgramFile::Save(dir.filePath("no/such/folder/p.r$s"), a, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(RampTexts, EntryWordsAndCellTexts)
{
    // The high byte comes first and the word is signed: 0xFFFB is -5, 0x0384 is 900 and 0x8000 is
    // the lowest value, -32768.
    EXPECT_EQ(RampSoakProgram::DecodeWord(0xFF, 0xFB), -5);
    EXPECT_EQ(RampSoakProgram::DecodeWord(0x03, 0x84), 900);
    EXPECT_EQ(RampSoakProgram::DecodeWord(0x80, 0x00), -32768);
    // Set values are tenths. -5 is the case to watch, because -5 / 10 is 0 in integers and the
    // minus sign would be lost.
    const struct {
        int sv;
        const char* text;
    } svs[] = {{215, "21.5"}, {-15, "-1.5"}, {-5, "-0.5"}, {0, "0.0"}, {-10000, "-1000.0"}};
    for (const auto& c : svs)
        EXPECT_EQ(ramp::SvText(c.sv), QLatin1String(c.text));
    EXPECT_EQ(ramp::TimeText(90), QStringLiteral("01:30"));
    EXPECT_EQ(ramp::TimeText(900), QStringLiteral("15:00"));
    // Codes below the number of patterns name a pattern and the next one is End, so End is 16 or 8
    // by layout; only sixteen patterns have 17.
    EXPECT_EQ(ramp::LinkText(3, RampLayout{true}), QStringLiteral("Pat. 3"));
    EXPECT_EQ(ramp::LinkText(16, RampLayout{true}), QStringLiteral("End"));
    EXPECT_EQ(ramp::LinkText(17, RampLayout{true}), QStringLiteral("Stop"));
    EXPECT_EQ(ramp::LinkText(8, RampLayout{false}), QStringLiteral("End"));
    // The pick list words code 17 differently from the grid cell, which shows Stop. With eight
    // patterns the list holds the eight and End.
    EXPECT_EQ(ramp::LinkItems(RampLayout{true}).last(), QStringLiteral("End&Stop"));
    EXPECT_EQ(ramp::LinkItems(RampLayout{false}).size(), 9);
}

// ---------------------------------------------------------------- curve

namespace {

struct Drawn {
    QImage image;
    bool drawn;
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    // Colours met down column x, inside the frame.
    QList<QColor> column(int x) const
    {
        QList<QColor> out;
        // The first and last rows belong to the frame and white is background, so an empty list
        // means that nothing was drawn in this column.
        for (int y = 1; y < image.height() - 1; ++y)
            if (at(x, y) != QColor(Qt::white) && !out.contains(at(x, y)))
                out << at(x, y);
        return out;
    }
};

Drawn Draw(const RampSoakProgram& p, const RampLayout& layout, int w = 560)
{
    QImage image(w, RampCurve::Height, QImage::Format_RGB32);
    // Red is no colour of the picture, so any pixel the drawing leaves unpainted turns up in the
    // column checks.
    image.fill(Qt::red);
    QPainter painter(&image);
    const bool drawn = RampCurve::Draw(painter, p, layout, w);
    return {image, drawn};
}

}  // namespace

TEST(RampCurve, SelfLinkDrawsOneGreenRunThenGreyToTheEdge)
{
    const RampLayout layout{false};
    RampSoakProgram p;
    p.StartPattern = 0;
    p.LinkPattern[0] = 0;  // itself
    // Step max is the index of the last step, so 1 runs steps 0 and 1, which gives the 120
    // minutes.
    p.StepMax[0] = 1;
    p.StepSV[0] = 1000, p.StepTime[0] = 60;
    p.StepSV[1] = 0, p.StepTime[1] = 60;
    const Drawn d = Draw(p, layout);
    ASSERT_TRUE(d.drawn);
    // total 120 minutes in 530 pixels: 4 pixels a minute; the first run
    // ends at x = 480, the grey repeat starts there.
    EXPECT_TRUE(d.column(100).contains(RampCurve::Green));
    // x = 300 lies in the second step, which runs from 240 to 480 at 4 pixels a minute.
    EXPECT_TRUE(d.column(300).contains(RampCurve::Green));
    EXPECT_TRUE(d.column(520).contains(RampCurve::Grey));
    EXPECT_TRUE(d.column(557).contains(RampCurve::Grey));
    EXPECT_FALSE(d.column(520).contains(RampCurve::Olive));
    EXPECT_EQ(d.at(0, 0), QColor(Qt::black));   // the frame
    EXPECT_EQ(d.at(559, 94), QColor(Qt::black));
}

TEST(RampCurve, RepeatsAreNavyAndAnEndFinishesWithAnOliveLine)
{
    const RampLayout layout{true};
    RampSoakProgram p;
    p.StartPattern = 2;
    p.StepMax[2] = 0;
    // The count is of repeats after the first run, so 1 doubles the 100 minutes to 200.
    p.LoopCount[2] = 1;             // runs twice
    p.LinkPattern[2] = 16;          // End
    p.StepSV[layout.entry(2, 0)] = 500;
    p.StepTime[layout.entry(2, 0)] = 100;
    const Drawn d = Draw(p, layout, 1000);
    ASSERT_TRUE(d.drawn);
    // 200 minutes in 970 pixels: 4 a minute; run 1 to x = 400, run 2 to 800.
    EXPECT_TRUE(d.column(200).contains(RampCurve::Green));
    EXPECT_TRUE(d.column(600).contains(RampCurve::Navy));
    EXPECT_TRUE(d.column(900).contains(RampCurve::Olive));
    EXPECT_TRUE(d.column(997).contains(RampCurve::Olive));
}

TEST(RampCurve, ZeroTimesAndDamagedLinksDrawOnlyTheFrame)
{
    const RampLayout layout{false};
    RampSoakProgram p;
    p.LinkPattern[0] = 8;
    p.StepSV[0] = 300;  // all times 0
    Drawn d = Draw(p, layout);
    EXPECT_FALSE(d.drawn);
    // The image began red, so an empty column also shows that the background was painted although
    // no curve was drawn.
    EXPECT_TRUE(d.column(200).isEmpty());
    EXPECT_EQ(d.at(0, 50), QColor(Qt::black));

    // Bytes a damaged file may hold: start and link far outside the table,
    // last step beyond the pattern. Nothing outside the program is read.
    p.StartPattern = 200;
    // No pattern 200 exists to start from, so there is no curve and the result is false.
    EXPECT_FALSE(Draw(p, layout).drawn);
    p.StartPattern = 0;
    p.StepMax[0] = 255;
    p.LinkPattern[0] = 250;
    // This is the last step of pattern 0 and the only one with a time, so a curve appears only if
    // the step max of 255 still leads as far as step 7.
    p.StepTime[7] = 30;
    EXPECT_TRUE(Draw(p, layout).drawn);
}
