// Edits of the parameter page turned into the engine's single write:
// registers, parsing and scaling, permission and unlock rules.
#include "PageFixture.h"

#include "codec/KxConstants.h"
#include "codec/Messages.h"

namespace kx::test {
namespace {

using PageEdit = PageFixture;
using Outcome = ParamPageEditor::Outcome;

// Feeds the page editor box texts, list choices, panel clicks and named values, and checks the
// single register write that each leaves waiting in the link state. Active first sets up slot 0 as
// a connected, writable controller of one family, which decides the register and scale. The editor
// call then returns an Outcome, and ExpectWrite compares the pending register and value. These
// pending fields outlast a call, so a test clears writePending before it can show that a later
// call queued nothing.
struct BoxCase {
    int model;
    int unit, point;  // PageValues of the page read
    const char* box;
    const char* text;
    // The value is the 16-bit word as sent, so a negative entry appears in two's complement: -5.5
    // in tenths is -55, and 65536 - 55 = 0xFFC9.
    int reg, value;
};

TEST_F(PageEdit, ValueBoxesParseScaleAndPickTheRegister)
{
    // The scale depends on box, family and sometimes the page's unit. SV "1.5" on a KX3 gives 150
    // with unit 2 and point 2, but 15 with unit 1 and the same point. Digits beyond the scale are
    // cut off, not rounded: Ti "12.7" becomes 12.
    const BoxCase cases[] = {
        {'B', 1, 1, "Ti", "12.7", 0x470D, 12},            // whole units, truncated
        {'A', 1, 0, "PDOffset", "3.5", 0x4713, 3},        // KXA holds whole units
        {'B', 1, 1, "PDOffset", "3.5", 0x4710, 35},
        {'G', 2, 2, "SV", "1.5", 0x4701, 150},            // KX3 EU: its own point
        {'G', 1, 2, "SV", "1.5", 0x4701, 15},             // KX3 C: one decimal
        {'G', 2, 2, "DnLimitX2", "0.25", 0x4709, 25},
        {'B', 1, 1, "SV", "-5.5", 0x4701, 0xFFC9},        // two's complement
        {'B', 1, 1, "SV", "- 5.5", 0x4701, 0xFFC9},       // as the page shows it
        {'G', 1, 1, "HCPeriod1", "2.5", 0x471B, 25},      // KX3 periods in tenths
        {'B', 1, 1, "HCPeriodPID1", "2.5", 0x471B, 2},
        {'G', 1, 1, "PVGainX", "1.5", 0x1100, 1500},
        {'B', 1, 1, "Coeff", "1.25", 0x4711, 125},
        {'A', 1, 0, "OUTQ1", "55.5", 0x472A, 55},
        {'G', 1, 1, "OUTQ1", "55.5", 0x4715, 555},
        {'C', 1, 1, "OUTQ2", "12.5", 0x4703, 125},
        {'G', 1, 1, "WaitTemper", "50.0", 0x1112, 500},   // same scale as shown
        {'G', 2, 0, "FuzzyDeadband", "12", 0x1128, 12},
        {'G', 1, 1, "WaitTime", "30", 0x1113, 30},
        {'G', 1, 1, "CurrX3Lo", "4", 0x111B, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text + " model " + char(c.model));
        // Assigning to s in place keeps the model, which was built on it, working on the same
        // state. The reset drops the write left by the previous row, and has to come before Active
        // and the page values, which it would otherwise wipe.
        s = MonitorLinkState();
        Active(c.model);
        s.page.unit = c.unit;
        s.page.decimalPoint = c.point;
        const Outcome o = model.editor.RangeHiKeyPress(QString::fromLatin1(c.box), QString::fromLatin1(c.text));
        EXPECT_EQ(o.kind, Outcome::Queued);
        ExpectWrite(c.reg, c.value);
        EXPECT_FALSE(s.unlockPending);
    }
}

TEST_F(PageEdit, UnparsableOrOversizedTextIsNotWritten)
{
    Active('B');
    // "99999" is a well-formed number and fails on size alone. Blank text is invalid rather than
    // zero, and a blank between digits is refused although one after the minus sign is accepted.
    for (const char* text : {"12a", "", "  ", "1 2", "99999"}) {
        // Both flags are cleared for each text. Otherwise a refresh requested by the first text
        // would satisfy the check for those after it.
        s.writePending = false;
        s.pageRefreshPending = false;
        const Outcome o = model.editor.RangeHiKeyPress(QStringLiteral("SV"), QString::fromLatin1(text));
        EXPECT_EQ(o.kind, Outcome::Invalid) << text;
        EXPECT_FALSE(s.writePending) << text;
        EXPECT_TRUE(s.pageRefreshPending) << text;  // the box returns to the controller's value
    }
}

TEST_F(PageEdit, WritesOnlyWhenTheControllerAcceptsThem)
{
    SlotState& st = Active('B');
    st.comWriteEnabled = 0;
    // The write flag list itself is always written, so a locked page can be opened.
    EXPECT_EQ(model.editor.CtrlSetCloseUp(QStringLiteral("ComWrite"), 1).kind, Outcome::Queued);
    ExpectWrite(0x4726, 1);
    s.writePending = false;
    EXPECT_EQ(model.editor.CtrlSetCloseUp(QStringLiteral("RunStop"), 1).kind, Outcome::Refused);
    EXPECT_FALSE(s.writePending);
    const Outcome o = model.editor.RangeHiKeyPress(QStringLiteral("SV"), QStringLiteral("10"));
    EXPECT_EQ(o.kind, Outcome::Refused);
    EXPECT_FALSE(s.writePending);
    // Must be an ASSERT, because calling last() on an empty list is undefined.
    ASSERT_FALSE(view.errors.isEmpty());
    EXPECT_EQ(view.errors.last(), msg::MsgWrongModel);

    // A box the family does not have.
    st.comWriteEnabled = 1;
    // Active turns writes on again, so the refusal below comes from the KXA layout and not from
    // the write flag.
    Active('A');
    EXPECT_EQ(model.editor.RangeHiKeyPress(QStringLiteral("Hyst2"), QStringLiteral("1")).kind, Outcome::Refused);
    EXPECT_FALSE(s.writePending);
}

TEST_F(PageEdit, ListsWriteTheirItemIndex)
{
    Active('B');
    // The second argument is the item's position in the list, which is not always the word sent:
    // position 2 goes out as 11 here and as 2 on the KX3 below.
    model.editor.CtrlSetCloseUp(QStringLiteral("LockStatus"), 2);
    ExpectWrite(0x471E, 11);  // "Not SV" is 11 on all but KX3
    Active('G');
    model.editor.CtrlSetCloseUp(QStringLiteral("LockStatusX"), 2);
    ExpectWrite(0x471E, 2);
    model.editor.CtrlSetCloseUp(QStringLiteral("CT2MX"), 1);
    ExpectWrite(0x112D, 1);
    Active('A');
    // Registers are reused between families: 4710H is the input list on a KXA but PDOffset on a
    // KXB.
    model.editor.CtrlSetCloseUp(QStringLiteral("InputA"), 11);
    ExpectWrite(0x4710, 11);
    s.writePending = false;
    model.editor.CtrlSetCloseUp(QStringLiteral("OutputType1"), 2);
    ExpectWrite(0x4720, 2);
    EXPECT_TRUE(s.unlockPending);
}

TEST_F(PageEdit, KXCDecimalPointIsLocal)
{
    SlotState& st = Active('C');
    const Outcome o = model.editor.CtrlSetCloseUp(QStringLiteral("Pointer"), 2);
    EXPECT_EQ(o.kind, Outcome::Local);
    EXPECT_FALSE(s.writePending);
    EXPECT_EQ(st.slotDecimals, 2);
    EXPECT_TRUE(s.pageRefreshPending);
    // The reply carries the bare number 1235, so the two decimals in the text can only come from
    // the local setting made above.
    Reply(19, {1235, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Text("SV"), QStringLiteral("12.35"));
}

TEST_F(PageEdit, KXCAtSetValueLevelTakesOnlyTheSetValue)
{
    SlotState& st = Active('C');
    st.kxcLevel = 2;
    st.comWriteEnabled = 0;  // never read at this level
    // The set value goes through although the write flag is 0, while Pb is refused at the same
    // level. With one decimal, 80 is sent as 800.
    EXPECT_EQ(model.editor.RangeHiKeyPress(QStringLiteral("SV"), QStringLiteral("80")).kind, Outcome::Queued);
    ExpectWrite(0x4701, 800);
    s.writePending = false;
    EXPECT_EQ(model.editor.RangeHiKeyPress(QStringLiteral("Pb"), QStringLiteral("8")).kind, Outcome::Refused);
    EXPECT_FALSE(s.writePending);
}

TEST_F(PageEdit, CalibrationBoxesUnlockFirst)
{
    Active('B');
    model.editor.RangeHiKeyPress(QStringLiteral("RTDOfs"), QStringLiteral("-1.5"));
    EXPECT_TRUE(s.unlockPending);
    // -1.5 in tenths is -15, sent as 65536 - 15 = 0xFFF1.
    ExpectWrite(0x4732, 0xFFF1);
    // Without a register the unlock is still asked for and goes out alone.
    s = MonitorLinkState();
    Active('A');
    EXPECT_EQ(model.editor.RangeHiKeyPress(QStringLiteral("mVOfs"), QStringLiteral("1")).kind, Outcome::Refused);
    EXPECT_TRUE(s.unlockPending);
    EXPECT_FALSE(s.writePending);
}

TEST_F(PageEdit, OptionPanelsFlipOneBitOfTheLastWord)
{
    Active('G');
    s.page.alarmOption[1] = 0x05;
    // The handler is shared by several panels and the tag picks the bit. Here bit 2 is flipped and
    // the rest of the word is kept: 0x05 becomes 0x01.
    model.editor.ALMX1SbyPLClick(page.control("ALMX2HoldPL").tag);
    ExpectWrite(0x1109, 0x01);
    EXPECT_FALSE(page.control("ALMX2HoldPL").on);
    EXPECT_EQ(s.page.alarmOption[1], 0x05);  // the page read brings the new word

    s.page.executionWord = 0x0100;
    model.editor.Exec8PLClick(page.control("Exec12PL").tag);
    // Bit 12 is added to the word last read: 0x0100 with 0x1000 gives 0x1100.
    ExpectWrite(0x4717, 0x1100);
    EXPECT_TRUE(page.control("Exec12PL").on);

    s.page.outputInversion = 0;
    model.editor.Out1InvPLClick(page.control("Out2InvPL").tag);
    ExpectWrite(0x1103, 0x02);
}

TEST_F(PageEdit, RestoreAndClearAskFirst)
{
    Active('B');
    // One answer is used per question, in order: the first click is declined, the next two are
    // confirmed.
    prompts.answers = {false, true, true};
    EXPECT_EQ(model.editor.ClearBt1Click(QStringLiteral("ClearBt1")).kind, Outcome::Ignored);
    EXPECT_FALSE(s.writePending);
    model.editor.ClearBt1Click(QStringLiteral("ClearBt1"));
    ExpectWrite(0x474E, UnlockWord);
    EXPECT_TRUE(s.unlockPending);
    Active('A');
    model.editor.ClearBt1Click(QStringLiteral("ClearBt2"));
    ExpectWrite(0x4725, UnlockWord);
    // The declined question is recorded too, so the restore message appears twice.
    EXPECT_EQ(prompts.confirms,
              QStringList({msg::MsgRestoreDefaults, msg::MsgRestoreDefaults, msg::MsgClearFactory}));
}

TEST_F(PageEdit, ApplyByNameAndText)
{
    Active('B');
    EXPECT_EQ(model.editor.Apply(QStringLiteral("RunStop"), QStringLiteral("run")).kind, Outcome::Queued);
    ExpectWrite(0x4723, 1);
    // A known list with a text it does not offer is Invalid, whereas an unknown name is Refused.
    EXPECT_EQ(model.editor.Apply(QStringLiteral("Unit"), QStringLiteral("K")).kind, Outcome::Invalid);
    EXPECT_EQ(model.editor.Apply(QStringLiteral("Nope"), QStringLiteral("1")).kind, Outcome::Refused);
    EXPECT_EQ(model.editor.Apply(QStringLiteral("Pass1"), QStringLiteral("Enable")).kind, Outcome::Refused);
    EXPECT_EQ(model.editor.Apply(QStringLiteral("SV"), QStringLiteral("25.0")).kind, Outcome::Queued);
    ExpectWrite(0x4701, 250);
}

}  // namespace
}  // namespace kx::test
