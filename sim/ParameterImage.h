// The 256-byte parameter image that the dump stream delivers (KXA, KXB, KXC).
// Bytes that stand for a register are taken from it at every read, so the
// image always agrees with the registers; the others are kept here as they
// were last written. A byte written into the image (KXB) updates the register
// it stands for.
#pragma once

#include "SimFamily.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kx {

class ParameterImage {
public:
    struct Field {
        int offset;     // first byte in the image
        int width;      // 1: low byte of the register, 2: word, high byte first
        uint16_t reg;
        uint8_t mask;   // width 1 only: the bits of the byte the register carries
    };

    explicit ParameterImage(SimFamily family);

    using Reader = std::function<uint16_t(uint16_t reg)>;
    using Writer = std::function<void(uint16_t reg, uint16_t value)>;

    // The image as it stands, with every register field filled in.
    std::array<uint8_t, 256> build(const Reader& read) const;
    // Stores one byte and hands the registers whose fields cover it to `write`.
    void writeByte(int index, uint8_t value, const Reader& read, const Writer& write);

    const std::vector<Field>& fields() const { return m_fields; }
    void resetRaw();

private:
    std::vector<Field> m_fields;
    std::array<uint8_t, 256> m_raw {};
};

}  // namespace kx
