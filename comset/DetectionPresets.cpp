/*
 * Converts a choice of line settings between three forms: list indices kept in the fields, text
 * such as 9600-7E1-ASCII, and one combination number that ScanCombination splits into digits.
 * Index 0 in a field leaves that setting open. The arithmetic depends on the order of the list
 * items, so moving an item changes what stored indices and combinations mean. Only applyRules
 * reconciles fields that conflict, and the other methods take the fields as they stand.
 */
#include "DetectionPresets.h"

#include "ScanCombination.h"

#include <QRegularExpression>

namespace kx {

const QStringList& DetectionPresets::AddrItems()
{
    static const QStringList items = [] {
        QStringList l{QStringLiteral("UNKNOW")};
        // k = 1 gives 01H~10H and k = 15 gives E1H~F0H; the shorter last range is added
        // separately.
        for (int k = 1; k <= 15; ++k)
            l << QStringLiteral("%1H~%2H")
                     .arg(16 * (k - 1) + 1, 2, 16, QLatin1Char('0'))
                     .arg(16 * k, 2, 16, QLatin1Char('0'))
                     .toUpper();
        l << QStringLiteral("F1H~F7H") << QString();
        return l;
    }();
    return items;
}

const QStringList& DetectionPresets::BaudItems()
{
    static const QStringList items{QStringLiteral("UNKNOW"), QStringLiteral("9600"), QStringLiteral("19200"),
                                   QStringLiteral("38400"), QStringLiteral("4800"), QStringLiteral("2400")};
    return items;
}

const QStringList& DetectionPresets::ParityItems()
{
    static const QStringList items{QStringLiteral("UNKNOW"), QStringLiteral("ODD"), QStringLiteral("EVEN"),
                                   QStringLiteral("NONE")};
    return items;
}

const QStringList& DetectionPresets::LengthItems()
{
    static const QStringList items{QStringLiteral("UNKNOW"), QStringLiteral("7 BITS"), QStringLiteral("8 BITS")};
    return items;
}

const QStringList& DetectionPresets::StopItems()
{
    static const QStringList items{QStringLiteral("UNKNOW"), QStringLiteral("1 STOP BIT"),
                                   QStringLiteral("2 STOP BITS")};
    return items;
}

const QStringList& DetectionPresets::ProtocolItems()
{
    static const QStringList items{QStringLiteral("UNKNOW"), QStringLiteral("ASCII"), QStringLiteral("RTU")};
    return items;
}

// Item 0 is the unknown entry, so item 1 is digit 0. Item 0 and indices outside the list fall back
// to 9600.
int DetectionPresets::BaudOfItem(int item)
{
    return item >= 1 && item <= 5 ? ScanCombination::BaudOfDigit(item - 1) : 9600;
}

void DetectionPresets::applyRules()
{
    // The protocol rule comes first because the next rule tests the length it sets: RTU with 7
    // bits, EVEN and 2 stop bits becomes 8 bits, then 1 stop bit.
    if (protocol == 2)
        length = 2;
    if (length == 2 && (parity == 1 || parity == 2))
        stop = 1;
    if (length == 1 && parity == 3)
        stop = 2;
}

int DetectionPresets::firstAddress() const
{
    return addr >= 1 && addr <= 16 ? 16 * (addr - 1) + 1 : 1;
}

int DetectionPresets::lastAddress() const
{
    return addr >= 1 && addr <= 16 ? firstAddress() + 15 : 247;
}

int DetectionPresets::totalTries(int addressCount) const
{
    int t = 1;
    if (!baud)
        t *= 5;
    if (!length)
        t *= 2;
    if (!parity)
        t *= 3;
    if (!stop)
        t *= 2;
    t *= addressCount;
    // The open length has already doubled t; the factor 3/2 turns that 2 into three pairs: 7 or 8
    // bits in ASCII, 8 bits in RTU. With all open over 247 addresses, 60 * 247 = 14820 becomes
    // 22230. The doubling keeps t even, so the division is exact.
    if (!protocol && !length)
        t = t * 3 / 2;
    return t;
}

// Mixed-radix sum with weights 1 for baud, 5 for parity, 15 for length, 30 for stop and 60 for
// protocol. 19200-8N1-RTU gives 1 + 10 + 15 + 0 + 60 = 86. An open setting adds 0, just like its
// list's first real item, so an all-open choice gives the number of 9600-7O1-ASCII.
int DetectionPresets::startCombination() const
{
    int c = 0;
    if (baud >= 2 && baud <= 5)
        c += baud - 1;
    if (length == 2)
        c += 15;
    if (parity == 2)
        c += 5;
    else if (parity == 3)
        c += 10;
    if (stop == 2)
        c += 30;
    if (protocol == 2)
        c += 60;
    return c;
}

// Digits count from 0 and item 0 means open, hence the + 1. The address choice is not part of the
// number and stays as it was.
void DetectionPresets::setFromCombination(int c)
{
    baud = ScanCombination::BaudDigit(c) + 1;
    parity = ScanCombination::ParityDigit(c) + 1;
    length = ScanCombination::LengthDigit(c) + 1;
    stop = ScanCombination::StopDigit(c) + 1;
    protocol = ScanCombination::FramingDigit(c) + 1;
}

LineSettings DetectionPresets::lineSettings() const
{
    return ScanCombination::Line(startCombination());
}

bool DetectionPresets::Parse(const QString& text, bool allowOpen, DetectionPresets* out, QString* error)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+|\\*)-([78*])([NEO*])([12*])-(ASCII|RTU|\\*)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString t = text.trimmed();
    const auto m = re.match(t);
    const QString shape = allowOpen ? QStringLiteral("like 9600-7E1-ASCII, with * for what is unknown")
                                    : QStringLiteral("like 9600-7E1-ASCII or 19200-8N1-RTU");
    if (!m.hasMatch())
        return fail(QStringLiteral("'%1' is not a line setting %2").arg(text, shape));
    if (!allowOpen && t.contains(QLatin1Char('*')))
        return fail(QStringLiteral("'%1': every setting must be given here (%2)").arg(text, shape));
    // Working on a copy keeps the address choice, which the text does not carry, and leaves the
    // caller's object untouched when a later check fails.
    DetectionPresets p = out ? *out : DetectionPresets{};
    p.baud = 0;
    if (m.captured(1) != QLatin1String("*")) {
        const int idx = BaudItems().indexOf(m.captured(1));
        // The lookup compares whole strings, so 09600 is refused as well as an unlisted rate.
        if (idx < 1)
            return fail(QStringLiteral("baud rate %1 is not one of 2400, 4800, 9600, 19200, 38400").arg(m.captured(1)));
        p.baud = idx;
    }
    const QChar d = m.captured(2).at(0);
    p.length = d == u'7' ? 1 : d == u'8' ? 2 : 0;
    const QChar par = m.captured(3).toUpper().at(0);
    p.parity = par == u'O' ? 1 : par == u'E' ? 2 : par == u'N' ? 3 : 0;
    const QChar s = m.captured(4).at(0);
    p.stop = s == u'1' ? 1 : s == u'2' ? 2 : 0;
    const QString f = m.captured(5).toUpper();
    p.protocol = f == u"ASCII" ? 1 : f == u"RTU" ? 2 : 0;
    // An open length passes with RTU; only an explicit 7 is refused.
    if (p.protocol == 2 && p.length == 1)
        return fail(QStringLiteral("'%1': RTU always uses 8 data bits").arg(text));
    if (out)
        *out = p;
    return true;
}

QString DetectionPresets::text() const
{
    const QString b = baud ? BaudItems().at(baud) : QStringLiteral("*");
    // Index 1 is 7 bits and index 2 is 8, hence the + 6.
    const QString l = length ? QString::number(length + 6) : QStringLiteral("*");
    const QString p = parity ? QString(QLatin1Char("OEN"[parity - 1])) : QStringLiteral("*");
    const QString s = stop ? QString::number(stop) : QStringLiteral("*");
    const QString f = protocol ? ProtocolItems().at(protocol) : QStringLiteral("*");
    return QStringLiteral("%1-%2%3%4-%5").arg(b, l, p, s, f);
}

}  // namespace kx
