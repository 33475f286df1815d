// A heated load: the PV falls towards the ambient temperature with a time
// constant and rises with the heating output (output 1); a cooling output
// (output 2) pulls it down. The controller closes the loop with PID, ON-OFF or
// a manual output, so trends and recordings move as on a real oven.
// Temperatures are in degrees, outputs in percent.
#pragma once

namespace kx {

class ThermalModel {
public:
    struct Inputs {
        double sv = 100.0;
        bool running = true;
        int method = 0;         // 0 PID, 1 ON-OFF, 2 manual, 3 program or fuzzy (as PID)
        double pb = 10.0;       // proportional band, degrees
        double ti = 240.0;      // integral time, s (0: none)
        double hysteresis = 1.0;
        double manualOut1 = 0, manualOut2 = 0;
        bool dualOutput = false;  // output 2 cools
        double out1Max = 100.0;
    };

    double ambient = 25.0;
    double heatGain = 400.0;  // degrees above ambient at full heating
    double coolGain = 150.0;
    double tau = 60.0;        // seconds
    double sensorLag = 0.0;   // seconds the sensor trails the load (0: none)

    // What the sensor reads (the load itself when it does not lag).
    double pv() const { return sensorLag > 0 ? m_measured : m_pv; }
    double out1() const { return m_out1; }
    double out2() const { return m_out2; }
    void setPv(double pv) { m_pv = m_measured = pv; }

    // Integrates `seconds` of time in small steps.
    void advance(double seconds, const Inputs& in);

private:
    void step(double dt, const Inputs& in);

    double m_pv = 25.0;
    double m_measured = 25.0;
    double m_out1 = 0, m_out2 = 0;
    double m_integral = 0;
    bool m_onOffHeating = true;
};

}  // namespace kx
