/*
 * Turns a search counter into port settings and status text, and steps it past combinations that
 * the presets rule out. The digits described in the header pick the list entries here, and Next
 * works on the same digits, so the lists must keep that order.
 */
#include "ScanCombination.h"

#include "DetectionPresets.h"
#include "codec/FrameCodec.h"

namespace kx {

int ScanCombination::BaudOfDigit(int digit)
{
    static const int bauds[] = {9600, 19200, 38400, 4800, 2400};
    return digit >= 0 && digit <= 4 ? bauds[digit] : 9600;
}

// For example, c = 79 is 2400 baud, 8 data bits, odd parity and 1 stop bit; its framing, RTU, is
// not set here.
LineSettings ScanCombination::Line(int c)
{
    LineSettings s;
    s.baud = BaudOfDigit(BaudDigit(c));
    s.dataBits = LengthDigit(c) == 1 ? 8 : 7;
    const int p = ParityDigit(c);
    s.parity = p == 0 ? 2 : p == 1 ? 1 : 0;
    s.stopBits = StopDigit(c) == 1 ? 2 : 1;
    return s;
}

int ScanCombination::Next(int c, const DetectionPresets& p)
{
    if (!p.baud)
        c += 1;
    else if (!p.parity)
        c += 5;
    else if (!p.length)
        c += 15;
    else if (!p.stop)
        c += 30;
    else if (!p.protocol)
        c += 60;
    else
        return End;
    // A carry may have moved a fixed digit; each addition below puts it back
    // and carries on into the digits above.
    if (p.parity && ParityDigit(c) != p.parity - 1)
        c += 10;
    if (p.length && LengthDigit(c) != p.length - 1)
        c += 15;
    if (p.stop && StopDigit(c) != p.stop - 1)
        c += 30;
    if (LengthDigit(c) == 0 && FramingDigit(c) == 1)
        c += 15;
    // With only ASCII fixed, 59 steps to 60, is moved to 75 as 7-bit RTU and to 135 here, past
    // End.
    if (p.protocol && FramingDigit(c) != p.protocol - 1)
        c += 60;
    return c;
}

QString ScanCombination::Text(int port, int c, bool first)
{
    static const char* const bauds[] = {" 9600", "19200", "38400", " 4800", " 2400"};
    const QString framing = !Rtu(c) ? QStringLiteral("ASCII") : first ? QStringLiteral("  RTU") : QStringLiteral("RTU  ");
    return QStringLiteral("COM") + FormatFixedDecimal(port, 2) + QLatin1Char(',')
         + QLatin1String(bauds[BaudDigit(c)]) + QLatin1Char(',') + QLatin1Char(LengthDigit(c) ? '8' : '7')
         + QLatin1Char(',') + QLatin1Char("OEN"[ParityDigit(c)]) + QLatin1Char(',')
         + QLatin1Char(StopDigit(c) ? '2' : '1') + QLatin1Char(',') + framing;
}

}  // namespace kx
