/*
 * Builds boot loader command frames and checks the closing byte of replies, both with one
 * modulo-256 byte sum.
 */
#include "BootFrame.h"

#include "codec/ReplyAssembler.h"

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
    const int length = BootReplyLength(reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()));
    // The length tests must come first, as they keep the sum byte's index inside the frame.
    return length > 0 && length <= frame.size() && Sum(frame, length - 1) == uint8_t(frame[length - 1]);
}

QByteArray BootFrame::Build(uint8_t command, const QByteArray& params)
{
    QByteArray f;
    f.append(char(0x01));
    f.append(char(command));
    f.append(char(params.size()));
    f.append(params);
    // Command 0x02 without params gives 01 02 00 03.
    return f.append(char(Sum(f, int(f.size()))));
}

}  // namespace kx
