/*
 * Moves a set value through the program held in the registers. start() enters a step; advanceTo()
 * adds the time passed, lets nextStep() leave finished steps and interpolates between m_from and
 * m_target. A step's SV and time are read on entry, so a later change waits until the step is
 * entered again; last step, loop count and link are read when a step ends.
 */
#include "RampSoakRunner.h"

#include <algorithm>

namespace kx {

RampSoakRunner::RampSoakRunner(bool sixteenPatterns) : m_sixteen(sixteenPatterns) {}

uint16_t RampSoakRunner::svRegister(int pattern, int step) const
{
    // SV and time registers alternate. In the 8 x 8 layout, pattern 2, step 3 gives k = 19, so SV
    // is at 0x47A6 and time at 0x47A7.
    const int k = pattern * steps() + step;
    return uint16_t((m_sixteen ? 0x1200 : 0x4780) + 2 * k);
}

uint16_t RampSoakRunner::timeRegister(int pattern, int step) const
{
    return uint16_t(svRegister(pattern, step) + 1);
}

uint16_t RampSoakRunner::lastStepRegister(int p) const { return uint16_t((m_sixteen ? 0x1400 : 0x4768) + p); }
uint16_t RampSoakRunner::loopRegister(int p) const { return uint16_t((m_sixteen ? 0x1410 : 0x4770) + p); }
uint16_t RampSoakRunner::linkRegister(int p) const { return uint16_t((m_sixteen ? 0x1420 : 0x4778) + p); }

uint8_t RampSoakRunner::tableByte(const RegisterStore& regs, int index) const
{
    const int k = (index & 0xFF) / 4;
    const uint16_t reg = uint16_t(0x4780 + 2 * k + ((index & 2) ? 1 : 0));
    const uint16_t v = regs.get(reg);
    return (index & 1) ? uint8_t(v) : uint8_t(v >> 8);
}

void RampSoakRunner::start(const RegisterStore& regs, int pattern, int step, double fromSv, qint64 nowMs)
{
    m_pattern = std::clamp(pattern, 0, patterns() - 1);
    m_step = std::clamp(step, 0, steps() - 1);
    m_loopsDone = 0;
    m_sv = fromSv;
    m_running = true;
    m_held = false;
    m_stoppedByLink = false;
    m_lastMs = nowMs;
    enterStep(regs);
}

void RampSoakRunner::enterStep(const RegisterStore& regs)
{
    m_from = m_sv;
    // The cast keeps negative set values: 0xFFF6 becomes -10. The time register counts minutes.
    m_target = int16_t(regs.get(svRegister(m_pattern, m_step)));
    m_stepMs = qint64(regs.get(timeRegister(m_pattern, m_step))) * 60'000;
    m_elapsedMs = 0;
}

bool RampSoakRunner::nextStep(const RegisterStore& regs)
{
    m_sv = m_target;
    // The last-step register holds an index that is itself run: 3 means steps 0 to 3. The second
    // test bounds a value too large for the table.
    if (m_step < int(regs.get(lastStepRegister(m_pattern))) && m_step + 1 < steps()) {
        ++m_step;
    } else if (m_loopsDone < int(regs.get(loopRegister(m_pattern)))) {
        ++m_loopsDone;
        m_step = 0;
    } else {
        const int link = regs.get(linkRegister(m_pattern));
        if (link >= patterns()) {
            m_running = false;
            m_stoppedByLink = m_sixteen && link == 17;
            return false;
        }
        m_pattern = link;
        m_step = 0;
        m_loopsDone = 0;
    }
    enterStep(regs);
    return true;
}

void RampSoakRunner::setHeld(bool held, qint64 nowMs)
{
    m_held = held;
    m_lastMs = nowMs;
}

bool RampSoakRunner::advanceTo(const RegisterStore& regs, qint64 nowMs)
{
    if (!m_running)
        return false;
    if (!m_held)
        m_elapsedMs += std::max<qint64>(0, nowMs - m_lastMs);
    m_lastMs = nowMs;
    // A program of zero-length steps could loop for ever; give up after a
    // sweep over every step of every pattern and treat it as ended.
    for (int guard = 0; m_elapsedMs >= m_stepMs; ++guard) {
        if (guard > patterns() * steps() * 2) {
            m_running = false;
            return false;
        }
        // Time beyond the step's end carries over: 70 s spent in a 60 s step puts the next one 10
        // s in.
        const qint64 over = m_elapsedMs - m_stepMs;
        if (!nextStep(regs))
            return false;
        m_elapsedMs = over;
    }
    // The loop above ends only with m_elapsedMs below m_stepMs, so the divisor is not zero here.
    m_sv = m_from + (m_target - m_from) * double(m_elapsedMs) / double(m_stepMs);
    return true;
}

int RampSoakRunner::remainingSeconds() const
{
    if (!m_running)
        return 0;
    // Rounded up, so 1 ms left still shows as 1 second.
    return int((m_stepMs - m_elapsedMs + 999) / 1000);
}

}  // namespace kx
