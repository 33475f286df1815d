// The parameter page filled from page replies: decimals, family layouts,
// visibility and enabling rules.
#include "PageFixture.h"

#include "monitor/page/PageLists.h"

namespace kx::test {
namespace {

using Page = PageFixture;

// Kind 15 of KXB/KX3: alarm modes, run/stop, unit, decimal point, com write.
std::vector<int> Kind15(int unit, int point, int comWrite = 1)
{
    // Only words 4 to 6 vary, so a test changes nothing but what decides decimals and com write.
    return {1, 2, 3, 1, unit, point, comWrite, 0};
}

// Kind 15 is sent before kind 19 in each round, so the raw set value meets a unit and point that
// are already known. The same 1235 goes in every time; only the formatting may differ.
TEST_F(Page, KXBDecimalsFollowPointAndUnit)
{
    struct Case {
        int unit, point;
        const char* sv;
    } cases[] = {
        {1, 0, "124"},    // C without a point: tenths, rounded
        {2, 0, "1235"},   // EU without a point: whole units
        {1, 1, "123.5"},
        {2, 2, "12.35"},
    };
    for (const auto& c : cases) {
        Active('B');
        Reply(15, Kind15(c.unit, c.point));
        Reply(19, {1235, 0, 0, 2000, 0, 100, 0});
        EXPECT_EQ(Text("SV"), QString::fromLatin1(c.sv)) << c.unit << "/" << c.point;
        // The point word itself is the index into the list, so point 2 must select entry 2.
        EXPECT_EQ(Text("Pointer"), lists::Pointer[c.point]);
    }
}

// Word 0 of kind 16 is the sensor type. With type 11 the raw 1235 keeps its tenth, with type 0 it
// is rounded from 123.5 to 124. The set value is sent again after the change so that the text
// checked was formed under the new type.
TEST_F(Page, KXASensorTypeSetsDecimals)
{
    Active('A');
    Reply(16, {11, 0, 10, 0, 0, 0, 0, 1});  // JPt100-1
    Reply(19, {1235, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Text("InputA"), QStringLiteral("JPt100-1"));
    EXPECT_EQ(Text("SV"), QStringLiteral("123.5"));
    Reply(16, {0, 0, 10, 0, 0, 0, 0, 1});   // K-Type1
    Reply(19, {1235, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Text("SV"), QStringLiteral("124"));
}

TEST_F(Page, NegativeAndScaledValues)
{
    SlotState& st = Active('B', 1);
    // Each word has its own scale: 35 becomes 3.5 and 125 becomes 1.25. 0xFFF6 is -10 as a signed
    // 16-bit word, shown in tenths with a space after the minus sign, and this one word fills both
    // dead band boxes.
    Reply(16, {35, 125, 0xFFF6, 15, 20, 100, 0, 0});
    EXPECT_EQ(Text("PDOffset"), QStringLiteral("3.5"));
    EXPECT_EQ(Text("Coeff"), QStringLiteral("1.25"));
    EXPECT_EQ(Text("DeadBand1"), QStringLiteral("- 1.0"));
    EXPECT_EQ(Text("DeadBand2"), QStringLiteral("- 1.0"));
    Reply(19, {0xFF9C, 0, 0, 0, 0, 0, 0});
    // The slot keeps the raw word, 65436, and not -100. The sign is applied only when the text is
    // formed, so code that reads the stored value must convert it itself.
    EXPECT_EQ(st.sv, 0xFF9C);
    EXPECT_EQ(Text("SV"), QStringLiteral("- 10.0"));
}

TEST_F(Page, KX3PointThreeWidensBoxes)
{
    Active('G');
    Reply(15, Kind15(2, 3));
    // A five-digit value with a point, such as 12.345, needs six characters. Pb keeps its five,
    // and a later reply with another point has to narrow the widened boxes again.
    EXPECT_EQ(page.control("SV").maxLength, 6);
    EXPECT_EQ(page.control("RemoteBottom").maxLength, 6);
    EXPECT_EQ(page.control("Pb").maxLength, 5);
    Reply(15, Kind15(2, 1));
    EXPECT_EQ(page.control("SV").maxLength, 5);
}

TEST_F(Page, KX3HeatCoolListFollowsConfigurationWord)
{
    Active('G');
    auto kind17 = [&](int config) { Reply(17, {0, 0, 1, 10, 10, 0, 0, config}); };
    // The first word decides even when it equals the remembered default.
    kind17(0x0008);
    // Sending the same word twice must leave the list at six entries. When the word changes to
    // zero, two entries are added at the end, so the indexes of the first six stay valid.
    EXPECT_EQ(page.control("HeatCoolX").items.size(), 6);
    kind17(0x0008);
    EXPECT_EQ(page.control("HeatCoolX").items.size(), 6);
    kind17(0x0000);
    const QStringList items = page.control("HeatCoolX").items;
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[6], QStringLiteral("加熱"));
    EXPECT_EQ(items[7], QStringLiteral("冷卻"));
    EXPECT_EQ(Text("HeatCoolX"), QStringLiteral("Cool/Heat"));
    // Output high/low boxes by bits 0, 1 and 10.
    EXPECT_TRUE(page.isVisible("CurrX1Hi"));
    // 0x0401 sets bits 0 and 10 and leaves bit 1 clear. CurrX1Hi was visible with the word at
    // zero, so its hiding comes from this word alone.
    kind17(0x0401);
    EXPECT_FALSE(page.isVisible("CurrX1Hi"));
    EXPECT_FALSE(page.isVisible("CurrX2Lo"));
}

TEST_F(Page, ControlMethodBringsItsBoxToFront)
{
    Active('G');
    // Word 1 carries the control method: 2 brings up the manual box and 3 the PID box with the
    // fuzzy dead band.
    Reply(17, {0, 2, 0, 10, 10, 0, 0, 0x0300});  // Manual
    EXPECT_TRUE(Shown("ManuBox"));
    EXPECT_FALSE(Shown("PIDBox"));
    EXPECT_TRUE(Shown("KXXTunePL"));
    EXPECT_FALSE(Shown("CurrHi"));
    EXPECT_EQ(Text("CtrlPVSetX"), QStringLiteral("Manual"));
    Reply(17, {0, 3, 0, 10, 10, 0, 0, 0x0300});  // FUZZY
    EXPECT_TRUE(Shown("PIDBox"));
    EXPECT_TRUE(Shown("FuzzyDeadband"));
    EXPECT_FALSE(page.isVisible("TuneModeX"));

    // The same method value gives another layout on this family: CurrHi appears and KXXTunePL
    // goes, so the switch must undo what the previous controller left on the page.
    Active('B');
    Reply(17, {0, 2, 0, 10, 10, 0, 0, 0});
    EXPECT_TRUE(Shown("ManuBox"));
    EXPECT_TRUE(Shown("CurrHi"));
    EXPECT_FALSE(page.isVisible("KXXTunePL"));
    EXPECT_FALSE(page.isVisible("AT"));
    EXPECT_FALSE(Shown("PidSV"));  // KX3 only
}

TEST_F(Page, IntegralTimeChoosesOffsetShown)
{
    Active('B');
    // The two replies differ only in word 5, the integral time. Zero selects PDOffset and any
    // change to 1 selects IOffset, whose 0.5 comes from the last word.
    Reply(18, {0, 0, 0, 0, 100, 0, 20, 5});
    EXPECT_TRUE(Shown("PDOffset"));
    EXPECT_FALSE(Shown("IOffset"));
    Reply(18, {0, 0, 0, 0, 100, 1, 20, 5});
    EXPECT_TRUE(Shown("IOffset"));
    EXPECT_FALSE(Shown("PDOffset"));
    EXPECT_EQ(Text("IOffset"), QStringLiteral("0.5"));
    EXPECT_EQ(Text("Pb"), QStringLiteral("10.0"));
}

TEST_F(Page, KX3PidSetCaption)
{
    Active('G');
    // Kind 24 names the PID set and kind 32 brings its value, so the order matters: the 1000 is
    // stored under index 6 because 6 was selected just before. Set 6 is captioned as auto, set 2
    // by its number.
    Reply(24, {6});
    Reply(32, {1000});
    EXPECT_EQ(Text("PidSVLb"), QStringLiteral("PID SV(auto)"));
    EXPECT_EQ(Text("PidSV"), QStringLiteral("100.0"));
    EXPECT_EQ(s.slotState[0].pidSv[6], 1000);
    Reply(24, {2});
    Reply(32, {1});
    EXPECT_EQ(Text("PidSVLb"), QStringLiteral("PID SV2"));
}

TEST_F(Page, KXCRestrictedLevelShowsNotAvailable)
{
    SlotState& st = Active('C');
    st.kxcLevel = 2;
    st.kxcKeys = 1;
    // The level is written straight into the slot instead of arriving in a reply, so both passes
    // are run by hand.
    model.decoder.UpdatePageVisibility();
    model.decoder.UpdatePageEnabling();
    for (const char* name : {"PVTune", "ALM1Mode", "Pb", "Ti", "DeadBand1", "HCPeriod1"})
        EXPECT_EQ(Text(name), QStringLiteral("N/A")) << name;
    // Not every box gets the N/A text: the range box is left empty and the input list has no
    // selection.
    EXPECT_EQ(Text("RangeHi"), QString());
    EXPECT_EQ(page.index("InputB"), -1);
    EXPECT_EQ(Text("LockStatus"), QStringLiteral("Not SV"));
    EXPECT_TRUE(page.isUsable("SV"));
    EXPECT_FALSE(page.isUsable("Pb"));
    EXPECT_FALSE(page.isUsable("AT"));
    EXPECT_TRUE(Shown("SecurityPL"));
    EXPECT_TRUE(page.isUsable("SLevel"));

    st.kxcLevel = 1;
    // The enabling pass alone is enough to lock SV and change the status text when the level drops
    // to 1.
    model.decoder.UpdatePageEnabling();
    EXPECT_FALSE(page.isUsable("SV"));
    EXPECT_EQ(Text("LockStatus"), QStringLiteral("Lock All"));
}

TEST_F(Page, KXCOutputFunctionsDecideAlarmsAndOutputs)
{
    SlotState& st = Active('C');
    st.kxcLevel = 8;
    // Output 1 = Alarm, output 2 = Heat.
    Reply(17, {0, 0, 2, 10, 10, 0, 0, 0});
    Reply(19, {1000, 0, 0, 2000, 0, 100, 0});
    // Derived from the two output functions, here words 2 and 7: alarm with heat gives 0, while
    // heat with cool below gives 2. An output used as an alarm loses its period box, so only
    // HCPeriod2 remains.
    EXPECT_EQ(st.heatCool, 0);
    EXPECT_TRUE(Shown("ALM1Mode"));
    EXPECT_FALSE(page.isVisible("ALM2Mode"));
    EXPECT_FALSE(page.isVisible("ALM3Mode"));
    EXPECT_FALSE(page.isVisible("HCPeriod1"));
    EXPECT_TRUE(page.isVisible("HCPeriod2"));
    EXPECT_FALSE(page.isVisible("DeadBand1"));
    // Out1Sel and Out2Sel take the places of HeatCool and ComWrite.
    EXPECT_TRUE(Shown("Out1Sel"));
    EXPECT_FALSE(Shown("HeatCool"));
    EXPECT_EQ(Text("HeatCoolLb"), QStringLiteral("Out1"));
    EXPECT_EQ(Text("Out1Sel"), QStringLiteral("Alarm"));
    // Heat and cool: dead band shown.
    Reply(17, {0, 0, 0, 10, 10, 0, 0, 1});
    Reply(19, {1000, 0, 0, 2000, 0, 100, 0});
    EXPECT_EQ(st.heatCool, 2);
    EXPECT_TRUE(page.isVisible("DeadBand1"));
}

TEST_F(Page, PageFirstShownAfterRangeGroup)
{
    Active('B');
    view.pageAllowed = false;  // the PV record view is on
    Reply(19, {0, 0, 0, 0, 0, 0, 0});
    // A range group that arrives while the page is not allowed must not count as the first
    // showing; the next one after permission returns does.
    EXPECT_FALSE(s.pageShown);
    view.pageAllowed = true;
    Reply(19, {0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(s.pageShown);
}

TEST_F(Page, RepliesThatDoNotFitAreIgnored)
{
    Active('B');
    Reply(19, {1000, 0, 0, 2000, 0, 100, 0});
    // Too short for its request, and a KX3-only kind for a KXB.
    Reply(19, {5555, 0});
    Reply(22, {3, 0, 0, 0, 0, 0, 0, 0});
    // Had the short reply been taken, SV would now be built from 5555. The kind 22 reply would
    // have shown RemoteTop, as it does for a KX3 in the next test.
    EXPECT_EQ(Text("SV"), QStringLiteral("100.0"));
    EXPECT_FALSE(page.isVisible("RemoteTop"));
}

TEST_F(Page, ChangingFamilyHidesKX3Extras)
{
    Active('G');
    Reply(22, {3, 0, 0, 0, 0, 0, 0, 5});
    EXPECT_TRUE(Shown("RemoteTop"));
    EXPECT_TRUE(Shown("InputG"));
    // Both families share one page, so selecting a controller must hide the other family's boxes
    // as well as show its own.
    Active('B');
    EXPECT_FALSE(Shown("RemoteTop"));
    EXPECT_TRUE(Shown("InputB"));
    EXPECT_TRUE(Shown("AlmBox"));
    EXPECT_FALSE(Shown("FuzzyGain"));
}

TEST_F(Page, KX3OptionWordAndAlarmOptions)
{
    SlotState& st = Active('G');
    st.heatCool = 5;
    Reply(29, {0x0109});  // CT1, CT2, event 3
    EXPECT_TRUE(page.isVisible("CT1MX"));
    // CT2 is fitted according to the option word, but heatCool 5 overrides that, so both the word
    // and the output use decide visibility.
    EXPECT_FALSE(page.isVisible("CT2MX"));  // output 2 is an alarm
    EXPECT_TRUE(page.isVisible("Evt3MX"));
    EXPECT_FALSE(page.isVisible("Evt1MX"));

    // The middle zero disables alarm 2, which keeps its option panel hidden although its option
    // word below is non-zero.
    s.page.alarmMode = {1, 0, 1};
    Reply(17, {0, 0, 0, 10, 10, 0, 0, 0x0400});  // alarm 3 fitted
    Reply(19, {0, 0, 0, 0, 0, 0, 0});
    Reply(20, {0x09, 0x02, 0x08, 5, 6, 7});
    // 0x09 has bits 0 and 3 set and turns on both panels of alarm 1. 0x08 has bit 3 alone, which
    // is what brings up the peak box of alarm 3.
    EXPECT_TRUE(page.control("ALMX1SbyPL").on);
    EXPECT_TRUE(page.control("ALMX1PeakPL").on);
    EXPECT_TRUE(page.isVisible("PeakHX1"));
    EXPECT_FALSE(page.isVisible("ALMX2InvPL"));  // alarm 2 disabled
    EXPECT_TRUE(page.isVisible("PeakLX3"));
    EXPECT_EQ(Text("DLSetX3"), QStringLiteral("7"));
}

TEST_F(Page, PollEffectsRequestPageRefresh)
{
    SlotState& st = Active('B');
    // The remembered state matches the first poll, which therefore must not ask for a refresh. The
    // second poll differs in word 0, the run state, and must.
    st.runStop = 1;
    st.autoTune = 0;
    const std::vector<int> same = {1, 0, 0, 0, 0, 0, 0x01};
    model.decoder.DecodePollEffects(6, 0, same.data(), int(same.size()));
    EXPECT_FALSE(s.pageRefreshPending);
    const std::vector<int> stopped = {0, 0, 0, 0, 0, 0, 0x01};
    model.decoder.DecodePollEffects(6, 0, stopped.data(), int(stopped.size()));
    EXPECT_TRUE(s.pageRefreshPending);
    // Cleared by hand so that the next expectation sees a new request and not the earlier one.
    s.pageRefreshPending = false;
    const std::vector<int> flagClear = {1, 0, 0, 0, 0, 0, 0x00};
    model.decoder.DecodePollEffects(6, 0, flagClear.data(), int(flagClear.size()));
    EXPECT_TRUE(s.pageRefreshPending);

    // A running program takes the SV box's place until it ends.
    const std::vector<int> program = {1, 0, 0, 0, 0, 0};
    model.decoder.DecodePollEffects(8, 0, program.data(), int(program.size()));
    EXPECT_TRUE(page.isVisible("ProgDisp"));
    EXPECT_FALSE(page.isVisible("SV"));
    EXPECT_EQ(Text("ProgDisp"), QStringLiteral("SV"));
    const std::vector<int> idle = {0x0001, 0, 0, 0};
    model.decoder.DecodePollEffects(2, 0, idle.data(), int(idle.size()));
    EXPECT_TRUE(page.isVisible("SV"));
    EXPECT_FALSE(page.isVisible("ProgDisp"));
}

TEST_F(Page, CalibrationFieldsByFamily)
{
    Active('A');
    s.requestKind = 25;
    Reply(25, {2, 15, 3, 12, 0, 0, 7, 8});
    // Decoding kind 25 moves the request counter past the group that this family lacks, and shows
    // the fields at once.
    EXPECT_EQ(s.requestKind, 26);  // KXA has no second group
    EXPECT_TRUE(s.calibrationFieldsShown);
    EXPECT_TRUE(page.isVisible("RTDOfs"));
    EXPECT_FALSE(page.isVisible("mVOfs"));
    EXPECT_EQ(Text("OutputType1"), QStringLiteral("4~20mA"));
    EXPECT_EQ(Text("TCOfs"), QStringLiteral("8"));

    Active('B');
    // Hides the fields shown for the previous controller, so the check after kind 25 proves that
    // this family waits for kind 26 before showing them.
    model.decoder.ShowCalibrationFields(false);
    Reply(25, {0, 1, 0xFFFB, 2, 3, 4, 5});
    EXPECT_FALSE(s.calibrationFieldsShown);
    Reply(26, {9, 0xFFFF});
    EXPECT_TRUE(page.isVisible("mVGain"));
    EXPECT_EQ(Text("mVGain"), QStringLiteral("- 1"));
    // This value came with kind 25: 0xFFFB is -5, shown in tenths. The gain from kind 26 has no
    // decimals, so 0xFFFF reads as - 1.
    EXPECT_EQ(Text("RTDOfs"), QStringLiteral("- 0.5"));
}

}  // namespace
}  // namespace kx::test
