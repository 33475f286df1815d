/*
 * Converts between the packed settings word and single port parameters, and picks ports from a set
 * of flags. Packing takes list indexes, while unpacking yields real values such as the baud rate.
 */
#include "CommSettings.h"

namespace kx {

int CommSettings::BaudForIndex(int index)
{
    static constexpr int kBauds[] = {2400, 4800, 9600, 19200, 38400};
    return index >= 0 && index < 5 ? kBauds[index] : 0;
}

void CommSettings::UnpackSettingsWord()
{
    // The word 36 is 32 + 4: baud index 2 gives 9600, parity code 1 is even, and the clear bits
    // give 7 data bits, 1 stop bit and ASCII.
    const int w = CommSettingsWord;
    PortNumber = w >> 8;
    DataBits = (w & 2) ? 8 : 7;
    if (const int baud = BaudForIndex((w >> 4) & 7))
        BaudRate = baud;
    ParityCode = (w >> 2) & 3;
    StopBits = (w & 1) + 1;
    RtuMode = (w & 0x80) != 0;
}

int CommSettings::PackSettingsWord(int port, int baudIndex, int parity, int dataBitsIndex,
                                   int stopBitsIndex, int framing)
{
    // The fields are added without masking, so an index beyond its range would spill into the next
    // field.
    return port * 256 + baudIndex * 16 + parity * 4 + dataBitsIndex * 2 + stopBitsIndex
           + framing * 128;
}

QString CommSettings::LineText() const
{
    static constexpr char kParity[] = {'N', 'E', 'O', '?'};
    return QStringLiteral("%1-%2%3%4-%5")
        .arg(BaudRate)
        .arg(DataBits)
        .arg(QLatin1Char(kParity[ParityCode & 3]))
        .arg(StopBits)
        .arg(RtuMode ? QStringLiteral("RTU") : QStringLiteral("ASCII"));
}

int ComPortFlags::firstExisting() const
{
    for (int n = 0; n <= 12; ++n)
        if (exists[n])
            return n;
    return 13;
}

int ComPortFlags::firstOfferable() const
{
    for (int n = 1; n <= 12; ++n)
        if (exists[n])
            return n;
    return 0;
}

}  // namespace kx
