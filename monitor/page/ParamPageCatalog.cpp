#include "monitor/page/ParamPageCatalog.h"

#include "monitor/page/PageLists.h"
#include "monitor/page/ParamPage.h"

namespace kx {

namespace {

using K = PageControlKind;

struct Builder {
    ParamPage& page;
    void (ParamPage::*addFn)(PageControl);

    void put(PageControl c) { (page.*addFn)(std::move(c)); }

    // A control of `kind` named `name` inside `parent`; the callers fill in
    // what their kind needs.
    static PageControl make(const QString& name, K kind, const QString& parent)
    {
        PageControl c;
        c.name = name;
        c.kind = kind;
        c.parent = parent;
        return c;
    }

    void group(const QString& name, const QString& parent, const QString& caption = {})
    {
        PageControl c = make(name, K::Group, parent);
        c.caption = caption;
        put(c);
    }
    // A caption of this program's own that follows the control it names.
    void caption(const QString& name, const QString& parent, const QString& text, const QString& buddy)
    {
        PageControl c = make(name, K::Label, parent);
        c.caption = text;
        c.buddy = buddy;
        put(c);
    }
    // A caption the page logic shows and hides by itself.
    void label(const QString& name, const QString& parent, const QString& text)
    {
        caption(name, parent, text, {});
    }
    void box(const QString& name, const QString& parent, int maxLength = 5)
    {
        PageControl c = make(name, K::ValueBox, parent);
        c.maxLength = maxLength;
        put(c);
    }
    void list(const QString& name, const QString& parent, const QStringList& items, int tag = 0)
    {
        PageControl c = make(name, K::List, parent);
        c.items = items;
        c.tag = tag;
        put(c);
    }
    void panel(const QString& name, const QString& parent, const QString& text, int tag)
    {
        PageControl c = make(name, K::OptionPanel, parent);
        c.caption = text;
        c.tag = tag;
        put(c);
    }
    void button(const QString& name, const QString& parent, const QString& text)
    {
        PageControl c = make(name, K::Button, parent);
        c.caption = text;
        put(c);
    }
};

QString S(const char* s) { return QString::fromUtf8(s); }

}  // namespace

void ParamPageCatalog::Build(ParamPage& page)
{
    Builder b{page, &ParamPage::add};
    const QString root = S("ParaPL");
    b.group(root, {});

    // Left column: the control settings, one box per family group.
    b.group(S("CtrlBox"), root, S("Control"));
    b.caption(S("CtrlSetLb"), S("CtrlBox"), S("Control"), S("CtrlSet"));
    b.list(S("CtrlSet"), S("CtrlBox"), lists::CtrlSet);
    b.caption(S("RunStopLb"), S("CtrlBox"), S("Run/Stop"), S("RunStop"));
    b.list(S("RunStop"), S("CtrlBox"), lists::RunStop);
    b.label(S("HeatCoolLb"), S("CtrlBox"), S("Heat/Cool"));
    b.list(S("Out1Sel"), S("CtrlBox"), lists::Out1Sel);
    b.list(S("HeatCool"), S("CtrlBox"), lists::HeatCool);
    b.label(S("ComWLb"), S("CtrlBox"), S("Com.Write"));
    b.list(S("Out2Sel"), S("CtrlBox"), lists::Out2Sel);
    b.list(S("ComWrite"), S("CtrlBox"), lists::DisableEnable);
    b.caption(S("LockLb"), S("CtrlBox"), S("Lock"), S("LockStatus"));
    b.list(S("LockStatus"), S("CtrlBox"), lists::LockStatus);
    b.label(S("ATLb"), S("CtrlBox"), S("Auto tuning"));
    b.list(S("AT"), S("CtrlBox"), lists::AT);

    b.group(S("CtrlXBox"), root, S("Control"));
    b.caption(S("CtrlPVSetXLb"), S("CtrlXBox"), S("Control"), S("CtrlPVSetX"));
    b.list(S("CtrlPVSetX"), S("CtrlXBox"), lists::CtrlPVSetX);
    b.caption(S("RunStopXLb"), S("CtrlXBox"), S("Run/Stop"), S("RunStopX"));
    b.list(S("RunStopX"), S("CtrlXBox"), lists::RunStop);
    b.label(S("HeatCoolXLb"), S("CtrlXBox"), S("Heat/Cool"));
    b.list(S("HeatCoolX"), S("CtrlXBox"), lists::HeatCoolX);
    b.label(S("ComWXLb"), S("CtrlXBox"), S("Com.Write"));
    b.list(S("ComWriteX"), S("CtrlXBox"), lists::DisableEnable);
    b.caption(S("LockXLb"), S("CtrlXBox"), S("Lock"), S("LockStatusX"));
    b.list(S("LockStatusX"), S("CtrlXBox"), lists::LockStatus);
    b.label(S("ATXLb"), S("CtrlXBox"), S("Auto tuning"));
    b.list(S("ATX"), S("CtrlXBox"), lists::AT);
    b.label(S("TuneModeXLb"), S("CtrlXBox"), S("Tuning mode"));
    b.list(S("TuneModeX"), S("CtrlXBox"), lists::TuneModeX);
    b.caption(S("CtrlSVSetXLb"), S("CtrlXBox"), S("SV control"), S("CtrlSVSetX"));
    b.list(S("CtrlSVSetX"), S("CtrlXBox"), lists::CtrlSVSetX);
    b.label(S("StartPatternStepXLb"), S("CtrlXBox"), S("Start from"));
    b.list(S("StartPatternX"), S("CtrlXBox"), lists::StartPatterns());
    b.list(S("StartStepX"), S("CtrlXBox"), lists::StartSteps());
    b.label(S("RemoteTypeXLb"), S("CtrlXBox"), S("Remote type"));
    b.list(S("RemoteTypeX"), S("CtrlXBox"), lists::RemoteTypeX);

    // Second column: input, set value and range; KX3 adds its SV-control extras.
    b.group(S("TempBox"), root, S("Input"));
    b.caption(S("InputLb"), S("TempBox"), S("Input"), {});
    b.list(S("InputA"), S("TempBox"), lists::InputA);
    b.list(S("InputB"), S("TempBox"), lists::InputB);
    b.list(S("InputG"), S("TempBox"), lists::InputG);
    b.caption(S("UnitLb"), S("TempBox"), S("Unit"), S("Unit"));
    b.list(S("Unit"), S("TempBox"), lists::Unit);
    // The set value stays usable on a KXC whose level allows only PV and SV
    // while the rest of the box is disabled, so it hangs on the page itself;
    // the window still draws it inside the input box.
    b.caption(S("SVLb"), root, S("SV"), {});
    b.box(S("SV"), root);
    b.list(S("ProgDisp"), root, lists::ProgDisp);
    b.caption(S("RangeHiLb"), S("TempBox"), S("Range high"), S("RangeHi"));
    b.box(S("RangeHi"), S("TempBox"));
    b.caption(S("RangeLoLb"), S("TempBox"), S("Range low"), S("RangeLo"));
    b.box(S("RangeLo"), S("TempBox"));
    b.label(S("PointerLb"), S("TempBox"), S("Decimal point"));
    b.list(S("Pointer"), S("TempBox"), lists::Pointer);
    b.label(S("SVSlopeLb"), S("TempBox"), S("SV slope"));
    b.box(S("SVSlope"), S("TempBox"));
    b.caption(S("SlopeUnitLb"), S("TempBox"), S("Slope unit"), S("SlopeUnit"));
    b.list(S("SlopeUnit"), S("TempBox"), lists::SlopeUnit);
    b.label(S("WaitTemperTimeLb"), S("TempBox"), S("Wait SV/time"));
    b.box(S("WaitTemper"), S("TempBox"));
    b.box(S("WaitTime"), S("TempBox"), 3);
    b.label(S("ProgStartSlopeLb"), S("TempBox"), S("Start slope"));
    b.box(S("ProgStartSlope"), S("TempBox"));
    b.panel(S("Exec9PL"), S("TempBox"), S("Prog. Sec."), 109);
    b.panel(S("Exec12PL"), S("TempBox"), S("Prog. Resume"), 412);
    b.panel(S("Exec10PL"), S("TempBox"), S("Remo. Inv."), 210);
    b.label(S("RemoteTuneLb"), S("TempBox"), S("Remote offset"));
    b.box(S("RemoteOfs"), S("TempBox"));
    b.caption(S("RemoteGainLb"), S("TempBox"), S("Remote gain"), S("RemoteGain"));
    b.box(S("RemoteGain"), S("TempBox"));
    b.label(S("RemoteTopLb"), S("TempBox"), S("Remote high"));
    b.box(S("RemoteTop"), S("TempBox"));
    b.label(S("RemoteBottomLb"), S("TempBox"), S("Remote low"));
    b.box(S("RemoteBottom"), S("TempBox"));

    // Third column: one of PID, ON-OFF and Manual, by the control method.
    b.group(S("PIDBox"), root, S("PID Parameter"));
    b.caption(S("PbLb"), S("PIDBox"), S("Pb"), S("Pb"));
    b.box(S("Pb"), S("PIDBox"));
    b.caption(S("TiLb"), S("PIDBox"), S("Ti"), S("Ti"));
    b.box(S("Ti"), S("PIDBox"));
    b.caption(S("TdLb"), S("PIDBox"), S("Td"), S("Td"));
    b.box(S("Td"), S("PIDBox"));
    b.label(S("PERIOD1Lb"), S("PIDBox"), S("Period 1"));
    b.box(S("HCPeriodPID1"), S("PIDBox"));
    b.label(S("PDOffsetLb"), S("PIDBox"), S("PD offset"));
    b.box(S("PDOffset"), S("PIDBox"));
    b.label(S("IOffsetLb"), S("PIDBox"), S("I offset"));
    b.box(S("IOffset"), S("PIDBox"));
    b.label(S("PERIOD2Lb"), S("PIDBox"), S("Period 2"));
    b.box(S("HCPeriodPID2"), S("PIDBox"));
    b.label(S("CoeffLb"), S("PIDBox"), S("Coefficient"));
    b.box(S("Coeff"), S("PIDBox"));
    b.label(S("DeadLb1"), S("PIDBox"), S("Dead band"));
    b.box(S("DeadBand1"), S("PIDBox"));
    b.label(S("PIDitemLb"), S("PIDBox"), S("PID set"));
    b.list(S("PIDitemX"), S("PIDBox"), lists::PIDitemX);
    b.label(S("PidSVLb"), S("PIDBox"), S("PID SV"));
    b.box(S("PidSV"), S("PIDBox"));
    b.label(S("FuzzyGainLb"), S("PIDBox"), S("Fuzzy gain"));
    b.box(S("FuzzyGain"), S("PIDBox"), 2);
    b.label(S("FuzzyDeadbandLb"), S("PIDBox"), S("Fuzzy dead band"));
    b.box(S("FuzzyDeadband"), S("PIDBox"));

    b.group(S("OnOffBox"), root, S("ON-OFF"));
    b.label(S("Hyst1Lb"), S("OnOffBox"), S("Hysteresis 1"));
    b.box(S("Hyst1"), S("OnOffBox"));
    b.label(S("Hyst2Lb"), S("OnOffBox"), S("Hysteresis 2"));
    b.box(S("Hyst2"), S("OnOffBox"));
    b.label(S("DeadLb2"), S("OnOffBox"), S("Dead band"));
    b.box(S("DeadBand2"), S("OnOffBox"));

    b.group(S("ManuBox"), root, S("Manual"));
    b.label(S("OUTQ1Lb"), S("ManuBox"), S("Output 1 %"));
    b.box(S("OUTQ1"), S("ManuBox"));
    b.label(S("CPeriod1Lb"), S("ManuBox"), S("Period 1"));
    b.box(S("HCPeriod1"), S("ManuBox"));
    b.label(S("OUTQ2Lb"), S("ManuBox"), S("Output 2 %"));
    b.box(S("OUTQ2"), S("ManuBox"));
    b.label(S("CPeriod2Lb"), S("ManuBox"), S("Period 2"));
    b.box(S("HCPeriod2"), S("ManuBox"));
    b.group(S("CurrTunePL"), S("ManuBox"));
    b.caption(S("CurrHiLb"), S("CurrTunePL"), S("Tune output high"), S("CurrHi"));
    b.box(S("CurrHi"), S("CurrTunePL"));
    b.caption(S("CurrLoLb"), S("CurrTunePL"), S("Tune output low"), S("CurrLo"));
    b.box(S("CurrLo"), S("CurrTunePL"));
    b.group(S("KXXTunePL"), S("ManuBox"), S("Output high/low"));
    b.label(S("CurrX1Lb"), S("KXXTunePL"), S("Out 1"));
    b.box(S("CurrX1Hi"), S("KXXTunePL"));
    b.box(S("CurrX1Lo"), S("KXXTunePL"));
    b.label(S("CurrX2Lb"), S("KXXTunePL"), S("Out 2"));
    b.box(S("CurrX2Hi"), S("KXXTunePL"));
    b.box(S("CurrX2Lo"), S("KXXTunePL"));
    b.caption(S("CurrX3Lb"), S("KXXTunePL"), S("Retrans."), S("CurrX3Hi"));
    b.box(S("CurrX3Hi"), S("KXXTunePL"));
    b.box(S("CurrX3Lo"), S("KXXTunePL"));

    // Fourth column: alarms.
    b.group(S("AlmBox"), root, S("Alarm"));
    for (int k = 1; k <= 3; ++k) {
        const QString n = QString::number(k);
        b.label(S("ALM") + n + S("MLb"), S("AlmBox"), S("Alarm ") + n);
        b.list(S("ALM") + n + S("Mode"), S("AlmBox"), lists::AlarmMode);
        b.label(S("UP") + n + S("LLb"), S("AlmBox"), S("Up limit"));
        b.box(S("UpLimit") + n, S("AlmBox"));
        b.label(S("DN") + n + S("LLb"), S("AlmBox"), S("Down limit"));
        b.box(S("DnLimit") + n, S("AlmBox"));
    }
    b.label(S("SAlmLb"), S("AlmBox"), S("System alarm"));
    b.list(S("SALMode"), S("AlmBox"), lists::SALMode);

    b.group(S("AlmXBox"), root, S("Alarm"));
    static const char* optionNames[] = {"SbyPL", "InvPL", "HoldPL", "PeakPL"};
    static const char* optionCaptions[] = {"Stb.", "Inv.", "Hold", "Peak"};
    for (int k = 1; k <= 3; ++k) {
        const QString n = QString::number(k);
        b.label(S("ALMX") + n + S("MLb"), S("AlmXBox"), S("Alarm ") + n);
        b.list(S("ALMX") + n + S("Mode"), S("AlmXBox"), lists::AlarmModeX);
        b.label(S("UPX") + n + S("LLb"), S("AlmXBox"), S("Up limit"));
        b.box(S("UpLimitX") + n, S("AlmXBox"));
        b.label(S("DNX") + n + S("LLb"), S("AlmXBox"), S("Down limit"));
        b.box(S("DnLimitX") + n, S("AlmXBox"));
        b.label(S("DLX") + n + S("LLb"), S("AlmXBox"), S("Delay"));
        b.box(S("DLSetX") + n, S("AlmXBox"));
        for (int bit = 0; bit < 4; ++bit)
            b.panel(S("ALMX") + n + S(optionNames[bit]), S("AlmXBox"), S(optionCaptions[bit]),
                    (k - 1) * 10 + bit);
        b.label(S("PeakHX") + n, S("AlmXBox"), {});
        b.label(S("PeakLX") + n, S("AlmXBox"), {});
    }

    // Right column: PV offset, then the calibration fields, which the KX3
    // extra functions or the KXC security group cover outside factory mode.
    b.group(S("AdjustBox"), root, S("PV tuning"));
    b.label(S("PVTuneLb"), S("AdjustBox"), S("PV offset"));
    b.box(S("PVTune"), S("AdjustBox"));
    b.label(S("PVTuneXLb"), S("AdjustBox"), S("PV offset"));
    b.box(S("PVTuneX"), S("AdjustBox"));
    b.caption(S("PVGainXLb"), S("AdjustBox"), S("PV gain"), S("PVGainX"));
    b.box(S("PVGainX"), S("AdjustBox"));
    b.group(S("CalibPL"), S("AdjustBox"));
    b.label(S("OutType1LB"), S("CalibPL"), S("Output 1 type"));
    b.list(S("OutputType1"), S("CalibPL"), lists::OutputType1);
    b.label(S("OutType2LB"), S("CalibPL"), S("Output 2 type"));
    b.list(S("OutputType2"), S("CalibPL"), lists::OutputType2);
    b.label(S("RTDOfsLb"), S("CalibPL"), S("RTD offset"));
    b.box(S("RTDOfs"), S("CalibPL"));
    b.label(S("RTDGainLb"), S("CalibPL"), S("RTD gain"));
    b.box(S("RTDGain"), S("CalibPL"));
    b.label(S("TCOfsLb"), S("CalibPL"), S("TC offset"));
    b.box(S("TCOfs"), S("CalibPL"));
    b.label(S("TCGainLb"), S("CalibPL"), S("TC gain"));
    b.box(S("TCGain"), S("CalibPL"));
    b.label(S("ColdJLb"), S("CalibPL"), S("Cold junction"));
    b.box(S("ColdJ"), S("CalibPL"));
    b.label(S("mVOfsLb"), S("CalibPL"), S("mV offset"));
    b.box(S("mVOfs"), S("CalibPL"));
    b.label(S("mVGainLb"), S("CalibPL"), S("mV gain"));
    b.box(S("mVGain"), S("CalibPL"));
    b.button(S("ClearBt1"), S("CalibPL"), S("Restore Default Setting"));
    b.button(S("ClearBt2"), S("CalibPL"), S("Clear PV Adjust Value"));

    b.group(S("AddFuncPL"), root, S("KX3 ALT. Function"));
    b.panel(S("Exec8PL"), S("AddFuncPL"), S("Retr. Inv."), 8);
    b.panel(S("Exec11PL"), S("AddFuncPL"), S("Cold Junction"), 311);
    b.panel(S("Out1InvPL"), S("AddFuncPL"), S("Out1 Inv."), 0);
    b.panel(S("Out2InvPL"), S("AddFuncPL"), S("Out2 Inv."), 1);
    b.caption(S("PVFilterLb"), S("AddFuncPL"), S("PV filter"), S("PVFilter"));
    b.box(S("PVFilter"), S("AddFuncPL"));
    b.caption(S("PVFilterRangeLb"), S("AddFuncPL"), S("Filter range"), S("PVFilterRange"));
    b.box(S("PVFilterRange"), S("AddFuncPL"));
    b.caption(S("Out1LimitLb"), S("AddFuncPL"), S("Out1 limits"), S("Out1LimitH"));
    b.box(S("Out1LimitH"), S("AddFuncPL"));
    b.box(S("Out1LimitL"), S("AddFuncPL"));
    b.caption(S("Out2LimitLb"), S("AddFuncPL"), S("Out2 limits"), S("Out2LimitH"));
    b.box(S("Out2LimitH"), S("AddFuncPL"));
    b.box(S("Out2LimitL"), S("AddFuncPL"));
    b.label(S("Evt1MXLb"), S("AddFuncPL"), S("Event 1"));
    b.list(S("Evt1MX"), S("AddFuncPL"), lists::EventMode);
    b.label(S("Evt2MXLb"), S("AddFuncPL"), S("Event 2"));
    b.list(S("Evt2MX"), S("AddFuncPL"), lists::EventMode);
    b.label(S("Evt3MXLb"), S("AddFuncPL"), S("Event 3"));
    b.list(S("Evt3MX"), S("AddFuncPL"), lists::EventMode);
    b.label(S("CT1PL"), S("AddFuncPL"), S("CT1"));
    b.list(S("CT1MX"), S("AddFuncPL"), lists::CTRange);
    b.label(S("CT2PL"), S("AddFuncPL"), S("CT2"));
    b.list(S("CT2MX"), S("AddFuncPL"), lists::CTRange);

    b.group(S("SecurityPL"), root, S("Security "));
    {
        PageControl level;
        level.name = S("SLevel");
        level.kind = K::RadioGroup;
        level.parent = S("SecurityPL");
        level.caption = S("Security Level");
        level.items = lists::SecurityLevel;
        b.put(level);
    }
    for (int k = 1; k <= 3; ++k) {
        const QString n = QString::number(k);
        b.label(S("PassLb") + n, S("SecurityPL"), S("Level ") + n + S(" Key"));
        b.list(S("Pass") + n, S("SecurityPL"), lists::DisableEnable, k - 1);
    }

    // Below: the firmware version, with the password field behind it.
    b.label(S("FWVersion"), root, S("Firmware Version"));
    b.group(S("PassFieldPL"), root);
    b.label(S("PassLb"), S("PassFieldPL"), S("Password"));
    b.box(S("PassEdit"), S("PassFieldPL"), 32);

    // Values of the debug panel that poll replies update; the monitor window
    // shows them outside the page.
    b.label(S("UV"), {}, {});
    b.label(S("ColdShow"), {}, {});
    b.label(S("ColdmVShow"), {}, {});

    // Alternatives that share one place; the later one starts in front.
    page.addStack({S("CtrlBox"), S("CtrlXBox")});
    page.addStack({S("InputA"), S("InputB"), S("InputG")});
    page.addStack({S("ManuBox"), S("OnOffBox"), S("PIDBox")});
    page.addStack({S("AlmXBox"), S("AlmBox")});
    page.addStack({S("IOffset"), S("PDOffset")});
    page.addStack({S("IOffsetLb"), S("PDOffsetLb")});
    page.addStack({S("Out1Sel"), S("HeatCool")});
    page.addStack({S("Out2Sel"), S("ComWrite")});
    page.addStack({S("KXXTunePL"), S("CurrTunePL")});
    page.addStack({S("CalibPL"), S("AddFuncPL"), S("SecurityPL")});
    page.addStack({S("PassFieldPL"), S("FWVersion")});

    // Design-time state: what no reply has decided yet is out of sight.
    page.setVisible(S("ProgDisp"), false);
    page.setVisible(S("KXXTunePL"), false);
    page.setVisible({S("CurrX1Hi"), S("CurrX1Lo"), S("CurrX1Lb"), S("CurrX2Hi"), S("CurrX2Lo"),
                     S("CurrX2Lb")},
                    false);
    for (int k = 1; k <= 3; ++k) {
        const QString n = QString::number(k);
        page.setVisible({S("PeakHX") + n, S("PeakLX") + n}, false);
    }
    page.setVisible({S("OutType1LB"), S("OutputType1"), S("RTDOfsLb"), S("RTDOfs"), S("RTDGainLb"),
                     S("RTDGain"), S("TCOfsLb"), S("TCOfs"), S("TCGainLb"), S("TCGain"), S("ColdJLb"),
                     S("ColdJ"), S("ClearBt1"), S("ClearBt2"), S("OutputType2"), S("OutType2LB"),
                     S("mVOfs"), S("mVOfsLb"), S("mVGain"), S("mVGainLb")},
                    false);
    page.setVisible({S("Evt1MXLb"), S("Evt1MX"), S("Evt2MXLb"), S("Evt2MX"), S("Evt3MXLb"), S("Evt3MX"),
                     S("Exec8PL"), S("CT1PL"), S("CT1MX"), S("CT2PL"), S("CT2MX")},
                    false);
    page.setVisible({S("SecurityPL"), S("AddFuncPL")}, false);
    page.takeChanged();
}

}  // namespace kx
