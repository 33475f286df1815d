// A controller's state as JSON: what `kxctl --json monitor` prints for each
// slot of a cycle and what the network services publish, one writer so that
// every consumer reads the same keys with the same types.
//
//   {"slot": 1, "address": 1, "online": true, "model": "KXA", "pv": 25.3, "sv": 60}
//   {"slot": 2, "address": 2, "online": true, "model": "KXB", "pv": 24.9, "sv": null, "sv_text": "00-00"}
//   {"slot": 3, "address": 9, "online": false, "model": null, "pv": null, "sv": null}
//
// A slot that is not online keeps its family when it was identified before
// (model null when it never answered) and has null pv and sv.
//
// pv and sv are numbers in the units the monitor shows them (60.0 degrees is
// 60), or null; when the controller shows a text instead of a number
// ("Waiting...", a program's "01-02"), pv_text or sv_text carries it.
#pragma once

#include "codec/Family.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace kx {

struct SlotState;

// "KXA", "KXB", "KXC", "KX3" for the four served families, null
// for any other (a slot not yet identified).
QJsonValue FamilyJson(Family model);

// The number a shown value text stands for ("25.0" -> 25, "- 5.0" -> -5),
// null when the text is not a number.
QJsonValue ShownNumber(const QString& text);

// Inserts `key` as a number, or null and `key`_text with the text.
void InsertShown(QJsonObject& object, const QString& key, const QString& text);

// One slot: `online` when it is connected and its controller identified.
QJsonObject SlotStateJson(int slot, int address, bool online, const SlotState& state);

// ISO 8601 with milliseconds and the UTC offset: "2027-01-04T17:40:01.250+00:00".
QString IsoTimeMs(const QDateTime& time);

}  // namespace kx
