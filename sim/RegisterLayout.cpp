/*
 * Builds the register address table of a family by starting from the defaults of RegisterLayout
 * and overriding what differs. KXB keeps the defaults, KX3 and KXC change a few entries, and KXA
 * replaces many.
 */
#include "RegisterLayout.h"

namespace kx {

RegisterLayout RegisterLayout::For(SimFamily f)
{
    RegisterLayout l;
    if (f == SimFamily::KX3) {
        l.out1 = 0x4715;
        l.out2 = 0x4716;
        l.dumpStream = l.rampStream = 0;
    }
    if (f == SimFamily::KXC) {
        l.alarmHi[2] = l.alarmLo[2] = l.alarmMode[2] = 0;  // 0x470B, 0x4722 serve the line
    }
    if (f != SimFamily::KXA)
        return l;
    // One address can change its role between families: 0x4715 is out1 on KX3 but the first
    // alarm's mode here.
    l.out1 = 0x471E;  // whole percent, written through 0x472A
    l.out2 = 0;
    l.rangeHi = 0x4706;
    l.rangeLo = 0x4707;
    l.alarmHi[0] = 0x4702;
    l.alarmLo[0] = 0x4703;
    l.alarmHi[1] = 0x4704;
    l.alarmLo[1] = 0x4705;
    l.alarmHi[2] = l.alarmLo[2] = 0;
    l.alarmMode[0] = 0x4715;
    l.alarmMode[1] = 0x4716;
    l.alarmMode[2] = 0;
    l.pb = 0x4708;
    l.ti = 0x4709;
    l.td = 0x470A;
    l.hyst1 = 0x470B;
    l.hyst2 = 0;
    l.iOffset = 0x470E;
    l.optionWord = 0x470F;
    l.inputType = 0x4710;
    l.ctrlMethod = 0x4711;
    l.heatCool = 0x4718;
    l.pvOffset = 0x4714;
    l.lock = 0x4731;
    l.runStop = 0x4719;
    l.unit = 0x4717;
    l.decimalPoint = 0;
    l.comWrite = 0x471A;
    l.autoTune = 0x4729;
    l.statusByte = 0x471C;
    l.statusFlags = 0x471D;
    l.version = 0x471B;
    l.programRunning = l.programSv = 0;
    l.coldJunction = 0x471F;
    l.inputVoltage = 0x4728;
    l.pvError = 0x472B;
    l.dumpStream = 0x472F;
    l.rampStream = 0x474D;
    l.restoreCmd = 0x4724;
    l.clearCmd = 0x4725;
    l.outputType1 = 0x4720;
    // This range also contains outputType1 (0x4720), restoreCmd (0x4724) and clearCmd (0x4725), so
    // the address alone does not tell these uses apart.
    l.calibFirst = 0x4720;
    l.calibLast = 0x4727;
    return l;
}

}  // namespace kx
