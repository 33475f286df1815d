#include "serve/mqtt/StateJson.h"

#include "monitor/link/FormatScaled.h"
#include "monitor/link/SlotDisplay.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace kx::mqtt {

QJsonValue FamilyJson(int model)
{
    switch (model) {
    case ModelKXA:
        return QStringLiteral("KXA");
    case ModelKXB:
        return QStringLiteral("KXB");
    case ModelKXC:
        return QStringLiteral("KXC");
    case ModelKX3:
        return QStringLiteral("KX3");
    default:
        return QJsonValue::Null;
    }
}

QJsonValue ShownNumber(const QString& text)
{
    // The monitor shows a negative value as "- " and its magnitude.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)\\s*(\\d+(\\.\\d+)?)\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return QJsonValue::Null;
    const double v = m.captured(2).toDouble();
    return m.captured(1) == QLatin1String("-") ? -v : v;
}

QString VersionText(int v)
{
    return QStringLiteral("%1.%2").arg((v >> 8) & 0xFF).arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

namespace {

void InsertShown(QJsonObject& o, const QString& key, const QString& text)
{
    const QJsonValue v = ShownNumber(text);
    o.insert(key, v);
    if (v.isNull() && !text.trimmed().isEmpty())
        o.insert(key + QStringLiteral("_text"), text.trimmed());
}

}  // namespace

QJsonObject StateJson(int slot, int address, const SlotState& s, bool online, qint64 replyAtMs)
{
    QJsonObject o{{QStringLiteral("slot"), slot},
                  {QStringLiteral("address"), address},
                  {QStringLiteral("online"), online}};
    if (!online || !IsServedModel(s.slotModel)) {
        o.insert(QStringLiteral("model"), online ? FamilyJson(s.slotModel) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("pv"), QJsonValue::Null);
        o.insert(QStringLiteral("sv"), QJsonValue::Null);
        return o;
    }
    o.insert(QStringLiteral("model"), FamilyJson(s.slotModel));
    o.insert(QStringLiteral("version"), VersionText(s.firmwareVersion));
    InsertShown(o, QStringLiteral("pv"), s.pvText);
    InsertShown(o, QStringLiteral("sv"), s.svText);

    // The outputs a slot shows do not depend on the page's output word
    // except on a KX3, whose page the agent does not read: output 1 counts
    // as configured there.
    const SlotDisplay d = SlotDisplay::For(s, 0x4, s.heatCool, 0);
    o.insert(QStringLiteral("unit"), d.unitText);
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
        o.insert(QStringLiteral("time"),
                 QDateTime::fromMSecsSinceEpoch(replyAtMs, Qt::UTC).toString(Qt::ISODateWithMs));
    return o;
}

}  // namespace kx::mqtt
