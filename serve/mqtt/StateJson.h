// One controller's state as one JSON object: the keys kxctl --json monitor
// prints for a slot (SlotStateJson: slot, address, online, model, pv, sv and,
// when the controller shows a text instead of a number, pv_text / sv_text),
// with what a slot of the monitor shows besides:
//
//   version   firmware version as the monitor names it, "1.50"
//   unit      "C", "F" or "EU";  decimals: digits shown after the point
//   outputs   {"out1": 42.5, "out2": 0}: per cent, for the outputs shown
//   alarms    {"alm1": false, ...}: the alarm lamps shown
//   status    {"run", "autotune", "out1", "out2", "program"} (and a KX3's
//             "event1".."event3"): bools
//   time      when the reply came, ISO 8601 with milliseconds (UTC)
#pragma once

#include "monitor/link/SlotState.h"

#include <QJsonObject>

namespace kx::mqtt {

// `slot` counts from 1; `replyAtMs`: milliseconds since the epoch (0 leaves
// "time" out). An offline controller carries only the monitor's keys.
QJsonObject StateJson(int slot, int address, const SlotState& state, bool online, qint64 replyAtMs);

// "1.50" for 0x0150.
QString VersionText(int version);

}  // namespace kx::mqtt
