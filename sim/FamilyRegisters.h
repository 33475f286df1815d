// The register map of each family with believable factory values: a K
// thermocouple read in tenths of a degree C, SV 100.0, range 0.0..400.0, PID
// 10.0 / 240 / 60, alarm 1 a deviation band, run, communication writes on.
#pragma once

#include "RegisterStore.h"
#include "SimFamily.h"

namespace kx {

class FamilyRegisters {
public:
    static void Define(RegisterStore& store, SimFamily family, int firmwareVersion);

    // KX3 parameter words 0x1001..0x103C that stand for a register of the
    // common block (0 when the word is a register of its own).
    static uint16_t Kx3Alias(uint16_t reg);
};

}  // namespace kx
