// Where each quantity lives for a family: the KXA has its own layout of the
// 0x4700 block, the other three share one. 0 means the family lacks it.
#pragma once

#include "SimFamily.h"

#include <cstdint>

namespace kx {

struct RegisterLayout {
    uint16_t pv = 0x4700, sv = 0x4701;
    uint16_t out1 = 0x4702, out2 = 0x4703;  // output %, tenths
    uint16_t rangeHi = 0x4704, rangeLo = 0x4705;
    uint16_t alarmHi[3] = {0x4706, 0x4708, 0x470A};
    uint16_t alarmLo[3] = {0x4707, 0x4709, 0x470B};
    uint16_t alarmMode[3] = {0x4720, 0x4721, 0x4722};
    uint16_t pb = 0x470C, ti = 0x470D, td = 0x470E, iOffset = 0x470F;
    uint16_t hyst1 = 0x4713, hyst2 = 0x4714;
    uint16_t optionWord = 0x4717;  // KXB/KXC/KX3 status word, KXA 0x470F
    uint16_t inputType = 0x4718, ctrlMethod = 0x4719, heatCool = 0x471A;
    uint16_t pvOffset = 0x471D, lock = 0x471E;
    uint16_t runStop = 0x4723, unit = 0x4724, decimalPoint = 0x4725;
    uint16_t comWrite = 0x4726, autoTune = 0x4727;
    uint16_t statusByte = 0x4728, statusFlags = 0x4729;
    uint16_t version = 0x472A;  // also the unlock target
    uint16_t programRunning = 0x472B, programSv = 0x472C;
    uint16_t coldJunction = 0x472E, inputVoltage = 0x472F;
    uint16_t pvError = 0;  // KXA only
    uint16_t dumpStream = 0x474C, rampStream = 0x474D;
    uint16_t restoreCmd = 0x474E, clearCmd = 0x474F;
    uint16_t outputType1 = 0x4730;
    uint16_t calibFirst = 0x4730, calibLast = 0x4738;

    static RegisterLayout For(SimFamily f);
};

}  // namespace kx
