/*
 * Builds and checks boot loader frames, with Build and SumOk sharing Sum so both use the same
 * wrapping 8-bit checksum.
 */
#include "BootFrame.h"

namespace kx {

uint8_t BootFrame::Sum(const QByteArray& bytes, int count)
{
    uint8_t sum = 0;
    for (int i = 0; i < count && i < bytes.size(); ++i)
        sum = uint8_t(sum + uint8_t(bytes[i]));
    return sum;
}

bool BootFrame::SumOk(const QByteArray& frame)
{
    // The empty test comes first, as back() needs a byte.
    return !frame.isEmpty() && Sum(frame, int(frame.size()) - 1) == uint8_t(frame.back());
}

QByteArray BootFrame::Build(uint8_t command, const QByteArray& params)
{
    QByteArray f;
    f.append(char(0x01));
    f.append(char(command));
    // One byte holds the count, so params may have at most 255 bytes.
    f.append(char(params.size()));
    f.append(params);
    // Command 0x10 without parameters gives 01 10 00, then the sum 11.
    return f.append(char(Sum(f, int(f.size()))));
}

}  // namespace kx
