/*
 * Turns register words into display text with integer arithmetic alone, so no floating-point error
 * can reach the digits.
 */
#include "monitor/link/FormatScaled.h"

#include "codec/Messages.h"

namespace kx {

QString FormatScaled(int v, int decimals)
{
    bool negative = false;
    long long m = v;
    // Two's complement of a 16-bit word: 0xFFF6 gives 10, shown as "- 1.0" with one decimal.
    if (v >= 0x8000 && v <= 0xFFFF) {
        negative = true;
        m = 0x10000 - v;
    } else if (v < 0) {
        negative = true;
        // Widened first, because negating the smallest int would overflow.
        m = -static_cast<long long>(v);
    }
    QString text;
    switch (decimals) {
    case 0:
        text = QString::number(m);
        break;
    case 1:
        text = QString::number(m / 10) + u'.' + QString::number(m % 10);
        break;
    case 2:
        // Padding keeps the zero: 205 gives "2.05".
        text = QString::number(m / 100) + u'.' + QStringLiteral("%1").arg(m % 100, 2, 10, QChar(u'0'));
        break;
    case 3:
        text = QString::number(m / 1000) + u'.' + QStringLiteral("%1").arg(m % 1000, 3, 10, QChar(u'0'));
        break;
    case 255:
        // Halves round away from zero: 125 gives 13.
        text = QString::number(m / 10 + (m % 10 >= 5 ? 1 : 0));
        break;
    default:
        return {};
    }
    return negative ? QStringLiteral("- ") + text : text;
}

QString FirmwareVersionText(int word)
{
    return msg::TxtFwVersion + QString::number((word >> 8) & 0xFF) + u'.'
        + QStringLiteral("%1").arg(word & 0xFF, 2, 16, QChar(u'0')).toUpper();
}

}  // namespace kx
