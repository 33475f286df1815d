// What the monitor knows about one connected controller: its family, its
// decimals and every value the poll cycle (and, for the active slot, the page
// read) brings back. Words are kept raw (0..65535); texts are made from them
// with FormatScaled and the slot's decimals.
#pragma once

#include "codec/Family.h"

#include <QString>
#include <array>
#include <cstdint>

namespace kx {

struct SlotState {
    Family slotFamily = Family::None;  // as identified; another letter, or Unknown
    int slotDecimals = 1;   // 0..3, or 255 = tenths shown rounded

    int pv = 0;             // raw PV word (0x4700)
    int sv = 0;             // raw SV word (0x4701)
    int pvError = 0;        // 0, or the 0x80xx error word
    int output1 = 0;        // tenths of a percent
    int output2 = 0;
    int heatCool = 0;       // item index of the heat/cool list
    int runStop = 0;
    int autoTune = 0;
    int comWriteEnabled = 0;
    int firmwareVersion = 0;  // high byte major, low byte minor
    int statusByte = 255;     // front-panel LED bits as the device sends them
    int statusFlags = 0;      // 0x471D / 0x4729 low byte
    int programRunning = 0;
    int programSv = 0;
    int coldJunction = 0;
    int coldJunctionMv = 0;
    int inputVoltage = 0;
    int kxcLevel = 0;         // KXC level field (8, 4, 2, 1)
    int kxcKeys = 0;          // KXC key-enable bits of levels 1..3
    int kxcOut1Select = 0;
    int kxcOut2Select = 0;
    int ct1Current = 0;       // tenths of an ampere
    int ct2Current = 0;
    int remoteInput = 0;      // thousandths of mA or V
    int eventStates = 0;      // KX3 event inputs, bits 0..2
    int optionWord = 0;
    int event1Mode = 0, event2Mode = 0, event3Mode = 0;
    int out1LimitHigh = 0, out1LimitLow = 0, out2LimitHigh = 0, out2LimitLow = 0;
    std::array<int, 7> pidSv{};
    std::array<int, 6> alarmPeaks{};  // KX3 peak high/low of alarms 1..3

    // Program display of request kind 8: mode (0 pattern-step, 1 SV,
    // 2 remaining time) and the words it came with.
    int programDisplayMode = 0;
    std::array<int, 6> programDisplayWords{};

    // Texts as the slot shows them, made after each PV/SV reply and each
    // program display reply.
    QString pvText = QStringLiteral("0");
    QString svText = QStringLiteral("0");
    int pvFontFactor = 10;    // 10 for a value, 8 for an error text

    bool isKXC() const { return slotFamily == Family::KXC; }
    // A KXC below level 4 answers only the short requests.
    bool restricted() const { return slotFamily == Family::KXC && kxcLevel < 4; }

    // PV text of an error word: "Waiting...", "No connect", ...; empty for an
    // unknown code.
    static QString PvErrorText(int errorWord);
    // Recomputes pvText, svText and pvFontFactor from pv, sv, pvError.
    // While a program runs the SV text is left to the program display.
    void UpdateTexts();
    // Text of the program display (kind 8) for the current mode; in factory
    // mode mode 1 shows the program's SV instead of the SV.
    QString ProgramDisplayText(bool factoryMode) const;
    // Back to the state of a freshly reset slot (not connected).
    void Reset();
    // Stores the words of a poll reply (request kind, first register) in
    // the fields they carry and remakes the texts; a register the family's
    // poll does not read, or a family the monitor does not serve, changes
    // nothing.
    void TakePollReply(int kind, int reg, const int* words, int count, bool factoryMode);
};

}  // namespace kx
