// Value texts, identification, decimals and lock index of the families.
#include "monitor/link/FormatScaled.h"
#include "monitor/link/RegisterMap.h"
#include "monitor/link/SlotState.h"

#include "codec/Messages.h"

#include <gtest/gtest.h>

using namespace kx;

TEST(FormatScaled, WordsAndSignedNumbersByDecimalsCode)
{
    struct Case { int v; int d; const char* text; };
    // Covers raw words and plain negative numbers alike: FFF6H is -10 and gives "- 1.0", with a
    // blank after the minus. Code 255 drops the last digit, rounding halves away from zero, so
    // 1235 gives 124, 1231 gives 123 and -1235 gives - 124. Code 4 yields an empty text.
    const Case cases[] = {
        {0xFFF6, 1, "- 1.0"}, {7, 2, "0.07"}, {5, 4, ""},    {-15, 1, "- 1.5"}, {1235, 255, "124"},
        {1231, 255, "123"},   {0, 0, "0"},    {1234, 3, "1.234"}, {5, 3, "0.005"}, {0x8000, 0, "- 32768"},
        {0x7FFF, 1, "3276.7"}, {0xFF9C, 1, "- 10.0"}, {15, 255, "2"}, {-1235, 255, "- 124"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatScaled(c.v, c.d), QString::fromUtf8(c.text)) << c.v << " " << c.d;
    EXPECT_EQ(FirmwareVersionText(0x0150), msg::TxtFwVersion + "1.50");
    // The minor byte is printed as hex digits, so 1AH stays 1A.
    EXPECT_EQ(FirmwareVersionText(0x021A), msg::TxtFwVersion + "2.1A");
}

TEST(RegisterMap, IdentificationAndDecimals)
{
    // The first word must be 2; the second counts families from A, so 2 is C and 6 is G.
    EXPECT_EQ(RegisterMap::ModelFromIdent(2, 2), Family::KXC);
    EXPECT_EQ(RegisterMap::ModelFromIdent(2, 6), Family::KX3);
    EXPECT_EQ(RegisterMap::ModelFromIdent(1, 2), Family::Unknown);
    EXPECT_EQ(RegisterMap::ModelFromIdent(2, 3), FamilyFromLetter('D'));
    for (int t : {1, 3, 5, 11, 12, 14, 15})
        EXPECT_EQ(RegisterMap::KXADecimalsForInput(t), 1) << t;
    for (int t : {0, 2, 4, 13, 16, 18})
        EXPECT_EQ(RegisterMap::KXADecimalsForInput(t), 255) << t;
    // Point 0 depends on the unit: unit 1 gives the rounding code 255, unit 2 plain whole numbers.
    EXPECT_EQ(RegisterMap::DecimalsFromPointAndUnit(0, 1), 255);
    EXPECT_EQ(RegisterMap::DecimalsFromPointAndUnit(0, 2), 0);
    EXPECT_EQ(RegisterMap::DecimalsFromPointAndUnit(2, 1), 2);
}

TEST(RegisterMap, LockIndexAndItsWriteValue)
{
    struct Case { int model; int value; int index; };
    // Values outside a family's own set fall back to index 0, such as 11 on a KXA or 8 on a KXC. A
    // KXC maps both 2 and 4 to index 2.
    const Case cases[] = {
        {'A', 0, 0}, {'A', 15, 3}, {'A', 2, 1}, {'A', 11, 0},
        {'B', 0, 0}, {'B', 1, 1}, {'B', 11, 2}, {'G', 11, 2},
        {'C', 1, 1}, {'C', 2, 2}, {'C', 4, 2}, {'C', 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegisterMap::LockIndex(FamilyFromLetter(c.model), c.value), c.index) << char(c.model) << c.value;
    EXPECT_EQ(RegisterMap::LockWriteValue(Family::KXB, 2), 11);
    // Reading and writing differ for a KX3: 11 is read as index 2, yet index 2 is written as 2.
    EXPECT_EQ(RegisterMap::LockWriteValue(Family::KX3, 2), 2);
    EXPECT_EQ(RegisterMap::LockWriteValue(Family::KXA, 1), 1);
}

TEST(RegisterMap, RequestKindsPerModel)
{
    struct Case { int kind; int model; int level; int reg; int count; };
    // The level matters for a KXC: kind 2 asks for six words at 471AH on level 8, but for one at
    // 4728H on level 2.
    const Case cases[] = {
        {0, 'B', 0, 0x0012, 3},  {1, 'A', 0, 0x470F, 2},  {1, 'C', 8, 0x4751, 1},  {2, 'C', 8, 0x471A, 6},
        {2, 'C', 2, 0x4728, 1},  {3, 'C', 2, 0x4700, 2},  {4, 'A', 0, 0x4718, 8},  {6, 'C', 8, 0x4723, 6},
        {7, 'G', 0, 0x11B0, 7},  {9, 'G', 0, 0x1182, 8},  {9, 'D', 0, 0x4700, 2},  {10, 'G', 0, 0x118B, 1},
        {15, 'A', 0, 0x4731, 1}, {15, 'D', 0, 0x4720, 8}, {25, 'A', 0, 0x4720, 8}, {25, 'B', 0, 0x4730, 7},
        {32, 'G', 0, 0x475F, 1}, {40, 'B', 0, 0x4700, 2},
    };
    for (const Case& c : cases) {
        const auto r = RegisterMap::RequestForKind(c.kind, FamilyFromLetter(c.model), c.level);
        // Asserted, not expected, because the optional is dereferenced right below.
        ASSERT_TRUE(r) << c.kind << char(c.model);
        EXPECT_EQ(r->function, c.kind == 0 ? 0x67 : 0x03);
        EXPECT_EQ(r->reg, c.reg) << c.kind << char(c.model);
        EXPECT_EQ(r->count, c.count) << c.kind << char(c.model);
    }
    // Kinds that send nothing for a model.
    EXPECT_FALSE(RegisterMap::RequestForKind(26, Family::KXA, 0));
    EXPECT_FALSE(RegisterMap::RequestForKind(24, Family::KXB, 0));
    for (int k = 1; k <= 7; ++k)
        EXPECT_FALSE(RegisterMap::RequestForKind(k, FamilyFromLetter('D'), 0)) << k;
}

TEST(SlotStateText, ErrorWordsAndProgramDisplay)
{
    SlotState s;
    s.slotDecimals = 1;
    // The error word decides the text: 8002H shows the waiting text with font factor 8, 8009H an
    // empty one.
    s.pv = 0x8002;
    s.pvError = 0x8002;
    s.UpdateTexts();
    EXPECT_EQ(s.pvText, msg::TxtWaiting);
    EXPECT_EQ(s.pvFontFactor, 8);
    s.pvError = 0x8009;
    s.UpdateTexts();
    EXPECT_EQ(s.pvText, "");
    s.programDisplayMode = 0;
    // Word 4 is printed before word 3, each with two digits.
    s.programDisplayWords = {0, 0, 0, 3, 5, 0};
    EXPECT_EQ(s.ProgramDisplayText(false), "05-03");
    s.programDisplayMode = 2;
    // Word 1 is shown as a time: 3725 seconds are 1 hour, 2 minutes and 5 seconds.
    s.programDisplayWords = {2, 3725, 62, 0, 0, 0};
    EXPECT_EQ(s.ProgramDisplayText(false), "01:02:05");
    // Mode 1 shows a set value scaled by slotDecimals; the flag picks programSv (300) over sv
    // (250).
    s.programDisplayMode = 1;
    s.sv = 250;
    s.programSv = 300;
    EXPECT_EQ(s.ProgramDisplayText(false), "25.0");
    EXPECT_EQ(s.ProgramDisplayText(true), "30.0");
}
