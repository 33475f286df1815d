// What makes the demo bus worth watching: its controllers are switched on
// cold when first asked, heat to different set values (one runs its ramp/soak
// program), overshoot and settle over the first minutes, and their PVs carry
// a tenth of measurement noise.
#pragma once

#include "SimController.h"

#include <QList>

namespace kx {

class DemoLiveliness {
public:
    static void Apply(QList<SimControllerConfig>& controllers);
};

}  // namespace kx
