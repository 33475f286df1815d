// The holding registers one controller has: value, accepted range and how the
// register may be used. Behaviour behind computed registers lives in the
// controller; this store only knows what exists and what was stored.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace kx {

enum RegisterFlag : uint8_t {
    RegSigned = 1,       // range check on the two's-complement value
    RegReadOnly = 2,     // writes are refused
    RegWriteOnly = 4,    // reads are refused
    RegNeedsUnlock = 8,  // a write needs the unlock word first
    RegComputed = 16,    // the controller works the value out on each read
};

class RegisterStore {
public:
    struct Entry {
        uint16_t value = 0;
        uint16_t initial = 0;
        int min = 0;
        int max = 0xFFFF;
        uint8_t flags = 0;
    };

    // Defines (or redefines) a register with its initial value and range.
    void define(uint16_t reg, int initial, int min, int max, uint8_t flags = 0);
    bool has(uint16_t reg) const { return m_regs.count(reg) != 0; }
    const Entry* entry(uint16_t reg) const;

    // Raw access for the controller's own use: no range or flag checks.
    uint16_t get(uint16_t reg) const;
    void set(uint16_t reg, int value);

    // True when `value` lies in the register's range.
    bool inRange(uint16_t reg, uint16_t value) const;

    // Every register back to its initial value (factory settings).
    void restoreInitial();

private:
    std::unordered_map<uint16_t, Entry> m_regs;
};

}  // namespace kx
