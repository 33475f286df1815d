/*
 * Decodes the register words of poll replies into a slot's fields and derives the display texts
 * from them. TakePollReply picks the layout by request kind, family and first register, stores the
 * words and then calls UpdateTexts, which formats the PV or an error text and, with no program
 * running, the SV. While a program runs, svText comes from ProgramDisplayText when a kind 8 reply
 * arrives. Decoding depends on slotFamily being set beforehand.
 */
#include "monitor/link/SlotState.h"

#include "monitor/link/FormatScaled.h"

#include "codec/Messages.h"

namespace kx {

QString SlotState::PvErrorText(int errorWord)
{
    // The low four bits select the message, so 0x8003 is looked up as 3.
    switch (errorWord & 0x0F) {
    case 1:
    case 2:
        return msg::TxtWaiting;
    case 3:
        return msg::TxtNoConnect;
    case 4:
    case 6:
        return msg::TxtInputError;
    case 5:
        return msg::TxtOverRange;
    case 7:
        return msg::TxtMemoryFail;
    default:
        return {};
    }
}

void SlotState::UpdateTexts()
{
    if (pvError != 0) {
        pvText = PvErrorText(pvError);
        pvFontFactor = 8;
    } else {
        pvText = FormatScaled(pv, slotDecimals);
        pvFontFactor = 10;
    }
    // With a program running, svText keeps what the last program display reply put there;
    // overwriting it here would replace that text after each ordinary poll.
    if (programRunning == 0)
        svText = FormatScaled(sv, slotDecimals);
}

QString SlotState::ProgramDisplayText(bool factoryMode) const
{
    const auto& w = programDisplayWords;
    switch (programDisplayMode) {
    case 0:
        // Pattern and step: w[4] = 2 and w[3] = 5 give "02-05".
        return QStringLiteral("0") + QString::number(w[4]) + u'-'
            + QStringLiteral("%1").arg(w[3], 2, 10, QChar(u'0'));
    case 1:
        return FormatScaled(factoryMode ? programSv : sv, slotDecimals);
    case 2: {
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
        // Hours come from w[2] as minutes, the rest from w[1] as seconds: w[2] = 90 and w[1] =
        // 5430 give "01:30:30".
        return two(w[2] / 60) + u':' + two((w[1] % 3600) / 60) + u':' + two(w[1] % 60);
    }
    default:
        return svText;
    }
}

void SlotState::Reset()
{
    // Both values are saved first because the assignment below overwrites the whole struct.
    // kxcLevel does go back to 0, so a KXC counts as restricted() until its level is read again.
    const Family model = slotFamily;
    const int decimals = slotDecimals;
    *this = SlotState{};
    // The family and decimals stay until the slot is identified again.
    slotFamily = model;
    slotDecimals = decimals;
}

void SlotState::TakePollReply(int kind, int reg, const int* words, int count, bool factoryMode)
{
    SlotState& st = *this;
    // A word beyond the end of a short reply reads as 0. Cases that test count do so to keep such
    // zeros from replacing stored values.
    auto w = [&](int i) { return i < count ? words[i] : 0; };
    const Family model = st.slotFamily;
    if (!IsServed(model))
        return;

    // Handled ahead of the family layouts because it is the same for all served families. The
    // words are stored even when no program runs, but svText is then left alone.
    if (kind == 8 && reg == 0x4762) {
        st.programDisplayMode = w(0);
        for (int i = 0; i < 6; ++i)
            st.programDisplayWords[i] = w(i);
        if (st.programRunning != 0)
            st.svText = st.ProgramDisplayText(factoryMode);
        return;
    }

    // KXA has its own layout: 0x4728 and 0x4718, for example, must not fall through to the switch
    // below, where 0x4728 carries different fields.
    if (model == Family::KXA) {
        switch (reg) {
        case 0x4728:  // input voltage, auto-tuning, -, PV error word
            st.inputVoltage = w(0);
            st.autoTune = w(1);
            st.pvError = w(3);
            break;
        case 0x4700:
            if (kind != 3 && kind != 5)
                return;
            st.pv = w(0);
            st.sv = w(1);
            break;
        case 0x4718:
            st.heatCool = w(0);
            st.runStop = w(1);
            st.comWriteEnabled = w(2);
            st.firmwareVersion = w(3);
            st.statusByte = w(4) & 0xFF;
            st.statusFlags = w(5) & 0xFF;
            // Scaled to the tenths of a percent that output1 holds: a word of 45 becomes 450.
            st.output1 = w(6) * 10;
            st.coldJunction = w(7);
            break;
        // The tail of the 0x4718 block read by itself; words 0 to 2 here are words 4 to 6 there.
        case 0x471C:
            st.statusByte = w(0) & 0xFF;
            st.statusFlags = w(1) & 0xFF;
            st.output1 = w(2) * 10;
            break;
        default:
            return;
        }
        st.UpdateTexts();
        return;
    }

    switch (reg) {
    case 0x4717:  // KXB, KX3 status word, input, control, heat/cool
        st.comWriteEnabled = w(0) & 1;
        st.programRunning = (w(0) >> 5) & 1;
        st.heatCool = w(3);
        break;
    case 0x471A:  // KXC output functions
        st.kxcOut1Select = w(0);
        st.kxcOut2Select = w(5);
        // Selections 0 and 1 of the two outputs become bits 0 and 1, and higher selections count
        // as 0: 1 and 1 give 3, while 2 and 1 give 2.
        st.heatCool = (w(0) < 2 ? w(0) : 0) | (w(5) < 2 ? 2 * w(5) : 0);
        break;
    case 0x4700:
        if (kind != 3 && kind != 5)
            return;
        st.pv = w(0);
        st.sv = w(1);
        // Here the error arrives in the PV word itself, marked by a high byte of 0x80: 0x8002 sets
        // pvError, and a later normal word such as 0x00FA clears it.
        st.pvError = ((w(0) >> 8) == 0x80) ? w(0) : 0;
        if (count >= 4) {
            st.output1 = w(2);
            st.output2 = w(3);
        }
        break;
    case 0x4728:
        st.statusByte = w(0) & 0xFF;
        if (count >= 8) {
            st.statusFlags = w(1) & 0xFF;
            st.firmwareVersion = w(2);
            st.programRunning = w(3);
            st.programSv = w(4);
            st.coldJunction = w(6);
            st.inputVoltage = w(7);
        }
        break;
    case 0x4723:
        st.runStop = w(0);
        st.autoTune = w(4);
        st.statusByte = w(5) & 0xFF;
        if (count >= 7)
            st.statusFlags = w(6) & 0xFF;
        break;
    case 0x4751:
        if (model == Family::KXC) {
            // Bits 3 to 6 are the level and bits 0 to 2 the keys, so 0x47 gives level 8 with all
            // three keys.
            st.kxcLevel = (w(0) >> 3) & 0xF;
            st.kxcKeys = w(0) & 7;
        }
        break;
    case 0x11B0:
        for (int i = 0; i < 6; ++i)
            st.alarmPeaks[i] = w(i);
        st.coldJunctionMv = w(6);
        break;
    case 0x1182:
        st.ct1Current = w(0);
        st.ct2Current = w(1);
        st.eventStates = w(7) & 7;
        break;
    case 0x118B:
        st.remoteInput = w(0);
        break;
    default:
        return;
    }
    // Runs after any register handled above, so when programRunning drops to 0 the plain SV text
    // returns at once, without waiting for another PV/SV reply.
    st.UpdateTexts();
}

}  // namespace kx
