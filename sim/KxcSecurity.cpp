/*
 * Checks each written key against the stored one and, on a match, sets the security level or
 * toggles that key's enable bit.
 */
#include "KxcSecurity.h"

namespace kx {

// Masked because word() puts the level from bit 3 up: level 8 with all bits set gives 0x47.
KxcSecurity::KxcSecurity(std::array<uint16_t, 3> keys, int level, int keyBits)
    : m_keys(keys), m_level(level), m_keyBits(keyBits & 7)
{
}

KxcSecurity::Result KxcSecurity::levelKey(int i, uint16_t value)
{
    static constexpr int kLevels[3] = {8, 4, 2};
    if (i < 0 || i > 2)
        return Result::Refused;
    if (value == m_keys[i]) {
        m_level = kLevels[i];
        return Result::Changed;
    }
    if (i == 0) {
        m_level = 1;  // anything but the level-1 key locks everything
        return Result::Changed;
    }
    return Result::Refused;
}

KxcSecurity::Result KxcSecurity::switchKey(int n, uint16_t value)
{
    if (n < 0 || n > 2 || value != m_keys[n])
        return Result::Refused;
    m_keyBits ^= 1 << n;
    return Result::Changed;
}

}  // namespace kx
