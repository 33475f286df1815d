/*
 * Holds the family differences as plain functions without state: which request a poll or page kind
 * sends, which family an identification reply means, and how decimals and lock values are read.
 * The engine's callers pass the family in each time, so the same arguments give the same answer.
 * LockIndex() and LockWriteValue() convert in opposite directions between a register value and a
 * list position.
 */
#include "monitor/link/RegisterMap.h"

namespace kx {

// Picks function, first register and count by kind, then by family. An empty result means there is
// nothing to send, so callers must test it before use. A kind above 32 is not refused: it falls to
// the default and reads two registers from 0x4700.
std::optional<RegisterMap::Request> RegisterMap::RequestForKind(int kind, Family model, int kxcLevel)
{
    const bool a = model == Family::KXA, b = model == Family::KXB, c = model == Family::KXC, g = model == Family::KX3;
    const bool other = !(a || b || c || g);
    const bool full = kxcLevel >= 4;  // KXC answers the long requests
    auto r = [](int reg, int n) { return std::optional<Request>(Request{0x03, reg, n}); };
    const std::optional<Request> none;

    switch (kind) {
    case 0:
        // The one request that does not use function 0x03, and it is the same for every family, so
        // it works before the family is known.
        return Request{0x67, 0x0012, 3};
    case 1:
        if (a) return r(0x470F, 2);
        if (b || g) return r(0x4724, 2);
        if (c) return r(0x4751, 1);
        return none;
    case 2:
        if (a) return r(0x4728, 4);
        if (b || g) return r(0x4717, 4);
        // Below level 4 a KXC gets a different register as well as a shorter count: one word from
        // 0x4728 in place of six from 0x471A. Whoever decodes the reply has to apply the same
        // level.
        if (c) return full ? r(0x471A, 6) : r(0x4728, 1);
        return none;
    case 3:
    case 5:
        if (a) return r(0x4700, 2);
        if (b || g) return r(0x4700, 4);
        if (c) return r(0x4700, full ? 4 : 2);
        return none;
    case 4:
        if (a) return r(0x4718, 8);
        if (b || g) return r(0x4728, 8);
        if (c) return r(0x4728, full ? 8 : 1);
        return none;
    case 6:
        if (a) return r(0x471C, 3);
        if (b || g) return r(0x4723, 7);
        if (c) return full ? r(0x4723, 6) : r(0x4728, 1);
        return none;
    case 7:
        if (a) return r(0x4733, 1);
        if (b || c) return r(0x4751, 1);
        if (g) return r(0x11B0, 7);
        return none;
    case 8:
        return r(0x4762, 6);
    case 9:
        return g ? r(0x1182, 8) : r(0x4700, 2);
    case 10:
        return g ? r(0x118B, 1) : r(0x4700, 1);
    case 11:
    case 12:
    case 13:
    case 14:
        return r(0x4700, 2);
    case 15:
        return a ? r(0x4731, 1) : r(0x4720, 8);
    case 16:
        return r(0x4710, 8);
    case 17:
        return r(0x4718, 8);
    case 18:
        return r(0x4708, 8);
    case 19:
        return r(0x4701, 7);
    case 20:
        return r(0x1108, 6);
    case 21:
        return r(0x1116, 6);
    case 22:
        return r(0x1120, 8);
    case 23:
        return r(0x1100, 8);
    case 24:
        return g ? r(0x4756, 1) : none;
    case 25:
        return a ? r(0x4720, 8) : r(0x4730, 7);
    case 26:
        return a ? none : r(0x4737, 2);
    case 27:
        return g ? r(0x1128, 8) : none;
    case 28:
        return g ? r(0x4760, 8) : none;
    case 29:
        return g ? r(0x1180, 1) : none;
    case 30:
        return g ? r(0x111C, 3) : none;
    case 31:
        return g ? r(0x110E, 7) : none;
    case 32:
        return g ? r(0x475F, 1) : none;
    default:
        (void)other;
        return r(0x4700, 2);
    }
}

Family RegisterMap::ModelFromIdent(int word0, int word1)
{
    // Only the low byte of word 1 counts: 0x0102 gives 'A' + 2, the letter 'C'. The outer mask
    // keeps the sum within one byte.
    return word0 == 2 ? FamilyFromLetter(('A' + (word1 & 0xFF)) & 0xFF) : Family::Unknown;
}

int RegisterMap::KXADecimalsForInput(int inputType)
{
    switch (inputType) {
    case 1: case 3: case 5: case 11: case 12: case 14: case 15:
        return 1;
    default:
        return 255;
    }
}

int RegisterMap::DecimalsFromPointAndUnit(int point, int unit)
{
    // Point 0 with unit 0 or 1 gives 255, while point 0 with unit 2 stays 0 and point 1 stays 1
    // whatever the unit.
    return (point == 0 && unit < 2) ? 255 : point;
}

int RegisterMap::LockIndex(Family model, int value)
{
    switch (model) {
    case Family::KXA:
        return value / 15 + (value % 10) / 2;
    case Family::KXC:
        // Bit 0 is tested first and wins: 3 gives index 1, 6 gives 2 and 8 gives 0.
        if (value & 1) return 1;
        if (value & 6) return 2;
        return 0;
    default:
        // Adding the two decimal digits brings both spellings of the third entry together: 11
        // gives 1 + 1 = 2, and a plain 2 gives 0 + 2 = 2.
        return value / 10 + value % 10;
    }
}

int RegisterMap::LockWriteValue(Family model, int index)
{
    return (index == 2 && model != Family::KX3) ? 11 : index;
}

}  // namespace kx
