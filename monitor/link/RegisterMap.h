// Family facts shared by the engine, the page, the editor and the transfers:
// the requests of the poll/page cycle per family, identification, decimals,
// lock index and the command registers that differ between KXA and the rest.
#pragma once

#include "codec/Family.h"

#include <optional>

namespace kx {

class RegisterMap {
public:
    struct Request {
        int function;
        int reg;
        int count;
    };
    // Request of poll/page kind 0..32 (and above) for a family; none when
    // that kind sends nothing for the family. kxcLevel matters for KXC only
    // (below 4: the short requests).
    static std::optional<Request> RequestForKind(int kind, Family model, int kxcLevel);

    // Family of an identification reply: the letter 'A' + low byte of word 1
    // when word 0 is 2, else Unknown.
    static Family ModelFromIdent(int word0, int word1);
    // KXA: decimals 1 for the 0.1-degree sensor types, else 255.
    static int KXADecimalsForInput(int inputType);
    // KXB and KX3: the decimal point, or 255 (rounded tenths) when it is 0
    // and the unit is F or C.
    static int DecimalsFromPointAndUnit(int point, int unit);

    // Lock list index ("Normal", "Lock All", "Not SV") of the lock register
    // value of a family (for KXC: its level field).
    static int LockIndex(Family model, int value);
    // Value written for a lock list index ("Not SV" is 11 except on KX3).
    static int LockWriteValue(Family model, int index);

    // Registers that KXA keeps elsewhere.
    static int UnlockRegister(Family model) { return model == Family::KXA ? 0x471B : 0x472A; }
    static int RestoreDefaultsRegister(Family model) { return model == Family::KXA ? 0x4724 : 0x474E; }
    static int ClearPvAdjustRegister(Family model) { return model == Family::KXA ? 0x4725 : 0x474F; }
    static int ParamDumpRegister(Family model) { return model == Family::KXA ? 0x472F : 0x474C; }
    static constexpr int RampDumpRegister = 0x474D;
    static constexpr int KXCSecurityRegister = 0x4751;
};

}  // namespace kx
