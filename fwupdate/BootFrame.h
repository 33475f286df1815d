// Frames of the controllers' boot loader, both directions: 0x01, command,
// count L, L parameter bytes, then the 8-bit sum of all bytes before it.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace kx {

struct BootFrame {
    static QByteArray Build(uint8_t command, const QByteArray& params);
    // The 8-bit sum of the first `count` bytes.
    static uint8_t Sum(const QByteArray& bytes, int count);
    // True when the frame holds its whole length (count + 4) and its sum
    // byte, the one after the count's parameter bytes, is the sum of all
    // bytes before it. Bytes after the frame are not its sum.
    static bool SumOk(const QByteArray& frame);
};

}  // namespace kx
