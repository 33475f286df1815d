/*
 * Turns register words read from a controller into what the parameter page shows. DecodePageReply
 * takes the replies of a page read, kinds 15 and up: it drops short ones, stores the words through
 * the link's page target, writes them to the named controls and commits. The kinds lean on one
 * another, since decimals, alarm modes, control method and PID set number stored by one reply are
 * used by others, and kind 19 settles visibility and enabling and announces the page.
 * DecodePollEffects handles poll replies instead: it switches menus and asks for a new page read
 * when the controller no longer agrees with the stored values.
 */
#include "monitor/page/ParamPageDecoder.h"

#include "monitor/link/FormatScaled.h"
#include "monitor/link/MonitorLink.h"
#include "monitor/page/PageLists.h"
#include "monitor/page/PageSecurity.h"
#include "monitor/page/ParamPage.h"
#include "monitor/link/RegisterMap.h"

#include "codec/Messages.h"

namespace kx {

namespace {

QString S(const char* s) { return QString::fromLatin1(s); }

// Control names are built from a number, so one loop can serve alarms 1 to 3: N("UpLimitX", 2)
// gives UpLimitX2 and N("ALMX", 1, "MLb") gives ALMX1MLb. The result must match the name the page
// knows the control by.
QString N(const char* prefix, int k, const char* suffix = "")
{
    return S(prefix) + QString::number(k) + S(suffix);
}

// Controls of KX3's SV-control modes (kind 22), one group per mode 1..3.
const QStringList& SvControlGroup(int mode)
{
    // The lists are static, so they are built on the first call and the returned reference stays
    // valid afterwards.
    static const QStringList slope = {S("SVSlopeLb"), S("SVSlope"), S("SlopeUnit")};
    static const QStringList program = {S("StartPatternStepXLb"), S("StartPatternX"), S("StartStepX"),
                                        S("WaitTemperTimeLb"),    S("WaitTemper"),    S("WaitTime"),
                                        S("ProgStartSlopeLb"),    S("ProgStartSlope"), S("Exec9PL"),
                                        S("Exec12PL")};
    static const QStringList remote = {S("Exec10PL"),       S("RemoteTuneLb"), S("RemoteOfs"),
                                       S("RemoteGain"),     S("RemoteTypeXLb"), S("RemoteTypeX"),
                                       S("RemoteTopLb"),    S("RemoteBottomLb"), S("RemoteTop"),
                                       S("RemoteBottom")};
    // Any mode other than 1 or 2 yields the remote group, so callers keep to 1..3 and do not ask
    // for mode 0.
    return mode == 1 ? slope : mode == 2 ? program : remote;
}

// These groups are joined with + and switched as a whole by ShowControlMethod. A control added to
// one of them therefore follows the control method without further code.
const QStringList kAutoTuneX = {S("ATXLb"), S("ATX")};
const QStringList kTuneMode = {S("TuneModeXLb"), S("TuneModeX")};
const QStringList kPidSet = {S("PIDitemLb"), S("PIDitemX"), S("PidSVLb"), S("PidSV")};
const QStringList kFuzzy = {S("FuzzyGainLb"), S("FuzzyGain"), S("FuzzyDeadbandLb"), S("FuzzyDeadband")};
const QStringList kAutoTune = {S("ATLb"), S("AT")};

// Names the controls of alarm k that appear and disappear together. With x set it gives the KX3
// set, which also has a delay field and its label; the other families have no such pair here.
QStringList AlarmControls(int k, bool x)
{
    if (x)
        return {N("ALMX", k, "MLb"), N("ALMX", k, "Mode"), N("UPX", k, "LLb"), N("UpLimitX", k),
                N("DNX", k, "LLb"), N("DnLimitX", k), N("DLSetX", k), N("DLX", k, "LLb")};
    return {N("ALM", k, "MLb"), N("ALM", k, "Mode"), N("UP", k, "LLb"), N("UpLimit", k), N("DN", k, "LLb"),
            N("DnLimit", k)};
}

// The order is part of the contract: position in the list equals the bit number in the alarm
// option word, so Sby is bit 0, Inv bit 1, Hold bit 2 and Peak bit 3. Kind 20 indexes the list by
// bit.
QStringList AlarmOptionPanels(int k)
{
    return {N("ALMX", k, "SbyPL"), N("ALMX", k, "InvPL"), N("ALMX", k, "HoldPL"), N("ALMX", k, "PeakPL")};
}

}  // namespace

// The view is taken from the link once, here. Handlers write through m_link.pageTarget() and read
// back through m_v, as ShowControlMethod does with the control method just stored.
ParamPageDecoder::ParamPageDecoder(ParamPage& page, MonitorLink& link, PageSecurity& security)
    : m_page(page), m_link(link), m_v(link.view()), m_security(security)
{
}

// Decimals of the active slot, looked up at each call because kinds 15 and 16 can change them
// during a page read. Without an active slot it falls back to 1.
int ParamPageDecoder::decimals() const
{
    const SlotState* slot = m_v.activeState();
    return slot ? slot->slotDecimals : 1;
}

void ParamPageDecoder::ShowNumber(const QString& name, int value, int decimals)
{
    m_page.setText(name, FormatScaled(value, decimals));
}

// Gives the number of words a complete page reply of this kind must hold, taken from the same
// register map that describes the request. Zero means the reply is not for the page: the family is
// not served, the family has no such request, or the kind is below 15.
int ParamPageDecoder::WordsExpected(int kind, Family model)
{
    if (!IsServed(model))
        return 0;
    const auto req = RegisterMap::RequestForKind(kind, model, 8);
    // Kinds below 15 belong to DecodePollEffects, so they count as zero here even when the
    // register map has a request for them.
    if (!req || kind < 15)
        return 0;
    return req->count;
}

// ---------------------------------------------------------------- layout

void ParamPageDecoder::ApplyFamilyLayout(Family model)
{
    // The input lists are stacked and one is brought forward per family. KXB and KXC share InputB,
    // which is also the list Kind17 fills for both.
    switch (model) {
    case Family::KXA:
        m_page.bringToFront(S("InputA"));
        break;
    case Family::KXB:
    case Family::KXC:
        m_page.bringToFront(S("InputB"));
        break;
    case Family::KX3:
        m_page.bringToFront(S("InputG"));
        break;
    default:
        break;
    }
    if (model == Family::KX3) {
        m_page.bringToFront(S("AlmXBox"));
        m_page.bringToFront(S("CtrlXBox"));
        // Start from the full heat/cool list and let the first configuration
        // word decide: a KX3 whose word keeps only six choices must not offer
        // the two it cannot take, even when the word never changes.
        m_page.setItems(S("HeatCoolX"), lists::HeatCoolX);
        // No configuration word has been seen yet. ApplyOutputConfig rebuilds the heat/cool list
        // only when the word differs from this field, so without the reset an unchanged word would
        // leave the full list in place.
        m_link.pageTarget().page.outputConfigSeen = -1;
    } else {
        m_page.sendToBack(S("AlmXBox"));
        m_page.sendToBack(S("CtrlXBox"));
        // Nothing on the path of the other families hides these KX3 groups again, because
        // ShowControlMethod touches them in its KX3 branch only. They have to go here.
        m_page.setVisible(kPidSet + kFuzzy, false);
        // The KX3 SV-control extras share the input box with every family.
        for (int mode = 1; mode <= 3; ++mode)
            m_page.setVisible(SvControlGroup(mode), false);
    }
    // A KXC reply carries no decimals that Kind15 would use, so the slot starts from one decimal
    // place until the Pointer list says otherwise.
    if (model == Family::KXC)
        m_link.setSlotDecimals(1);
    m_page.commit();
}

// The security object changes the page without committing for this caller, so this wrapper and the
// two after it add the commit. Code inside a decode calls m_security directly and leaves the
// commit to the end of the decode.
void ParamPageDecoder::ShowCalibrationFields(bool on)
{
    m_security.ShowCalibrationFields(on);
    m_page.commit();
}

void ParamPageDecoder::RefreshSecurityGroup()
{
    m_security.RefreshSecurityGroup();
    m_page.commit();
}

void ParamPageDecoder::CheckSecurityLevel(int word)
{
    m_security.CheckSecurityLevel(word);
    m_page.commit();
}

// ---------------------------------------------------------------- page replies

void ParamPageDecoder::DecodePageReply(int kind, const int* words, int count)
{
    const Family model = m_v.activeFamily();
    const SlotState* slot = m_v.activeState();
    if (!slot || !IsServed(model))
        return;
    // A reply shorter than its request asked for never reaches the controls.
    const int needed = WordsExpected(kind, model);
    // A count of 0 covers unserved kinds as well. Past this point the handlers index their words
    // without further checks, so the register map must request at least as many words as the
    // handler for that kind reads.
    if (needed == 0 || count < needed || !words)
        return;
    switch (kind) {
    case 15:
        Kind15(words);
        break;
    case 16:
        Kind16(words);
        break;
    case 17:
        Kind17(words);
        break;
    case 18:
        Kind18(words);
        break;
    case 19:
        Kind19(words);
        break;
    case 25:
        Kind25(words);
        break;
    case 26:
        m_link.pageTarget().page.mvOffset = words[0];
        m_link.pageTarget().page.mvGain = words[1];
        ShowNumber(S("mVOfs"), words[0], 0);
        ShowNumber(S("mVGain"), words[1], 0);
        // Kind 26 holds the second calibration group. The fields are revealed once its values are
        // in place, and only if they are not already shown.
        if (!m_v.calibrationFieldsShown())
            m_security.ShowCalibrationFields(true);
        break;
    default:
        // Kinds without a case above exist for KX3 alone here; for another family such a reply
        // changes nothing.
        if (model == Family::KX3)
            KX3Kind(kind, words);
        break;
    }
    m_page.commit();
}

// Stores modes, unit and decimals that later kinds need. Alarm modes 1 and 2 and the unit are kept
// but not shown here: Kind16 shows them, because a KXA delivers the same values there.
void ParamPageDecoder::Kind15(const int* w)
{
    const Family model = m_v.activeFamily();
    const MonitorLink::PageTarget target = m_link.pageTarget();
    SlotState& slot = *target.slot;
    PageValues& p = target.page;
    // On a KXA this reply matters for the lock setting alone; its alarm modes and unit come with
    // kind 16, its run state with kind 17.
    if (model == Family::KXA) {
        p.lockIndex = RegisterMap::LockIndex(Family::KXA, w[0]);
    } else {
        p.alarmMode[0] = w[0];
        p.alarmMode[1] = w[1];
        slot.runStop = w[3];
        slot.comWriteEnabled = w[6];
        p.unit = w[4];
        if (model == Family::KXB) {
            p.alarmMode[2] = w[2];
            m_page.setIndex(S("ALM3Mode"), w[2]);
            p.decimalPoint = w[5];
            m_page.setIndex(S("Pointer"), w[5]);
            slot.slotDecimals = w[5];
        } else if (model == Family::KXC) {
            // A KXC's decimals are a setting of this program (the Pointer list).
            const int pointer = m_page.index(S("Pointer"));
            // An index of -1 means nothing is selected, as after UpdatePageEnabling has blanked
            // the list; the slot then keeps its previous decimals.
            if (pointer >= 0)
                slot.slotDecimals = pointer;
        } else {
            p.alarmMode[2] = w[2];
            m_page.setIndex(S("ALMX3Mode"), w[2]);
            p.decimalPoint = w[5];
            m_page.setIndex(S("Pointer"), w[5]);
            slot.slotDecimals = w[5];
            // Three decimals need one more character than the other settings: a text such as
            // 12.345 takes six, while decimals 0 to 2 get five.
            const int length = w[5] == 3 ? 6 : 5;
            for (const char* name : {"SV", "PidSV", "RangeHi", "RangeLo", "RemoteTop", "RemoteBottom"})
                m_page.setMaxLength(S(name), length);
        }
        // 255 is a separate decimals code passed on to FormatScaled, used for whole numbers while
        // the unit index is 0 or 1. For example, decimals 0 with unit 1 becomes 255, but decimals
        // 0 with unit 2 stays 0. The unit must be stored before this test.
        if (slot.slotDecimals == 0 && p.unit < 2)
            slot.slotDecimals = 255;
    }
    m_page.setIndex(model == Family::KX3 ? S("ATX") : S("AT"), slot.autoTune);
    m_page.setText(S("FWVersion"), FirmwareVersionText(slot.firmwareVersion));
}

// Takes the offsets, hysteresis and, for a KXA, the input type and alarm modes. Some values are
// only stored, since the families deliver them in different kinds: hysteresis 1 and the tune-out
// limits are shown by Kind18, which has them for all families by then.
void ParamPageDecoder::Kind16(const int* w)
{
    const Family model = m_v.activeFamily();
    const MonitorLink::PageTarget target = m_link.pageTarget();
    SlotState& slot = *target.slot;
    PageValues& p = target.page;
    if (model == Family::KXA) {
        p.inputType = w[0];
        m_page.setIndex(S("InputA"), w[0]);
        // A KXA sends no decimals; they follow from its input type. Kinds 18 and 19 format their
        // limits with this value, so it must be set before they are decoded.
        slot.slotDecimals = RegisterMap::KXADecimalsForInput(w[0]);
        p.controlMethod = w[1];
        p.controlPeriod1 = w[2];
        // The KXA sends this offset ten times coarser than the others. Scaling it to tenths lets
        // one line below show it for all families: a word of 25 is stored as 250.
        p.pdOffset = w[3] * 10;
        p.pvOffset = w[4];
        p.alarmMode[0] = w[5];
        p.alarmMode[1] = w[6];
        p.unit = w[7];
    } else {
        p.pdOffset = w[0];
        p.pCoefficient = w[1];
        ShowNumber(S("Coeff"), w[1], 2);
        p.deadBand = w[2];
        ShowNumber(S("DeadBand1"), w[2], 1);
        ShowNumber(S("DeadBand2"), w[2], 1);
        p.hysteresis1 = w[3];
        p.hysteresis2 = w[4];
        ShowNumber(S("Hyst2"), w[4], decimals());
        if (model == Family::KX3) {
            slot.output1 = w[5];
            slot.output2 = w[6];
            p.executionWord = w[7];
            // Bits 8 to 12 of the execution word carry the same numbers as the panels Exec8PL to
            // Exec12PL. Bit 9 is also the index of the slope unit. A word of 0x0600 switches on
            // Exec9PL and Exec10PL and selects index 1.
            for (int bit = 8; bit <= 12; ++bit)
                m_page.setOn(N("Exec", bit, "PL"), (w[7] >> bit) & 1);
            m_page.setIndex(S("SlopeUnit"), (w[7] >> 9) & 1);
        } else {
            p.tuneOutHigh = w[5];
            p.tuneOutLow = w[6];
        }
    }
    ShowNumber(S("PDOffset"), p.pdOffset, 1);
    // Alarm modes 1 and 2 come from this reply on a KXA but from kind 15 on the others, so for
    // those kind 15 has to be decoded first.
    if (model == Family::KX3) {
        m_page.setIndex(S("ALMX1Mode"), p.alarmMode[0]);
        m_page.setIndex(S("ALMX2Mode"), p.alarmMode[1]);
        ShowNumber(S("OUTQ1"), slot.output1, 1);
        ShowNumber(S("OUTQ2"), slot.output2, 1);
    } else {
        m_page.setIndex(S("ALM1Mode"), p.alarmMode[0]);
        m_page.setIndex(S("ALM2Mode"), p.alarmMode[1]);
    }
    m_page.setIndex(S("Unit"), p.unit);
}

// Fits the KX3 heat/cool list and the output limit fields to the configuration word. The list is
// rebuilt on a change of word only; the visibility of the limit fields is set on each call.
// UpdatePageVisibility later uses other bits of the stored word.
void ParamPageDecoder::ApplyOutputConfig(int word)
{
    PageValues& p = m_link.pageTarget().page;
    p.outputConfig = word;
    if (word != p.outputConfigSeen) {
        p.outputConfigSeen = word;
        QStringList items = m_page.control(S("HeatCoolX")).items;
        // Bit 3 set means six choices, clear means eight. The size tests on both sides make the
        // step repeatable: going from one word with the bit clear to another adds nothing to a
        // list that already holds eight.
        if (word & 0x8) {
            // Only the items that are there, so a repeated change cannot fail.
            while (items.size() > 6)
                items.removeLast();
        } else if (items.size() == 6) {
            items << lists::HeatCoolXHeat << lists::HeatCoolXCool;
        }
        // The selection is read before the list is replaced and put back after it. Kind17 then
        // sets the index again from the slot's heat/cool value.
        const int index = m_page.index(S("HeatCoolX"));
        m_page.setItems(S("HeatCoolX"), items);
        m_page.setIndex(S("HeatCoolX"), index);
    }
    m_page.setVisible({S("CurrX1Hi"), S("CurrX1Lo"), S("CurrX1Lb")}, !(word & 0x1));
    // 0x402 is bit 1 or bit 10, and either one hides the fields of output 2. Bit 10 is also the
    // bit that shows alarm 3. A word of 0x0401 hides the limit fields of both outputs.
    m_page.setVisible({S("CurrX2Hi"), S("CurrX2Lo"), S("CurrX2Lb")}, !(word & 0x402));
}

// Takes the input type, control method, heat/cool choice, periods and lock, then shows the
// controls whose values may have come from this reply or from kinds 15 and 16. The stores come
// first because the common part at the end reads the stored fields, not the words.
void ParamPageDecoder::Kind17(const int* w)
{
    const Family model = m_v.activeFamily();
    const MonitorLink::PageTarget target = m_link.pageTarget();
    SlotState& slot = *target.slot;
    PageValues& p = target.page;
    if (model == Family::KXA) {
        slot.heatCool = w[0];
        slot.runStop = w[1];
        slot.comWriteEnabled = w[2];
        // The KXA reports its output in whole units; times ten gives it the tenths used for the
        // other families.
        slot.output1 = w[6] * 10;
    } else {
        p.inputType = w[0];
        p.controlMethod = w[1];
        if (model == Family::KXB || model == Family::KX3) {
            slot.heatCool = w[2];
            p.lockIndex = RegisterMap::LockIndex(model, w[6]);
        }
        if (model == Family::KXB) {
            p.systemAlarm = w[7];
            m_page.setIndex(S("SALMode"), w[7]);
        } else if (model == Family::KX3) {
            ApplyOutputConfig(w[7]);
        } else {
            slot.kxcOut1Select = w[2];
            slot.kxcOut2Select = w[7];
            // Packs two separate KXC output choices into one heat/cool value: bit 0 from output 1,
            // bit 1 from output 2. Choices 0 and 1 are control outputs; a higher one adds nothing.
            // Output 1 at 1 and output 2 at 0 give 1; output 1 at 2 and output 2 at 1 give 2.
            slot.heatCool = (w[2] < 2 ? w[2] : 0) | (w[7] < 2 ? 2 * w[7] : 0);
            // A KXC derives its lock setting from the access level held in the slot, not from a
            // word of this reply.
            p.lockIndex = RegisterMap::LockIndex(Family::KXC, slot.kxcLevel);
            m_page.setIndex(S("Out1Sel"), w[2]);
            m_page.setIndex(S("Out2Sel"), w[7]);
        }
        p.controlPeriod1 = w[3];
        p.controlPeriod2 = w[4];
        p.pvOffset = w[5];
        if (model == Family::KX3) {
            m_page.setIndex(S("InputG"), p.inputType);
            ShowNumber(S("HCPeriod2"), p.controlPeriod2, 1);
        } else {
            m_page.setIndex(S("InputB"), p.inputType);
            ShowNumber(S("HCPeriod2"), p.controlPeriod2, 0);
        }
        // The same period appears in two boxes. Copying the finished text keeps them identical
        // although the number of decimals differs by family, so the copy must follow the
        // ShowNumber calls.
        m_page.setText(S("HCPeriodPID2"), m_page.control(S("HCPeriod2")).text);
    }
    // Runs after both branches because it reads the stored control method, which a KXA received
    // with kind 16 and the others have just stored above.
    ShowControlMethod();

    // Run state 4 has no entry of its own and is shown as index 0. The slot keeps the 4, so
    // comparisons with later poll replies still use the real value.
    const int runStop = slot.runStop == 4 ? 0 : slot.runStop;
    if (model == Family::KX3) {
        ShowNumber(S("PVTuneX"), p.pvOffset, 1);
        m_page.setIndex(S("HeatCoolX"), slot.heatCool);
        ShowNumber(S("HCPeriod1"), p.controlPeriod1, 1);
        m_page.setIndex(S("LockStatusX"), p.lockIndex);
        m_page.setIndex(S("RunStopX"), runStop);
        m_page.setIndex(S("ComWriteX"), slot.comWriteEnabled);
    } else {
        ShowNumber(S("PVTune"), p.pvOffset, 1);
        m_page.setIndex(S("HeatCool"), slot.heatCool);
        ShowNumber(S("HCPeriod1"), p.controlPeriod1, 0);
        m_page.setIndex(S("LockStatus"), p.lockIndex);
        m_page.setIndex(S("RunStop"), runStop);
        m_page.setIndex(S("ComWrite"), slot.comWriteEnabled);
    }
    m_page.setText(S("HCPeriodPID1"), m_page.control(S("HCPeriod1")).text);
}

// Puts the box for the stored control method in front: 0 and 3 use the PID box, 1 the on/off box,
// 2 the manual box. The boxes overlap, so the order decides what the user sees, while single
// controls outside them are shown or hidden by group. An unknown method changes the selected index
// but no box.
void ParamPageDecoder::ShowControlMethod()
{
    const int m = m_v.page().controlMethod;
    if (m_v.activeFamily() == Family::KX3) {
        m_page.setIndex(S("CtrlPVSetX"), m);
        switch (m) {
        case 0:
            m_page.bringToFront(S("PIDBox"));
            m_page.setVisible(kAutoTuneX + kTuneMode + kPidSet, true);
            m_page.setVisible(kFuzzy, false);
            break;
        case 1:
            m_page.bringToFront(S("OnOffBox"));
            m_page.setVisible(kAutoTuneX + kTuneMode + kPidSet + kFuzzy, false);
            break;
        case 2:
            m_page.bringToFront(S("ManuBox"));
            // The tune panel must come forward after the manual box, or the box would cover it.
            // The other families have no use for the panel and send it back instead.
            m_page.bringToFront(S("KXXTunePL"));
            m_page.setVisible(S("KXXTunePL"), true);
            m_page.setVisible(kAutoTuneX + kTuneMode + kPidSet + kFuzzy, false);
            break;
        case 3:
            m_page.bringToFront(S("PIDBox"));
            // Method 3 is PID with the fuzzy fields added, and the tuning mode choice is taken
            // away; method 0 is the reverse for those two groups.
            m_page.setVisible(kAutoTuneX + kPidSet + kFuzzy, true);
            m_page.setVisible(kTuneMode, false);
            break;
        default:
            break;
        }
        return;
    }
    m_page.setIndex(S("CtrlSet"), m);
    switch (m) {
    case 0:
        m_page.bringToFront(S("PIDBox"));
        m_page.setVisible(kAutoTune, true);
        break;
    case 1:
        m_page.bringToFront(S("OnOffBox"));
        m_page.setVisible(kAutoTune, false);
        break;
    case 2:
        m_page.bringToFront(S("ManuBox"));
        m_page.sendToBack(S("KXXTunePL"));
        m_page.setVisible(S("KXXTunePL"), false);
        m_page.setVisible(kAutoTune, false);
        break;
    case 3:
        // For these families method 3 only raises the PID box; the auto-tune controls keep the
        // visibility they had.
        m_page.bringToFront(S("PIDBox"));
        break;
    default:
        break;
    }
}

// Takes the PID values and, except on a KXA, the limits of alarms 2 and 3. The alarm 2 limits are
// only stored: Kind19 shows them for all families, since a KXA delivers them there.
void ParamPageDecoder::Kind18(const int* w)
{
    const Family model = m_v.activeFamily();
    PageValues& p = m_link.pageTarget().page;
    if (model == Family::KXA) {
        p.pb = w[0];
        p.ti = w[1];
        p.td = w[2];
        p.hysteresis1 = w[3];
        p.tuneOutHigh = w[4];
        p.tuneOutLow = w[5];
        // Scaled to tenths as in Kind16, so that one ShowNumber call serves all families.
        p.iOffset = w[6] * 10;
    } else {
        p.alarmHigh[1] = w[0];
        p.alarmLow[1] = w[1];
        p.alarmHigh[2] = w[2];
        p.alarmLow[2] = w[3];
        p.pb = w[4];
        p.ti = w[5];
        p.td = w[6];
        p.iOffset = w[7];
        const bool x = model == Family::KX3;
        ShowNumber(x ? S("UpLimitX3") : S("UpLimit3"), w[2], decimals());
        ShowNumber(x ? S("DnLimitX3") : S("DnLimit3"), w[3], decimals());
    }
    ShowNumber(S("Pb"), p.pb, 1);
    ShowNumber(S("Ti"), p.ti, 0);
    ShowNumber(S("Td"), p.td, 0);
    ShowNumber(S("IOffset"), p.iOffset, 1);
    // The integral offset and the PD offset share one place on the page. With an integral time the
    // first applies; a time of 0 turns the control into PD and brings the PD offset forward.
    if (p.ti != 0) {
        m_page.bringToFront(S("IOffsetLb"));
        m_page.bringToFront(S("IOffset"));
    } else {
        m_page.bringToFront(S("PDOffsetLb"));
        m_page.bringToFront(S("PDOffset"));
    }
    // Hysteresis 1 and the tune-out limits arrive in this reply on a KXA but in kind 16 on KXB and
    // KXC, so they are shown from the stored values.
    ShowNumber(S("Hyst1"), p.hysteresis1, decimals());
    ShowNumber(S("CurrHi"), p.tuneOutHigh, 0);
    ShowNumber(S("CurrLo"), p.tuneOutLow, 0);
}

// Takes the set value, range and alarm limits, and then completes the page: visibility, enabling
// and the announcement to the link. It depends on the earlier kinds for decimals, control method,
// output selections and output values.
void ParamPageDecoder::Kind19(const int* w)
{
    const Family model = m_v.activeFamily();
    const MonitorLink::PageTarget target = m_link.pageTarget();
    SlotState& slot = *target.slot;
    PageValues& p = target.page;
    slot.sv = w[0];
    if (model == Family::KXA) {
        p.alarmHigh[0] = w[1];
        p.alarmLow[0] = w[2];
        p.alarmHigh[1] = w[3];
        p.alarmLow[1] = w[4];
        p.rangeHigh = w[5];
        p.rangeLow = w[6];
    } else {
        p.rangeHigh = w[3];
        p.rangeLow = w[4];
        p.alarmHigh[0] = w[5];
        p.alarmLow[0] = w[6];
    }
    const int d = decimals();
    const bool x = model == Family::KX3;
    ShowNumber(S("RangeHi"), p.rangeHigh, d);
    ShowNumber(S("RangeLo"), p.rangeLow, d);
    for (int k = 1; k <= 2; ++k) {
        // Control names count alarms from 1 while the value arrays start at 0, hence k - 1.
        ShowNumber(x ? N("UpLimitX", k) : N("UpLimit", k), p.alarmHigh[size_t(k - 1)], d);
        ShowNumber(x ? N("DnLimitX", k) : N("DnLimit", k), p.alarmLow[size_t(k - 1)], d);
    }
    ShowNumber(S("SV"), slot.sv, d);
    // The output value is written to the page in manual control, method 2, only. A KX3 is left out
    // because Kind16 has already shown both of its outputs.
    if (p.controlMethod == 2) {
        if (model == Family::KXA) {
            ShowNumber(S("OUTQ1"), slot.output1, 255);
        } else if (model != Family::KX3) {
            ShowNumber(S("OUTQ1"), slot.output1, 1);
            ShowNumber(S("OUTQ2"), slot.output2, 1);
        }
    }
    // Both run after the numbers are written. UpdatePageEnabling overwrites many of them with the
    // not-available text on a KXC with a low access level, and a later ShowNumber would bring the
    // figures back.
    UpdatePageVisibility();
    UpdatePageEnabling();
    // The view is asked to show the page only when it is not shown yet, and it may refuse; the
    // link is told just when the page really appears. With no view attached the page counts as
    // shown.
    if (!m_v.pageShown() && (!m_view || m_view->showParameterPage()))
        m_link.parameterPageShown();
}

// Takes output types and the first calibration group. The KXA has its own word order, with the
// thermocouple gain before the offset and the cold junction at word 3, so it is handled completely
// in its own branch.
void ParamPageDecoder::Kind25(const int* w)
{
    const Family model = m_v.activeFamily();
    PageValues& p = m_link.pageTarget().page;
    if (model == Family::KXA) {
        p.outputType1 = w[0];
        p.rtdOffset = w[1];
        p.rtdGain = w[2];
        p.coldJunctionOffset = w[3];
        p.tcGain = w[6];
        p.tcOffset = w[7];
        m_page.setIndex(S("OutputType1"), w[0]);
        ShowNumber(S("RTDOfs"), w[1], 1);
        ShowNumber(S("RTDGain"), w[2], 0);
        ShowNumber(S("ColdJ"), w[3], 1);
        ShowNumber(S("TCGain"), w[6], 0);
        ShowNumber(S("TCOfs"), w[7], 0);
        // KXA has no second calibration group: the page read ends here.
        m_link.endPageReadAfterCalibration();
        if (!m_v.calibrationFieldsShown())
            m_security.ShowCalibrationFields(true);
        return;
    }
    if (model == Family::KX3)
        m_page.setVisible(AlarmControls(2, true), w[0] != 2);
    p.outputType1 = w[0];
    p.outputType2 = w[1];
    p.rtdOffset = w[2];
    p.rtdGain = w[3];
    p.tcOffset = w[4];
    p.tcGain = w[5];
    p.coldJunctionOffset = w[6];
    m_page.setIndex(S("OutputType1"), w[0]);
    m_page.setIndex(S("OutputType2"), w[1]);
    ShowNumber(S("RTDOfs"), w[2], 1);
    ShowNumber(S("RTDGain"), w[3], 0);
    ShowNumber(S("TCOfs"), w[4], 0);
    ShowNumber(S("TCGain"), w[5], 0);
    ShowNumber(S("ColdJ"), w[6], 1);
}

// Handles the kinds that exist for KX3 alone. Kind 20 needs the alarm modes from kind 15 and the
// alarm 3 state from kind 19, and kind 32 needs the PID set number from kind 24.
void ParamPageDecoder::KX3Kind(int kind, const int* w)
{
    const MonitorLink::PageTarget target = m_link.pageTarget();
    SlotState& slot = *target.slot;
    PageValues& p = target.page;
    const int d = decimals();
    switch (kind) {
    case 20: {
        for (int k = 1; k <= 3; ++k) {
            // Words 0 to 2 hold the options and words 3 to 5 the delays, so alarm k uses words k -
            // 1 and k + 2. Only the low byte is option data. A value of 0x0A sets bits 1 and 3,
            // which lights the Inv and Peak panels.
            const int option = w[k - 1] & 0xFF;
            p.alarmOption[size_t(k - 1)] = option;
            p.alarmDelay[size_t(k - 1)] = w[k + 2];
            const QStringList panels = AlarmOptionPanels(k);
            for (int bit = 0; bit < 4; ++bit)
                m_page.setOn(panels[bit], (option >> bit) & 1);
            ShowNumber(N("DLSetX", k), w[k + 2], 0);
        }
        // An alarm whose mode is 0 is off, so its option panels are hidden. The peak fields follow
        // bit 3 of the option instead.
        m_page.setVisible(AlarmOptionPanels(1), p.alarmMode[0] != 0);
        m_page.setVisible(AlarmOptionPanels(2), p.alarmMode[1] != 0);
        m_page.setVisible({S("PeakHX1"), S("PeakLX1")}, (p.alarmOption[0] >> 3) & 1);
        m_page.setVisible({S("PeakHX2"), S("PeakLX2")}, (p.alarmOption[1] >> 3) & 1);
        // Alarm 3 exists on a KX3 only if the output configuration says so. Without it the panels
        // and peak fields are hidden whatever the option word holds.
        if (m_alarm3Shown) {
            m_page.setVisible({S("PeakHX3"), S("PeakLX3")}, (p.alarmOption[2] >> 3) & 1);
            m_page.setVisible(AlarmOptionPanels(3), p.alarmMode[2] != 0);
        } else {
            m_page.setVisible(AlarmOptionPanels(3) + QStringList{S("PeakHX3"), S("PeakLX3")}, false);
        }
        break;
    }
    case 21:
        for (int i = 0; i < 3; ++i) {
            // The words come as high/low pairs, one per output: output 2 (i = 1) uses words 2 and
            // 3.
            p.outputHigh[size_t(i)] = w[2 * i];
            p.outputLow[size_t(i)] = w[2 * i + 1];
            ShowNumber(N("CurrX", i + 1, "Hi"), w[2 * i], 0);
            ShowNumber(N("CurrX", i + 1, "Lo"), w[2 * i + 1], 0);
        }
        break;
    case 22:
        p.svControl = w[0];
        m_page.setIndex(S("CtrlSVSetX"), w[0]);
        p.remoteOffset = w[1];
        p.remoteGain = w[2];
        ShowNumber(S("RemoteOfs"), w[1], 0);
        ShowNumber(S("RemoteGain"), w[2], 0);
        p.fuzzyGain = w[7];
        ShowNumber(S("FuzzyGain"), w[7], 0);
        // At most one group is visible. Mode 0 matches none of the three, so a plain set value
        // hides them all.
        for (int mode = 1; mode <= 3; ++mode)
            m_page.setVisible(SvControlGroup(mode), w[0] == mode);
        break;
    case 23:
        p.pvGain = w[0];
        ShowNumber(S("PVGainX"), w[0], 3);
        p.pvFilterRange = w[1];
        ShowNumber(S("PVFilterRange"), w[1], 2);
        p.pvFilter = w[2];
        ShowNumber(S("PVFilter"), w[2], 0);
        p.outputInversion = w[3];
        m_page.setOn(S("Out1InvPL"), w[3] & 1);
        m_page.setOn(S("Out2InvPL"), (w[3] >> 1) & 1);
        p.svSlope = w[4];
        ShowNumber(S("SVSlope"), w[4], d);
        p.remoteType = w[5];
        m_page.setIndex(S("RemoteTypeX"), w[5]);
        p.tuningMode = w[6];
        m_page.setIndex(S("TuneModeX"), w[6]);
        // The same label serves both tuning modes, so its text has to change with the mode word.
        m_page.setCaption(S("ATXLb"), w[6] != 0 ? S("Self tuning") : S("Auto tuning"));
        break;
    case 24:
        // Kind 32 files its set value under this number, so this reply has to be decoded before
        // it.
        p.pidSet = w[0];
        m_page.setIndex(S("PIDitemX"), w[0]);
        break;
    case 27:
        p.fuzzyDeadband = w[0];
        ShowNumber(S("FuzzyDeadband"), w[0], d);
        // The words are reduced to 0 or 1 so that they can serve directly as an index in a two-way
        // choice; any nonzero word selects index 1.
        p.ct1Range = w[4] != 0;
        p.ct2Range = w[5] != 0;
        m_page.setIndex(S("CT1MX"), p.ct1Range);
        m_page.setIndex(S("CT2MX"), p.ct2Range);
        p.remoteHigh = w[6];
        p.remoteLow = w[7];
        ShowNumber(S("RemoteTop"), w[6], d);
        ShowNumber(S("RemoteBottom"), w[7], d);
        break;
    case 28:
        p.startStep = w[0];
        p.startPattern = w[7];
        m_page.setIndex(S("StartStepX"), w[0]);
        m_page.setIndex(S("StartPatternX"), w[7]);
        break;
    case 29: {
        // Each bit tells whether an option is fitted and so whether its controls appear. A word of
        // 0x24 has bits 2 and 5 set and shows the first and second event controls.
        const int o = w[0];
        slot.optionWord = o;
        m_page.setVisible({S("Evt1MXLb"), S("Evt1MX")}, (o >> 2) & 1);
        m_page.setVisible({S("Evt2MXLb"), S("Evt2MX")}, (o >> 5) & 1);
        m_page.setVisible({S("Evt3MXLb"), S("Evt3MX")}, (o >> 8) & 1);
        m_page.setVisible(S("Exec8PL"), (o >> 4) & 1);
        m_page.setVisible({S("CT1PL"), S("CT1MX")}, o & 1);
        // The second current transformer needs its option bit and a heat/cool value below 4. The
        // value comes from kind 17, which must be decoded first.
        m_page.setVisible({S("CT2PL"), S("CT2MX")}, ((o >> 3) & 1) && slot.heatCool < 4);
        if (m_view)
            m_view->slotValuesUpdated(m_v.activeSlot(), 29);
        break;
    }
    case 30:
        slot.event1Mode = w[0];
        slot.event2Mode = w[1];
        slot.event3Mode = w[2];
        for (int k = 1; k <= 3; ++k)
            m_page.setIndex(N("Evt", k, "MX"), w[k - 1]);
        break;
    case 31:
        slot.out1LimitHigh = w[0];
        slot.out1LimitLow = w[1];
        slot.out2LimitHigh = w[2];
        slot.out2LimitLow = w[3];
        ShowNumber(S("Out1LimitH"), w[0], 1);
        ShowNumber(S("Out1LimitL"), w[1], 1);
        ShowNumber(S("Out2LimitH"), w[2], 1);
        ShowNumber(S("Out2LimitL"), w[3], 1);
        p.waitSv = w[4];
        p.waitTime = w[5];
        p.programStartSlope = w[6];
        ShowNumber(S("WaitTemper"), w[4], d);
        ShowNumber(S("WaitTime"), w[5], 0);
        ShowNumber(S("ProgStartSlope"), w[6], d);
        break;
    case 32: {
        const int set = p.pidSet;
        // Set numbers outside the array are shown but not stored, which keeps an unexpected kind
        // 24 word from writing past its end.
        if (set >= 0 && set < int(slot.pidSv.size()))
            slot.pidSv[size_t(set)] = w[0];
        // Set 6 is the automatic choice and gets its own caption; set 3, for example, reads PID
        // SV3.
        m_page.setCaption(S("PidSVLb"), set == 6 ? S("PID SV(auto)") : S("PID SV") + QString::number(set));
        ShowNumber(S("PidSV"), w[0], d);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- visibility

void ParamPageDecoder::UpdatePageVisibility()
{
    const Family model = m_v.activeFamily();
    const SlotState* slot = m_v.activeState();
    if (!slot || !IsServed(model))
        return;
    const PageValues& p = m_v.page();
    const bool x = model == Family::KX3;
    const int out1 = slot->kxcOut1Select;
    const int out2 = slot->kxcOut2Select;
    const int hc = slot->heatCool;
    const int cfg = p.outputConfig;

    // 1, 2: alarms.
    const bool alarm1 = model != Family::KXC || out1 == 2;
    const bool alarm2 = model != Family::KXC || out2 == 2;
    m_page.setVisible(AlarmControls(1, x), alarm1);
    m_page.setVisible(AlarmControls(2, x), alarm2);
    bool alarm3 = false;
    if (model == Family::KXB)
        alarm3 = hc < 2;
    else if (model == Family::KX3)
        alarm3 = (cfg >> 10) & 1;
    m_page.setVisible(AlarmControls(3, x), alarm3);
    if (x)
        m_alarm3Shown = alarm3;

    // 3: family-only controls and the menus that go with the page.
    m_page.setVisible({S("SAlmLb"), S("SALMode")}, model == Family::KXB);
    m_page.setVisible({S("PointerLb"), S("Pointer")}, model != Family::KXA);
    if (m_view) {
        // Any of the two low level bits locks these menus: level 2 gives 2 & 3 = 2 and is
        // restricted, levels 4 and 8 give 0 and are not. This agrees with the level test for poll
        // kind 1.
        const bool restrictedKeys = model == Family::KXC && (slot->kxcLevel & 3);
        m_view->setMenuEnabled(MonitorMenu::RampSoak, model != Family::KXA && !restrictedKeys);
        if (model == Family::KXC)
            m_view->setMenuEnabled(MonitorMenu::Upload, !restrictedKeys);
    }

    // 4, 5: output items.
    bool output1 = true, output2 = false;
    switch (model) {
    case Family::KXA:
        output2 = false;
        break;
    case Family::KXB:
        output2 = hc > 1;
        break;
    case Family::KXC:
        output1 = out1 < 2;
        output2 = out2 < 2;
        break;
    default:
        // Bits 8 and 9 of the KX3 configuration word stand for control outputs 1 and 2; bit 10 is
        // alarm 3, and bit 4 below the dead band.
        output1 = (cfg >> 8) & 1;
        output2 = (cfg >> 9) & 1;
        break;
    }
    m_page.setVisible({S("CPeriod1Lb"), S("HCPeriod1"), S("HCPeriodPID1"), S("PERIOD1Lb"), S("OUTQ1"),
                       S("OUTQ1Lb"), S("Hyst1"), S("Hyst1Lb")},
                      output1);
    m_page.setVisible({S("CPeriod2Lb"), S("HCPeriod2"), S("HCPeriodPID2"), S("PERIOD2Lb"), S("OUTQ2"),
                       S("OUTQ2Lb"), S("Hyst2"), S("Hyst2Lb")},
                      output2);

    // 6: dead band and coefficient.
    bool dead = false;
    if (model == Family::KXB)
        dead = hc > 1;
    else if (model == Family::KX3)
        dead = (cfg >> 4) & 1;
    else if (model == Family::KXC)
        dead = out1 < 2 && out2 < 2 && out1 != out2;
    m_page.setVisible({S("DeadBand1"), S("DeadLb1"), S("DeadBand2"), S("DeadLb2"), S("Coeff"), S("CoeffLb")},
                      dead);

    // 7: the right column and the captions that change with the family.
    const bool factory = m_security.factoryCodeEntered();
    const QStringList tuneX = {S("PVTuneXLb"), S("PVTuneX"), S("PVGainX")};
    const QStringList tune = {S("PVTuneLb"), S("PVTune")};
    if (model == Family::KXC) {
        m_page.setVisible(S("SecurityPL"), !factory);
        m_page.setVisible(tune, true);
        m_page.setVisible(tuneX + QStringList{S("AddFuncPL")}, false);
        // On a KXC the two labels are borrowed for the output selections, and the lists they
        // normally belong to are hidden. The other branches must set the captions back, or the
        // borrowed texts would remain after a change of family.
        m_page.setCaption(S("HeatCoolLb"), msg::TxtOut1);
        m_page.setCaption(S("ComWLb"), msg::TxtOut2);
        m_page.setVisible({S("ComWrite"), S("HeatCool")}, false);
        // Called on the security object directly, since the commit at the end of this method
        // covers its changes.
        m_security.RefreshSecurityGroup();
    } else if (model == Family::KX3) {
        m_page.setVisible(S("AddFuncPL"), !factory);
        m_page.setVisible(tune + QStringList{S("SecurityPL")}, false);
        m_page.setVisible(tuneX, true);
        m_page.setCaption(S("HeatCoolXLb"), msg::TxtHeatCool);
        m_page.setCaption(S("ComWXLb"), msg::TxtComWrite);
        m_page.setVisible({S("ComWriteX"), S("HeatCoolX")}, true);
    } else {
        m_page.setVisible(tune, true);
        m_page.setVisible(tuneX + QStringList{S("SecurityPL"), S("AddFuncPL")}, false);
        m_page.setCaption(S("HeatCoolLb"), msg::TxtHeatCool);
        m_page.setCaption(S("ComWLb"), msg::TxtComWrite);
        m_page.setVisible({S("ComWrite"), S("HeatCool")}, true);
    }
    m_page.commit();
}

// Decides what the user may change. A KXC goes by its access level, where 8 allows everything; the
// other families go by the communication-write setting. It also blanks the values of a KXC below
// level 4, so it has to run after they have been written.
void ParamPageDecoder::UpdatePageEnabling()
{
    const Family model = m_v.activeFamily();
    const SlotState* slot = m_v.activeState();
    if (!slot || !IsServed(model))
        return;
    bool editable = false;
    if (model == Family::KXC) {
        m_page.setEnabled(S("CtrlBox"), true);
        editable = slot->kxcLevel == 8;
        // Below level 4 the values are not available and are replaced by a text, and the lists
        // lose their selection. Level 2 still allows the set value and shows lock index 2; the
        // other low levels show 1.
        if (slot->kxcLevel < 4) {
            m_page.setEnabled(S("AT"), false);
            const bool svLevel = slot->kxcLevel == 2;
            m_page.setEnabled(S("SV"), svLevel);
            m_page.setIndex(S("LockStatus"), svLevel ? 2 : 1);
            for (const char* name :
                 {"PVTune", "ALM1Mode", "ALM2Mode", "ALM3Mode", "UpLimit1", "DnLimit1", "UpLimit2", "DnLimit2",
                  "UpLimit3", "DnLimit3", "SALMode", "OUTQ1", "OUTQ2", "CurrHi", "CurrLo", "Hyst1", "Hyst2",
                  "HCPeriod1", "HCPeriod2", "DeadBand2", "Pb", "Ti", "Td", "HCPeriodPID1", "IOffset",
                  "HCPeriodPID2", "Coeff", "DeadBand1"})
                m_page.setText(S(name), msg::TxtNA);
            m_page.setText(S("RangeHi"), {});
            m_page.setText(S("RangeLo"), {});
            for (const char* name : {"InputA", "InputB", "InputG", "Unit", "Pointer", "CtrlSet", "CtrlPVSetX",
                                     "RunStop", "RunStopX", "HeatCool", "HeatCoolX", "Out1Sel", "Out2Sel", "AT",
                                     "ATX"})
                m_page.setIndex(S(name), -1);
        } else {
            // At level 4 and above auto-tune and set value are usable even if the boxes stay
            // locked: level 4 gets these two, level 8 the boxes as well.
            m_page.setEnabled({S("AT"), S("SV")}, true);
            m_page.setIndex(S("Pointer"), slot->slotDecimals);
        }
    } else {
        editable = slot->comWriteEnabled == 1;
        if (model == Family::KX3) {
            m_page.setEnabled({S("ATX"), S("AlmXBox"), S("AddFuncPL"), S("CtrlPVSetX"), S("RunStopX"),
                               S("HeatCoolX"), S("LockStatusX"), S("CtrlSVSetX"), S("TuneModeX"),
                               S("StartPatternX"), S("StartStepX")},
                              editable);
            // The family's own control box stays enabled even without write permission, so the
            // single controls inside it carry the lock on a KX3.
            m_page.setEnabled(S("CtrlBox"), false);
            m_page.setEnabled(S("CtrlXBox"), true);
        } else {
            m_page.setEnabled(S("AT"), editable);
            m_page.setEnabled(S("CtrlBox"), true);
            m_page.setEnabled(S("CtrlXBox"), false);
        }
        m_page.setEnabled(S("SV"), editable);
    }
    m_page.setEnabled({S("AdjustBox"), S("AlmBox"), S("ManuBox"), S("OnOffBox"), S("PIDBox"), S("TempBox")},
                      editable);
    m_page.commit();
}

// ---------------------------------------------------------------- poll replies

void ParamPageDecoder::ShowStatusFlagRule(int slot, int flags)
{
    // The controller clears this bit when its parameters changed at the
    // front panel; the page is read again then.
    const Family model = m_v.slotState(slot).slotFamily;
    // The flag sits at bit 7 on a KX3 and at bit 0 on the others. With flags 0x7F a KX3 has its
    // bit clear and is read again, while a KXB has its bit set and is not.
    const int bit = model == Family::KX3 ? 7 : 0;
    if (!((flags >> bit) & 1))
        m_link.requestPageRefresh();
}

// Handles what a poll reply means for menus and page, for the slot it came from, which need not be
// the active one. Most effects apply to the active slot only, because the page shows that slot.
// Poll replies may be short, so words are reached through the two helpers below.
void ParamPageDecoder::DecodePollEffects(int kind, int slotIndex, const int* w, int count)
{
    if (!m_v.validSlot(slotIndex) || !w || count <= 0)
        return;
    const SlotState& slot = m_v.slotState(slotIndex);
    const Family model = slot.slotFamily;
    if (!IsServed(model))
        return;
    const bool active = slotIndex == m_v.activeSlot();
    // A missing word reads as 0. Where a false 0 would look like a change and trigger a page read,
    // has() is tested first. Word 0 is present in any case, as empty replies have been turned
    // away.
    auto word = [&](int i) { return i < count ? w[i] : 0; };
    auto has = [&](int n) { return count >= n; };

    switch (kind) {
    case 1:
        if (active && m_view) {
            if (model == Family::KXC) {
                // The KXC access level is in bits 3 to 6: a word of 0x20 gives level 4 and 0x40
                // gives level 8, the two levels that allow these menus.
                const int level = (word(0) >> 3) & 0xF;
                const bool on = level == 4 || level == 8;
                m_view->setMenuEnabled(MonitorMenu::Upload, on);
                m_view->setMenuEnabled(MonitorMenu::RampSoak, on);
            } else {
                m_view->setMenuEnabled(MonitorMenu::Upload, true);
                // Off for now: on a KXB or KX3 bit 0 of the kind 2 reply decides whether the menu
                // is offered.
                m_view->setMenuEnabled(MonitorMenu::RampSoak, false);
            }
        }
        break;
    case 2:
        if (model == Family::KXA) {
            // An auto-tune state other than the stored one means the controller started or
            // finished tuning by itself, and the parameters on the page may be outdated.
            if (active && has(2) && word(1) != slot.autoTune)
                m_link.requestPageRefresh();
        } else if (model == Family::KXB || model == Family::KX3) {
            if (active) {
                if (m_view)
                    m_view->setMenuEnabled(MonitorMenu::RampSoak, word(0) & 1);
                // Bit 5 is set while a program runs. Once it is clear, the normal set value field
                // returns.
                if (!((word(0) >> 5) & 1))
                    ProgramDisplayEnded();
            }
            // This menu entry does not depend on the active slot: one KX3 among the polled slots
            // is enough to enable it.
            if (model == Family::KX3 && m_view)
                m_view->setMenuEnabled(MonitorMenu::MenuLevelHide, true);
        }
        break;
    case 4:
        if (!active)
            break;
        if (model == Family::KXA) {
            if (has(2) && word(1) != slot.runStop)
                m_link.requestPageRefresh();
            if (has(6))
                ShowStatusFlagRule(slotIndex, word(5) & 0xFF);
        } else if ((model == Family::KXB || model == Family::KX3) && has(2)) {
            ShowStatusFlagRule(slotIndex, word(1) & 0xFF);
        }
        break;
    case 6:
        if (!active)
            break;
        // The KXA has no such words in this reply, and a restricted slot is left alone, so neither
        // can cause a page read here.
        if (model != Family::KXA && !slot.restricted() && has(5)) {
            if (word(4) != slot.autoTune || word(0) != slot.runStop)
                m_link.requestPageRefresh();
        }
        if (model == Family::KXA && has(2))
            ShowStatusFlagRule(slotIndex, word(1) & 0xFF);
        else if ((model == Family::KXB || model == Family::KX3) && has(7))
            ShowStatusFlagRule(slotIndex, word(6) & 0xFF);
        if (!slot.restricted()) {
            ShowNumber(S("UV"), slot.inputVoltage, 0);
            ShowNumber(S("ColdShow"), slot.coldJunction, 1);
            ShowNumber(S("ColdmVShow"), slot.coldJunctionMv, 1);
        }
        break;
    case 7:
        if (model == Family::KX3 && active && has(6)) {
            // The peaks come as high/low pairs: alarm 1 uses words 0 and 1, alarm 3 words 4 and 5,
            // which is why six words are required.
            for (int k = 1; k <= 3; ++k) {
                ShowNumber(N("PeakHX", k), word(2 * k - 2), 1);
                ShowNumber(N("PeakLX", k), word(2 * k - 1), 1);
            }
        }
        break;
    case 8:
        // Acts on the change from set value to program display only. The program display takes the
        // place of the SV field, so exactly one of the two should be visible; ProgramDisplayEnded
        // undoes the swap.
        if (active && !m_page.isVisible(S("ProgDisp"))) {
            m_page.setVisible(S("ProgDisp"), true);
            m_page.setIndex(S("ProgDisp"), word(0));
            m_page.setVisible(S("SV"), false);
        }
        break;
    default:
        break;
    }
    m_page.commit();
}

void ParamPageDecoder::ProgramDisplayEnded()
{
    // A visible SV field means no program display is up. The early return matters because this is
    // called for each kind 2 reply without a running program.
    if (m_page.isVisible(S("SV")))
        return;
    m_page.setVisible(S("ProgDisp"), false);
    m_page.setVisible(S("SV"), true);
    m_page.commit();
}

}  // namespace kx
