#include "ThermalModel.h"

#include <algorithm>
#include <cmath>

namespace kx {

void ThermalModel::advance(double seconds, const Inputs& in)
{
    // Very long gaps (a simulator left alone for hours) need no fine steps
    // once the load has settled; cap the work.
    seconds = std::min(seconds, 3600.0);
    const double dt = 0.25;
    while (seconds > 1e-9) {
        const double d = std::min(dt, seconds);
        step(d, in);
        seconds -= d;
    }
}

void ThermalModel::step(double dt, const Inputs& in)
{
    const double err = in.sv - pv();
    double heat = 0, cool = 0;
    if (in.running) {
        switch (in.method) {
        case 1:  // ON-OFF with hysteresis around SV
            if (pv() < in.sv - in.hysteresis)
                m_onOffHeating = true;
            else if (pv() > in.sv + in.hysteresis)
                m_onOffHeating = false;
            heat = m_onOffHeating ? 100 : 0;
            cool = (!m_onOffHeating && in.dualOutput) ? 100 : 0;
            break;
        case 2:
            heat = in.manualOut1;
            cool = in.dualOutput ? in.manualOut2 : 0;
            break;
        default: {
            // Feed-forward for the holding power, a proportional band and a
            // slow integral that removes the offset.
            const double hold = 100.0 * (in.sv - ambient) / heatGain;
            const double p = 100.0 * err / std::max(0.1, in.pb);
            if (in.ti > 0 && std::fabs(p) < 100)
                m_integral = std::clamp(m_integral + p * dt / in.ti, -50.0, 50.0);
            const double u = hold + p + m_integral;
            heat = std::clamp(u, 0.0, 100.0);
            cool = in.dualOutput ? std::clamp(-u, 0.0, 100.0) : 0;
            break;
        }
        }
    }
    m_out1 = std::clamp(heat, 0.0, in.out1Max);
    m_out2 = std::clamp(cool, 0.0, 100.0);
    const double target = ambient + heatGain * m_out1 / 100.0 - coolGain * m_out2 / 100.0;
    m_pv += (target - m_pv) * dt / tau;
    if (sensorLag > 0)
        m_measured += (m_pv - m_measured) * dt / std::max(dt, sensorLag);
}

}  // namespace kx
