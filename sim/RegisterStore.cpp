/*
 * Keeps a controller's registers in one hash map keyed by address. Looking up an undefined
 * register quietly gives null, 0 or false, and set ignores it, so define must come before any set.
 */
#include "RegisterStore.h"

namespace kx {

void RegisterStore::define(uint16_t reg, int initial, int min, int max, uint8_t flags)
{
    Entry e;
    e.value = e.initial = uint16_t(initial);
    e.min = min;
    e.max = max;
    e.flags = flags;
    m_regs[reg] = e;
}

const RegisterStore::Entry* RegisterStore::entry(uint16_t reg) const
{
    auto it = m_regs.find(reg);
    return it == m_regs.end() ? nullptr : &it->second;
}

uint16_t RegisterStore::get(uint16_t reg) const
{
    auto it = m_regs.find(reg);
    return it == m_regs.end() ? 0 : it->second.value;
}

void RegisterStore::set(uint16_t reg, int value)
{
    auto it = m_regs.find(reg);
    if (it != m_regs.end())
        it->second.value = uint16_t(value);
}

bool RegisterStore::inRange(uint16_t reg, uint16_t value) const
{
    const Entry* e = entry(reg);
    if (!e)
        return false;
    // With RegSigned, 0xFFFF counts as -1, without it as 65535, so a negative minimum only works
    // together with the flag.
    const int v = (e->flags & RegSigned) ? int(int16_t(value)) : int(value);
    return v >= e->min && v <= e->max;
}

void RegisterStore::restoreInitial()
{
    for (auto& [reg, e] : m_regs)
        e.value = e.initial;
}

}  // namespace kx
