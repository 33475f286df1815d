// The parameter page of the active controller as words read from it. Every
// field is the 16-bit register word (raw), decoded and shown by the page.
#pragma once

#include <array>

namespace kx {

struct PageValues {
    int inputType = 0;
    int unit = 0;
    int decimalPoint = 0;
    int controlMethod = 0;
    int svControl = 0;         // KX3 SV control mode
    int pidSet = 0;            // KX3 PID set in use (6 = AUTO)
    int controlPeriod1 = 0;
    int controlPeriod2 = 0;
    int pvOffset = 0;
    int lockIndex = 0;
    int systemAlarm = 0;       // KXB
    int outputConfig = 0;      // KX3 output configuration word
    int outputConfigSeen = 8;  // the last one applied to the page
    int pb = 0, ti = 0, td = 0;
    int hysteresis1 = 0, hysteresis2 = 0;
    int iOffset = 0, pdOffset = 0;
    int pCoefficient = 0;
    int deadBand = 0;
    int rangeHigh = 0, rangeLow = 0;
    std::array<int, 3> alarmMode{};
    std::array<int, 3> alarmHigh{};
    std::array<int, 3> alarmLow{};
    std::array<int, 3> alarmOption{};  // KX3: bit 0 standby, 1 inverse, 2 hold, 3 peak
    std::array<int, 3> alarmDelay{};
    int tuneOutHigh = 0, tuneOutLow = 0;
    // KX3 output high/low of output 1, output 2 and retransmission.
    std::array<int, 3> outputHigh{};
    std::array<int, 3> outputLow{};
    int remoteOffset = 0, remoteGain = 0;
    int fuzzyGain = 0, fuzzyDeadband = 0;
    int pvGain = 0, pvFilter = 0, pvFilterRange = 0;
    int outputInversion = 0;
    int svSlope = 0;
    int remoteType = 0;
    int tuningMode = 0;
    int executionWord = 0;     // KX3 0x4717, bits 8..12
    int waitSv = 0, waitTime = 0;
    int programStartSlope = 0;
    int startPattern = 0, startStep = 0;
    int remoteHigh = 0, remoteLow = 0;
    int ct1Range = 0, ct2Range = 0;
    // Calibration (factory mode, and always on KX3).
    int outputType1 = 0, outputType2 = 0;
    int rtdOffset = 0, rtdGain = 0;
    int tcOffset = 0, tcGain = 0;
    int coldJunctionOffset = 0;
    int mvOffset = 0, mvGain = 0;
};

}  // namespace kx
