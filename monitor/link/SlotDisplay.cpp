/*
 * Turns a SlotState into the flags and texts a window needs to paint one slot. For() first decides
 * per family which outputs and alarm lamps exist, starting from the defaults in the struct, then
 * brings the status byte into a common bit order and reads the lamps from it, and last fills the
 * KX3 panel and the texts. Nothing is kept between calls.
 */
#include "monitor/link/SlotDisplay.h"

#include "monitor/link/FormatScaled.h"

namespace kx {

namespace {
bool Bit(int v, int n) { return (v >> n) & 1; }
}  // namespace

int SlotDisplay::StatusBitsFor(Family model, int statusByte)
{
    const int s = statusByte & 0xFF;
    if (model != Family::KXA)
        return s;
    // KXA: alarm 1 sits in bit 5, alarm 2 in bit 4, C and F swapped.
    int n = s & ~0x1E;
    // The bits are taken from s because bits 1 to 4 are already cleared in n. Example: 0x14 has
    // bits 4 and 2 set, which move to bits 1 and 3, giving 0x0A.
    n |= Bit(s, 4) << 1;
    n |= Bit(s, 5) << 4;
    n |= Bit(s, 3) << 2;
    n |= Bit(s, 2) << 3;
    return n;
}

QString SlotDisplay::UnitText(int bits)
{
    // C is tested first, so it wins if both unit bits are set; with neither set the text is EU.
    if (Bit(bits, 2))
        return QStringLiteral("C");
    return Bit(bits, 3) ? QStringLiteral("F") : QStringLiteral("EU");
}

SlotDisplay SlotDisplay::For(const SlotState& s, int outputConfig, int activeHeatCool, int remoteType)
{
    SlotDisplay d;
    const Family model = s.slotFamily;
    const int hc = s.heatCool;

    switch (model) {
    case Family::KXC:
        // An output working as an alarm shows as the alarm lamp instead.
        if (s.kxcOut1Select == 2)
            d.outputShown[0] = false;
        else
            d.alarmShown[0] = false;
        if (s.kxcOut2Select == 2)
            d.outputShown[1] = false;
        else
            d.alarmShown[1] = false;
        d.outputCool[0] = s.kxcOut1Select != 0;
        d.outputCool[1] = s.kxcOut2Select != 0;
        break;
    case Family::KXA:
        d.outputShown[1] = false;
        d.outputCool[0] = Bit(hc, 0);
        d.outputCool[1] = !Bit(hc, 0);
        break;
    case Family::KX3:
        if (!Bit(outputConfig, 2))
            d.outputShown[0] = false;
        // Modes above 3 leave no output 2. Alarm 3 appears only for modes 4 and 5, and only from
        // firmware 0x170 on.
        if (hc > 3) {
            d.outputShown[1] = false;
            if (s.firmwareVersion >= 0x170 && hc < 6)
                d.alarmShown[2] = true;
        }
        d.outputCool[0] = Bit(hc, 0);
        d.outputCool[1] = Bit(hc, 1);
        break;
    case Family::KXB:
        if (hc <= 1) {
            d.outputShown[1] = false;
            d.alarmShown[2] = true;
        }
        d.outputCool[0] = Bit(hc, 0);
        d.outputCool[1] = !Bit(hc, 0);
        break;
    // An unidentified family keeps the struct's defaults: both outputs and alarms 1 and 2 shown.
    default:
        break;
    }

    d.statusBits = StatusBitsFor(model, s.statusByte);
    const int b = d.statusBits;
    // Lit flags are set whether or not the lamp is shown, so the painter has to check alarmShown
    // as well.
    d.alarmLit = {Bit(b, 4), Bit(b, 1), Bit(b, 0)};
    d.unitText = UnitText(b);
    d.degC = Bit(b, 2);
    d.degF = Bit(b, 3);
    d.out1Led = Bit(b, 6);
    d.out2Led = Bit(b, 5);
    d.atLed = Bit(b, 7);

    if (model == Family::KX3) {
        const int o = s.optionWord;
        // 0x12F is the union of the option bits read below: 0, 1, 2, 3, 5 and 8. The panel can
        // still show without CT2, as when only bit 3 is set and activeHeatCool is 4.
        d.statusPanelShown = (o & 0x12F) != 0;
        d.eventShown = {Bit(o, 2), Bit(o, 5), Bit(o, 8)};
        d.ct1Shown = Bit(o, 0);
        d.ct2Shown = Bit(o, 3) && activeHeatCool < 4;
        d.remoteShown = Bit(o, 1);
    }
    d.eventLit = {Bit(s.eventStates, 0), Bit(s.eventStates, 1), Bit(s.eventStates, 2)};
    d.ct1Text = QStringLiteral("CT1= ") + FormatScaled(s.ct1Current, 1) + QStringLiteral(" A");
    d.ct2Text = QStringLiteral("CT2= ") + FormatScaled(s.ct2Current, 1) + QStringLiteral(" A");
    d.remoteText = QStringLiteral("Rm= ") + FormatScaled(s.remoteInput, 3)
        + (remoteType == 0 || remoteType == 1 ? QStringLiteral("mA") : QStringLiteral("V"));
    return d;
}

}  // namespace kx
