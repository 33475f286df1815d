/*
 * Converts line settings to and from text and a packed byte, builds the program's settings word
 * from them, and decides whether an observed line fits a controller's own settings. Parse() and
 * FromCommByte() fill a local value, pass it through Offered() and write to the output only on
 * success, so a failed call leaves the caller's settings as they were.
 */
#include "SimLineSettings.h"

#include <QRegularExpression>

namespace kx {

namespace {
// The position in this table is the baud code used in the packed forms, so the order must not
// change.
const int kBauds[] = {2400, 4800, 9600, 19200, 38400};

bool Offered(const SimLineSettings& s)
{
    if (s.rtu && s.dataBits != 8)
        return false;
    // Together with the next check this keeps a character, start bit included, at 10 or 11 bits:
    // 8E2 would take 12 and 7N1 only 9.
    if (s.dataBits == 8 && s.parity != 0 && s.stopBits == 2)
        return false;
    if (s.dataBits == 7 && s.parity == 0 && s.stopBits == 1)
        return false;
    return true;
}
}  // namespace

int SimLineSettings::BaudCode(int baud)
{
    for (int i = 0; i < 5; ++i)
        if (kBauds[i] == baud)
            return i;
    return -1;
}

bool SimLineSettings::Parse(const QString& text, SimLineSettings* out, QString* error)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d+)-([78])([NEO])([12])-(ASCII|RTU)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.trimmed());
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m.hasMatch())
        return fail(QStringLiteral("'%1' is not a line setting like 9600-7E1-ASCII or 38400-8N1-RTU").arg(text));
    SimLineSettings s;
    s.baud = m.captured(1).toInt();
    if (BaudCode(s.baud) < 0)
        return fail(QStringLiteral("baud rate %1 is not one of 2400, 4800, 9600, 19200, 38400").arg(s.baud));
    s.dataBits = m.captured(2).toInt();
    const QChar p = m.captured(3).toUpper().at(0);
    s.parity = p == u'N' ? 0 : p == u'E' ? 1 : 2;
    s.stopBits = m.captured(4).toInt();
    s.rtu = m.captured(5).toUpper() == QStringLiteral("RTU");
    if (!Offered(s))
        return fail(QStringLiteral("'%1' is a combination the controllers do not offer").arg(text));
    *out = s;
    return true;
}

QString SimLineSettings::text() const
{
    const char p = parity == 0 ? 'N' : parity == 1 ? 'E' : 'O';
    return QStringLiteral("%1-%2%3%4-%5")
        .arg(baud)
        .arg(dataBits)
        .arg(QChar(p))
        .arg(stopBits)
        .arg(rtu ? QStringLiteral("RTU") : QStringLiteral("ASCII"));
}

int SimLineSettings::commByte() const
{
    // 9600-7E1-ASCII packs as 0x80 + (2 << 4) + (1 << 2) + 1 = 0xA5. The baud rate must be one
    // from kBauds, because the code -1 would spill over the other fields.
    return (dataBits == 7 ? 0x80 : 0) | (BaudCode(baud) << 4) | (parity << 2) | (rtu ? 2 : 0)
         | (stopBits == 1 ? 1 : 0);
}

bool SimLineSettings::FromCommByte(int byte, SimLineSettings* out)
{
    const int baudCode = (byte >> 4) & 7;
    const int parity = (byte >> 2) & 3;
    // The bit fields can hold baud codes 5 to 7 and parity 3, which stand for nothing; the test
    // has to come before kBauds is indexed.
    if (baudCode > 4 || parity > 2)
        return false;
    SimLineSettings s;
    s.dataBits = (byte & 0x80) ? 7 : 8;
    s.baud = kBauds[baudCode];
    s.parity = parity;
    s.rtu = (byte & 2) != 0;
    s.stopBits = (byte & 1) ? 1 : 2;
    if (!Offered(s))
        return false;
    *out = s;
    return true;
}

SimLineSettings SimLineSettings::BootLoader()
{
    SimLineSettings s;
    s.baud = 38400;
    s.dataBits = 8;
    s.parity = 0;
    s.stopBits = 1;
    s.rtu = true;
    return s;
}

ObservedLine ObservedLine::Exact(const SimLineSettings& s)
{
    ObservedLine o;
    o.baud = s.baud;
    o.dataBits = s.dataBits;
    o.parity = s.parity;
    o.stopBits = s.stopBits;
    return o;
}

bool ObservedLine::matches(const SimLineSettings& own) const
{
    if (baud != own.baud || stopBits != own.stopBits)
        return false;
    if (dataBitsKnown && dataBits != own.dataBits)
        return false;
    if (parityKnown)
        return parity == own.parity;
    // With the parity unknown, only odd is told apart: an observed 0 matches a controller set to
    // none or even, but not one set to odd.
    return (parity == 2) == (own.parity == 2);
}

CommSettings SimLineSettings::programSettings(int port) const
{
    CommSettings c;
    // Data and stop bits run opposite to commByte(): here 8 data bits and 2 stop bits give 1.
    c.CommSettingsWord = CommSettings::PackSettingsWord(port, BaudCode(baud), parity, dataBits == 8 ? 1 : 0,
                                                        stopBits == 2 ? 1 : 0, rtu ? 1 : 0);
    c.SettingsFilePresent = true;
    c.UnpackSettingsWord();
    return c;
}

}  // namespace kx
