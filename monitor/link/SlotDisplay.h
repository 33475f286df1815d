// What one monitor slot shows, worked out from its SlotState: which output
// gauges and alarm lamps are there and in which colours, which lamps are lit,
// the unit letter, and the KX3 status panel. The window only paints it.
#pragma once

#include "monitor/link/SlotState.h"

#include <QString>
#include <array>

namespace kx {

struct SlotDisplay {
    // Outputs 1 and 2 (label and gauge) and alarm lamps 1..3 (LED and label).
    std::array<bool, 2> outputShown{true, true};
    std::array<bool, 2> outputCool{false, true};
    std::array<bool, 3> alarmShown{true, true, false};

    // Status byte, rearranged for KXA so that every family reads the same bits.
    int statusBits = 0;
    std::array<bool, 3> alarmLit{};  // ALM1..ALM3
    QString unitText;                // "C", "F" or "EU"
    // Front-panel LEDs of the active slot.
    bool degC = false, degF = false, out1Led = false, out2Led = false, atLed = false;

    // KX3 status panel.
    bool statusPanelShown = false;
    std::array<bool, 3> eventShown{};
    std::array<bool, 3> eventLit{};
    bool ct1Shown = false, ct2Shown = false, remoteShown = false;
    QString ct1Text, ct2Text, remoteText;

    // outputConfig: the KX3 output configuration word of the page;
    // activeHeatCool: heatCool of the active slot (CT2 needs a heat/cool
    // mode below 4); remoteType: item of the remote input type list.
    static SlotDisplay For(const SlotState& s, int outputConfig, int activeHeatCool, int remoteType);

    // KXA keeps its status bits in another order.
    static int StatusBitsFor(Family model, int statusByte);
    static QString UnitText(int statusBits);
};

}  // namespace kx
