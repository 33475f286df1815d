/*
 * Turns one slot's monitor state into a JSON object. SlotStateJson is the entry point: it takes
 * the family through FamilyJson and, for an online slot, passes the two display texts through
 * InsertShown, which relies on ShownNumber to tell a number from a message. The numbers are read
 * back from the texts, not from the raw words, so the slot's decimals are already applied.
 * IsoTimeMs stands apart and formats a timestamp.
 */
#include "monitor/link/SlotJson.h"

#include "codec/FrameDecoder.h"
#include "monitor/link/SlotState.h"

#include <QRegularExpression>
#include <cstdlib>

namespace kx {

QJsonValue FamilyJson(Family model)
{
    if (!IsServed(model))
        return QJsonValue::Null;
    return FrameDecoder::FamilyName(model);
}

QJsonValue ShownNumber(const QString& text)
{
    // The monitor writes a negative value as "- " and its magnitude.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)\\s*(\\d+(\\.\\d+)?)\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return QJsonValue::Null;
    const double v = m.captured(2).toDouble();
    return m.captured(1) == QLatin1String("-") ? -v : v;
}

void InsertShown(QJsonObject& object, const QString& key, const QString& text)
{
    const QJsonValue v = ShownNumber(text);
    object.insert(key, v);
    // A blank text gives null without a _text key.
    if (v.isNull() && !text.trimmed().isEmpty())
        object.insert(key + QStringLiteral("_text"), text.trimmed());
}

QJsonObject SlotStateJson(int slot, int address, bool online, const SlotState& state)
{
    // The family stays known after a controller stops answering; what it
    // last showed is not its state now.
    QJsonObject o{{QStringLiteral("slot"), slot},
                  {QStringLiteral("address"), address},
                  {QStringLiteral("online"), online},
                  {QStringLiteral("model"), FamilyJson(state.slotFamily)}};
    if (!online) {
        o.insert(QStringLiteral("pv"), QJsonValue::Null);
        o.insert(QStringLiteral("sv"), QJsonValue::Null);
        return o;
    }
    InsertShown(o, QStringLiteral("pv"), state.pvText);
    InsertShown(o, QStringLiteral("sv"), state.svText);
    return o;
}

QString IsoTimeMs(const QDateTime& time)
{
    // The format pattern below carries no offset, so it is appended by hand. Taking the absolute
    // value first keeps the sign out of both fields: -12600 seconds become 210 minutes and
    // "-03:30".
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + (offset < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2")
              .arg(minutes / 60, 2, 10, QChar(u'0'))
              .arg(minutes % 60, 2, 10, QChar(u'0'));
}

}  // namespace kx
