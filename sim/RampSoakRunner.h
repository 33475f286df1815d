// Runs a controller's ramp/soak program: each step moves the set value in a
// straight line from where it stands to the step's SV over the step's time;
// a pattern repeats loop count + 1 times and then hands over to its link.
// Two layouts: 16 patterns x 16 steps (KX3, registers 0x1200/0x1400) and
// 8 x 8 (the other families, registers 0x4768..0x47FF).
#pragma once

#include "RegisterStore.h"

#include <QtGlobal>

namespace kx {

class RampSoakRunner {
public:
    explicit RampSoakRunner(bool sixteenPatterns);

    int patterns() const { return m_sixteen ? 16 : 8; }
    int steps() const { return m_sixteen ? 16 : 8; }
    uint16_t svRegister(int pattern, int step) const;
    uint16_t timeRegister(int pattern, int step) const;
    uint16_t lastStepRegister(int pattern) const;
    uint16_t loopRegister(int pattern) const;
    uint16_t linkRegister(int pattern) const;
    int endLink() const { return m_sixteen ? 16 : 8; }

    // The step table as the 0x474D stream delivers it (8-pattern layout):
    // entry k = SV high, SV low, time high, time low.
    uint8_t tableByte(const RegisterStore& regs, int index) const;

    void start(const RegisterStore& regs, int pattern, int step, double fromSv, qint64 nowMs);
    void stop() { m_running = false; }
    void setHeld(bool held, qint64 nowMs);
    // Moves the program on to nowMs. Returns true while it still runs.
    bool advanceTo(const RegisterStore& regs, qint64 nowMs);

    bool running() const { return m_running; }
    // Set when the program ended through a "Stop" link rather than "End".
    bool stoppedByLink() const { return m_stoppedByLink; }
    double sv() const { return m_sv; }
    int pattern() const { return m_pattern; }
    int step() const { return m_step; }
    int remainingSeconds() const;

private:
    void enterStep(const RegisterStore& regs);
    bool nextStep(const RegisterStore& regs);

    bool m_sixteen;
    bool m_running = false;
    bool m_held = false;
    bool m_stoppedByLink = false;
    int m_pattern = 0, m_step = 0, m_loopsDone = 0;
    double m_from = 0, m_target = 0, m_sv = 0;
    qint64 m_stepMs = 0;      // length of the current step
    qint64 m_elapsedMs = 0;   // time spent in it (not counting holds)
    qint64 m_lastMs = 0;
};

}  // namespace kx
