/*
 * Checks how a slot's raw state turns into what its front panel shows. SlotDisplay::For takes a
 * SlotState and three further numbers and returns plain display values: which outputs and alarm
 * lamps appear, which lamps are lit, the unit letter and the texts of the KX3 status panel.
 * StatusBitsFor and UnitText are checked by themselves and again through For. No link or window
 * takes part, so a test fills just the fields it needs and compares the result.
 */
#include "monitor/link/SlotDisplay.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// The status byte is cleared so that a lit lamp can come only from bits the test sets afterwards.
SlotState Slot(int model, int heatCool = 0)
{
    SlotState s;
    s.slotFamily = FamilyFromLetter(model);
    s.heatCool = heatCool;
    s.statusByte = 0;
    return s;
}

}  // namespace

TEST(SlotDisplay, KxaStatusBitsAreRearrangedBeforeUse)
{
    struct Case {
        int device;
        int bits;
    };
    const Case cases[] = {
        {0x20, 0x30},  // device bit 5 is alarm 1 (and stays where it was)
        {0x10, 0x02},  // device bit 4 is alarm 2
        {0x04, 0x08},  // C and F exchanged
        {0x08, 0x04},
        {0xC1, 0xC1},  // AT, out 1 and alarm 3 stay
        {0x02, 0x00},  // device bit 1 means nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(SlotDisplay::StatusBitsFor(Family::KXA, c.device), c.bits);
        // The same byte must come back unchanged for a KXB, so the rearrangement has to depend on
        // the family.
        EXPECT_EQ(SlotDisplay::StatusBitsFor(Family::KXB, c.device), c.device);
    }
    SlotState a = Slot('A');
    // 0x20 becomes 0x30 and 0x08 becomes 0x04, 0x34 together. Read without the exchange, bit 3
    // would give F instead of C.
    a.statusByte = 0x28;  // alarm 1, and the KXA's "C" bit
    const SlotDisplay d = SlotDisplay::For(a, 0, 0, 0);
    EXPECT_TRUE(d.alarmLit[0]);
    EXPECT_FALSE(d.alarmLit[1]);
    EXPECT_EQ(d.unitText, "C");
    EXPECT_TRUE(d.degC);
}

TEST(SlotDisplay, UnitLetterAndFrontLeds)
{
    EXPECT_EQ(SlotDisplay::UnitText(0x04), "C");
    // With both unit bits set C wins over F; with neither the unit is EU.
    EXPECT_EQ(SlotDisplay::UnitText(0x0C), "C");
    EXPECT_EQ(SlotDisplay::UnitText(0x08), "F");
    EXPECT_EQ(SlotDisplay::UnitText(0x00), "EU");
    SlotState b = Slot('B');
    // Bits 7, 6, 5, 1 and 0 are set and bit 4 is clear, so alarm 1 stays dark although bit 5 is
    // lit for output 2.
    b.statusByte = 0xE3;
    const SlotDisplay d = SlotDisplay::For(b, 0, 0, 0);
    EXPECT_TRUE(d.atLed && d.out1Led && d.out2Led);
    EXPECT_EQ(d.alarmLit, (std::array<bool, 3>{false, true, true}));
}

TEST(SlotDisplay, OutputsAndAlarmLampsByFamily)
{
    struct Case {
        const char* what;
        SlotState s;
        int outputConfig;
        std::array<bool, 2> shown;
        std::array<bool, 2> cool;
        std::array<bool, 3> alarms;
    };
    // Select 0 is heat, 1 is cool and 2 turns the output into an alarm: the output is then hidden
    // and the alarm lamp of the same number appears, so kxc(2, 0) shows output 2 and alarm 1.
    auto kxc = [](int o1, int o2) {
        SlotState s = Slot('C');
        s.kxcOut1Select = o1;
        s.kxcOut2Select = o2;
        return s;
    };
    auto kx3 = [](int hc, int fw) {
        SlotState s = Slot('G', hc);
        s.firmwareVersion = fw;
        return s;
    };
    const Case cases[] = {
        {"KXA heat", Slot('A', 0), 0, {true, false}, {false, true}, {true, true, false}},
        {"KXA cool", Slot('A', 1), 0, {true, false}, {true, false}, {true, true, false}},
        {"KXB single output has alarm 3", Slot('B', 1), 0, {true, false}, {true, false}, {true, true, true}},
        {"KXB heat/cool", Slot('B', 2), 0, {true, true}, {false, true}, {true, true, false}},
        {"KXC alarm + heat", kxc(2, 0), 0, {false, true}, {true, false}, {true, false, false}},
        {"KXC cool + alarm", kxc(1, 2), 0, {true, false}, {true, true}, {false, true, false}},
        {"KX3 output 1 not fitted", kx3(2, 0x150), 0, {false, true}, {false, true}, {true, true, false}},
        {"KX3 heat/alarm 3, new firmware", kx3(4, 0x170), 4, {true, false}, {false, false}, {true, true, true}},
        {"KX3 heat/alarm 3, old firmware", kx3(5, 0x16F), 4, {true, false}, {true, false}, {true, true, false}},
        {"KX3 heat only", kx3(6, 0x170), 4, {true, false}, {false, true}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SlotDisplay d = SlotDisplay::For(c.s, c.outputConfig, 0, 0);
        EXPECT_EQ(d.outputShown, c.shown);
        EXPECT_EQ(d.alarmShown, c.alarms);
        // The cool flag of a hidden output is not compared, so the table's value there has no
        // effect.
        for (int k = 0; k < 2; ++k)
            if (c.shown[k])
                EXPECT_EQ(d.outputCool[k], c.cool[k]) << "output " << k + 1;
    }
}

TEST(SlotDisplay, Kx3StatusPanelFollowsFittedOptions)
{
    SlotState g = Slot('G');
    g.optionWord = 0x0000;
    EXPECT_FALSE(SlotDisplay::For(g, 0, 0, 0).statusPanelShown);
    g.optionWord = 0x0010;  // retransmission only: nothing to show here
    EXPECT_FALSE(SlotDisplay::For(g, 0, 0, 0).statusPanelShown);

    g.optionWord = 0x012F;
    // Binary 101: events 1 and 3 are lit, event 2 is shown but dark.
    g.eventStates = 0x05;
    // Currents are in tenths of an ampere, 15 giving 1.5 A, and the remote input below is in
    // thousandths, 12345 giving 12.345.
    g.ct1Current = 15;
    g.ct2Current = 0;
    g.remoteInput = 12345;
    SlotDisplay d = SlotDisplay::For(g, 0, 3, 1);
    EXPECT_TRUE(d.statusPanelShown);
    EXPECT_EQ(d.eventShown, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(d.eventLit, (std::array<bool, 3>{true, false, true}));
    EXPECT_TRUE(d.ct1Shown && d.ct2Shown && d.remoteShown);
    EXPECT_EQ(d.ct1Text, "CT1= 1.5 A");
    EXPECT_EQ(d.ct2Text, "CT2= 0.0 A");
    EXPECT_EQ(d.remoteText, "Rm= 12.345mA");

    // CT2 needs the active slot in a mode below 4; a voltage remote input reads V
    d = SlotDisplay::For(g, 0, 4, 2);
    EXPECT_FALSE(d.ct2Shown);
    EXPECT_EQ(d.remoteText, "Rm= 12.345V");

    // other families never show the panel
    SlotState b = Slot('B');
    b.optionWord = 0x012F;
    EXPECT_FALSE(SlotDisplay::For(b, 0, 0, 0).statusPanelShown);
}
