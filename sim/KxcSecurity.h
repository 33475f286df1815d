// KXC security: a level (8 all unlocked, 4 read all + SV/AT, 2 PV/SV, 1 all
// locked), three keys that move the controller to levels 8, 4 and 2, and one
// enable bit per key. The keys are secrets: nothing here prints them.
#pragma once

#include <array>
#include <cstdint>

namespace kx {

class KxcSecurity {
public:
    static constexpr std::array<uint16_t, 3> DefaultKeys = {0x1234, 0x5678, 0x9ABC};

    KxcSecurity(std::array<uint16_t, 3> keys = DefaultKeys, int level = 8, int keyBits = 0b111);

    int level() const { return m_level; }
    int keyBits() const { return m_keyBits; }
    // Bits 0..2 key-enable bits, bits 3..6 the level.
    uint16_t word() const { return uint16_t((m_level << 3) | m_keyBits); }
    // Below level 4 most parameters can be neither read nor written.
    bool restricted() const { return m_level < 4; }
    bool mayWriteAll() const { return m_level >= 8; }
    bool mayWriteSv() const { return m_level >= 2; }

    enum class Result { Changed, Refused };
    // A key written to 0x106B + i (i = 0..2). The level-1 register also
    // locks the controller when what it receives is not the level-1 key.
    Result levelKey(int i, uint16_t value);
    // A key written to 0x106E + n switches key n on or off.
    Result switchKey(int n, uint16_t value);

private:
    std::array<uint16_t, 3> m_keys;
    int m_level;
    int m_keyBits;
};

}  // namespace kx
