/*
 * Builds the JSON object that describes one controller's state. It starts from the monitor's own
 * keys and adds version, unit, lamps and time only for a controller that is online and of a served
 * family. Keys for single outputs, alarms and events appear only when the slot shows them, so a
 * missing one means not shown, and not off or zero.
 */
#include "serve/mqtt/StateJson.h"

#include "monitor/link/FormatScaled.h"
#include "monitor/link/SlotDisplay.h"
#include "monitor/link/SlotJson.h"

#include <QDateTime>

namespace kx::mqtt {

// The high byte is printed in decimal and the low byte as two hex digits: 0x0150 gives "1.50" and
// 0x010A gives "1.0A".
QString VersionText(int v)
{
    return QStringLiteral("%1.%2").arg((v >> 8) & 0xFF).arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QJsonObject StateJson(int slot, int address, const SlotState& s, bool online, qint64 replyAtMs)
{
    QJsonObject o = SlotStateJson(slot, address, online, s);
    if (!online || !IsServed(s.slotFamily))
        return o;
    o.insert(QStringLiteral("version"), VersionText(s.firmwareVersion));

    // The outputs a slot shows do not depend on the page's output word
    // except on a KX3, whose page the agent reads only for a write: output 1
    // counts as configured there.
    const SlotDisplay d = SlotDisplay::For(s, 0x4, s.heatCool, 0);
    o.insert(QStringLiteral("unit"), d.unitText);
    // A value outside 0 to 3 is sent as 0, so a reader can use the count as it stands.
    o.insert(QStringLiteral("decimals"), s.slotDecimals >= 0 && s.slotDecimals <= 3 ? s.slotDecimals : 0);
    QJsonObject outputs;
    const int outWords[2] = {s.output1, s.output2};
    for (int i = 0; i < 2; ++i)
        if (d.outputShown[i])
            outputs.insert(QStringLiteral("out%1").arg(i + 1), ShownNumber(FormatScaled(outWords[i], 1)));
    o.insert(QStringLiteral("outputs"), outputs);
    QJsonObject alarms;
    for (int i = 0; i < 3; ++i)
        if (d.alarmShown[i])
            alarms.insert(QStringLiteral("alm%1").arg(i + 1), d.alarmLit[i]);
    o.insert(QStringLiteral("alarms"), alarms);
    // run is true for the value 1 alone, program for any value but 0.
    QJsonObject status{{QStringLiteral("run"), s.runStop == 1},
                       {QStringLiteral("autotune"), d.atLed},
                       {QStringLiteral("out1"), d.out1Led},
                       {QStringLiteral("out2"), d.out2Led},
                       {QStringLiteral("program"), s.programRunning != 0}};
    for (int i = 0; i < 3; ++i)
        if (d.eventShown[i])
            status.insert(QStringLiteral("event%1").arg(i + 1), d.eventLit[i]);
    o.insert(QStringLiteral("status"), status);
    if (replyAtMs > 0)
        o.insert(QStringLiteral("time"), IsoTimeMs(QDateTime::fromMSecsSinceEpoch(replyAtMs, Qt::UTC)));
    return o;
}

}  // namespace kx::mqtt
