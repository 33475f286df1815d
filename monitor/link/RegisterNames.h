// The names the program gives registers, for the traffic decoder: the page
// controls that write them (per family) and the command registers of the
// register map. A register no family names the same way is left unnamed.
#pragma once

#include "codec/FrameDecoder.h"

namespace kx {

class RegisterNames {
public:
    // model: a served family, or any other when the station's family is
    // unknown (then only a name all families agree on).
    static RegisterInfo Lookup(Family model, int reg);
};

}  // namespace kx
