#include "DemoLiveliness.h"

namespace kx {

void DemoLiveliness::Apply(QList<SimControllerConfig>& controllers)
{
    // Set values in tenths; 0 runs the factory program (to 100.0 in 10 min).
    static const int sv[] = {600, 0, 1200, 850, 450, 700, 1500, 950, 550, 800};
    for (int i = 0; i < controllers.size(); ++i) {
        SimControllerConfig& c = controllers[i];
        c.warmUp = true;
        c.noiseTenths = 1;
        const int s = sv[i % 10];
        c.runProgram = s == 0;
        c.warmUpSv = s;
    }
}

}  // namespace kx
