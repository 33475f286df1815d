/*
 * Turns slot numbers, values in tenths, sample counts and reply codes into the strings the
 * recorder shows; nothing here keeps state, and slots count from 0 in the code but from 1 on
 * screen.
 */
#include "RecorderText.h"

#include "codec/Messages.h"

#include <cstdlib>

namespace kx::rec {

QString SlotCaption(int slot)
{
    return QStringLiteral("Device %1").arg(slot + 1);
}

// The sign comes from v and not from the quotient, because -5 / 10 is 0 and would lose it: -5
// gives "-0.5", 123 gives "12.3".
QString TenthsText(int v)
{
    const int a = std::abs(v);
    return (v < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 10) + QLatin1Char('.')
           + QString::number(a % 10);
}

QString CounterText(int n)
{
    return QLatin1Char(' ') + QStringLiteral("%1").arg(n, 7, 10, QLatin1Char('0'));
}

QString SlotErrorText(int slot, int r)
{
    // The exception texts are asked first; the codes below are named here only when r has none
    // there.
    QString text = msg::ExceptionCodeText(r);
    if (text.isEmpty()) {
        switch (r) {
        case 15: text = msg::MsgRxTimeoutError; break;
        case 30: text = msg::MsgDataMismatch; break;
        case 32: text = msg::MsgRxChecksum; break;
        case 33: text = msg::MsgInputUnstable; break;
        default: text = msg::MsgUnknowError; break;
        }
    }
    // One blank between the slot number and the text, whether or not the
    // text brings its own: "DEVICE  1 illegal address  !!!".
    if (!text.startsWith(u' '))
        text.prepend(u' ');
    return msg::TxtDevice + QLatin1Char(' ') + QString::number(slot + 1) + text;
}

QString StandardColourName(int index)
{
    static const char* const names[16] = {"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray",
                                          "Silver", "Red", "Lime", "Yellow", "Blue", "Fuchsia", "Aqua", "White"};
    return index >= 0 && index < 16 ? QString::fromLatin1(names[index]) : QString();
}

}  // namespace kx::rec
