/*
 * Sums the data bytes of all records and builds single records whose closing byte brings their
 * 8-bit sum to 0.
 */
#include "FirmwareImage.h"

#include "BootFrame.h"

namespace kx {

uint16_t FirmwareImage::dataChecksum() const
{
    uint16_t sum = 0;
    // Leaves out the count, both header bytes and the closing sum.
    for (const QByteArray& r : records)
        for (int i = 3; i < r.size() - 1; ++i)
            sum = uint16_t(sum + uint8_t(r[i]));
    return sum;
}

QByteArray FirmwareImage::MakeRecord(uint8_t h1, uint8_t h2, const QByteArray& data)
{
    QByteArray r;
    r.append(char(data.size()));
    r.append(char(h1));
    r.append(char(h2));
    r.append(data);
    r.append(char(uint8_t(-BootFrame::Sum(r, int(r.size())))));
    return r;
}

}  // namespace kx
