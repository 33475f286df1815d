#include "FamilyRegisters.h"

namespace kx {

namespace {

constexpr uint8_t S = RegSigned, RO = RegReadOnly, WO = RegWriteOnly, UL = RegNeedsUnlock,
                  C = RegComputed;
constexpr int TempMin = -1999, TempMax = 9999;  // tenths: -199.9 .. 999.9

// KX3 parameter words 0x1001 + n for n = 0..59 that alias common registers.
constexpr uint16_t kKx3Alias[60] = {
    0x4701, 0x4704, 0x4705, 0x4718, 0x4719, 0x471A, 0x471B, 0x471C, 0x471D, 0x471E,  // 0..9
    0x4720, 0x4721, 0x4722, 0x4706, 0x4707, 0x4708, 0x4709, 0x4715, 0x4716, 0x470A,  // 10..19
    0x470B, 0x4724, 0x4725, 0,      0,      0,      0,      0x470C, 0x470D, 0,       // 20..29
    0x470E, 0x470F, 0x4710, 0x4711, 0,      0x4712, 0x4713, 0x4714, 0,      0,       // 30..39
    0,      0,      0,      0,      0,      0,      0,      0x4756, 0,      0,       // 40..49
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 50..59
};

void DefineProgramRegisters(RegisterStore& r, bool sixteenPatterns)
{
    r.define(0x4762, 0, 0, 2);                            // program display mode
    for (uint16_t reg = 0x4763; reg <= 0x4766; ++reg)
        r.define(reg, 0, 0, 0xFFFF, RO | C);              // remaining s, min, step, pattern
    r.define(0x4767, 0, 0, sixteenPatterns ? 15 : 7);     // start pattern
    if (sixteenPatterns)
        return;
    r.define(0x474D, 0, 0, 0xFFFF, RO | C);               // ramp/soak dump
    for (int p = 0; p < 8; ++p) {
        r.define(uint16_t(0x4768 + p), 0, 0, 7);          // last step
        r.define(uint16_t(0x4770 + p), 0, 0, 99);         // loop count
        r.define(uint16_t(0x4778 + p), 8, 0, 8);          // link (8 = End)
    }
    for (int k = 0; k < 64; ++k) {
        r.define(uint16_t(0x4780 + 2 * k), 0, TempMin, TempMax, S);
        r.define(uint16_t(0x4781 + 2 * k), 0, 0, 900);
    }
}

void DefineKxa(RegisterStore& r, int version)
{
    r.define(0x4700, 250, TempMin, TempMax, S | RO | C);  // PV
    r.define(0x4701, 1000, TempMin, TempMax, S);          // SV
    r.define(0x4702, 50, TempMin, TempMax, S);            // alarm 1 high
    r.define(0x4703, 50, TempMin, TempMax, S);            // alarm 1 low
    r.define(0x4704, 100, TempMin, TempMax, S);           // alarm 2 high
    r.define(0x4705, 100, TempMin, TempMax, S);           // alarm 2 low
    r.define(0x4706, 4000, TempMin, TempMax, S);          // range high
    r.define(0x4707, 0, TempMin, TempMax, S);             // range low
    r.define(0x4708, 100, 1, 9999);                       // Pb
    r.define(0x4709, 240, 0, 9999);                       // Ti
    r.define(0x470A, 60, 0, 9999);                        // Td
    r.define(0x470B, 10, 0, 9999);                        // hysteresis
    r.define(0x470C, 100, 0, 100);                        // tune output high
    r.define(0x470D, 0, 0, 100);                          // tune output low
    r.define(0x470E, 0, 0, 100);                          // I offset (whole)
    r.define(0x470F, 0x0001, 0, 0x000F, C);               // option word
    r.define(0x4710, 1, 0, 18);                           // input type: K-Type2 (0.1 degree)
    r.define(0x4711, 0, 0, 3);                            // control method
    r.define(0x4712, 20, 1, 99);                          // control period
    r.define(0x4713, 0, 0, 100);                          // PD offset (whole)
    r.define(0x4714, 0, -999, 999, S);                    // PV offset
    r.define(0x4715, 1, 0, 13);                           // alarm 1 mode
    r.define(0x4716, 3, 0, 13);                           // alarm 2 mode
    r.define(0x4717, 1, 0, 2);                            // unit
    r.define(0x4718, 0, 0, 3);                            // heat/cool
    r.define(0x4719, 1, 0, 4);                            // run/stop
    r.define(0x471A, 1, 0, 1);                            // communication write
    r.define(0x471B, version, 0, 0xFFFF, C);              // version; unlock target
    r.define(0x471C, 0, 0, 0xFF, RO | C);                 // status byte
    r.define(0x471D, 1, 0, 0xFF, RO | C);                 // status flags
    r.define(0x471E, 0, 0, 100, RO | C);                  // output 1 % (whole)
    r.define(0x471F, 250, -999, 999, S | RO | C);         // cold junction
    r.define(0x4720, 0, 0, 5, UL);                        // output 1 type
    r.define(0x4721, 0, -999, 999, S | UL);               // RTD offset
    r.define(0x4722, 0, -999, 999, S | UL);               // RTD gain
    r.define(0x4723, 0, -999, 999, S | UL);               // cold-junction offset
    r.define(0x4724, 0, 0, 0xFFFF, UL | C);               // restore defaults
    r.define(0x4725, 0, 0, 0xFFFF, UL | C);               // clear PV adjustment
    r.define(0x4726, 0, -999, 999, S | UL);               // TC gain
    r.define(0x4727, 0, -999, 999, S | UL);               // TC offset
    r.define(0x4728, 0, 0, 0xFFFF, RO | C);               // input voltage
    r.define(0x4729, 0, 0, 1);                            // auto-tuning
    r.define(0x472A, 0, 0, 100, C);                       // output 1 % write (whole)
    r.define(0x472B, 0, 0, 0xFFFF, RO | C);               // PV error word
    r.define(0x472F, 0, 0, 0xFFFF, RO | C);               // parameter dump stream
    r.define(0x4731, 0, 0, 11);                           // lock, kept as 0, 2 or 4
    r.define(0x4733, 0, 0, 0xFFFF, RO);                   // read by the poll, unused
    r.define(0x474C, 0, 0, 0xFFFF, RO | C);               // the same dump, common address
    DefineProgramRegisters(r, false);
}

void DefineCommon(RegisterStore& r, SimFamily f, int version)
{
    const bool g = f == SimFamily::KX3, c = f == SimFamily::KXC, b = f == SimFamily::KXB;
    r.define(0x4700, 250, TempMin, TempMax, S | RO | C);  // PV
    r.define(0x4701, 1000, TempMin, TempMax, S);          // SV
    r.define(0x4702, 0, 0, 1000, C);                      // output 1 %
    r.define(0x4703, 0, 0, 1000, C);                      // output 2 %
    r.define(0x4704, 4000, TempMin, TempMax, S);          // range high
    r.define(0x4705, 0, TempMin, TempMax, S);             // range low
    r.define(0x4706, 50, TempMin, TempMax, S);            // alarm 1 high
    r.define(0x4707, 50, TempMin, TempMax, S);            // alarm 1 low
    r.define(0x4708, 100, TempMin, TempMax, S);           // alarm 2 high
    r.define(0x4709, 100, TempMin, TempMax, S);           // alarm 2 low
    r.define(0x470A, 3000, TempMin, TempMax, S);          // alarm 3 high
    if (c)
        r.define(0x470B, 0, 0, 0xFFFF, C);                // station and line settings
    else
        r.define(0x470B, 0, TempMin, TempMax, S);         // alarm 3 low
    r.define(0x470C, 100, 1, 9999);                       // Pb
    r.define(0x470D, 240, 0, 9999);                       // Ti
    r.define(0x470E, 60, 0, 9999);                        // Td
    r.define(0x470F, 0, 0, 1000);                         // I offset
    r.define(0x4710, 0, 0, 1000);                         // PD offset
    r.define(0x4711, 100, 1, 999);                        // P coefficient
    r.define(0x4712, 0, -999, 999, S);                    // dead band
    r.define(0x4713, 10, 0, 9999);                        // hysteresis 1
    r.define(0x4714, 10, 0, 9999);                        // hysteresis 2
    if (g) {
        r.define(0x4715, 0, 0, 1000, C);                  // output 1 %
        r.define(0x4716, 0, 0, 1000, C);                  // output 2 %
    } else {
        r.define(0x4715, 100, 0, 100);                    // tune output high
        r.define(0x4716, 0, 0, 100);                      // tune output low
    }
    r.define(0x4717, 0x0001, 0, 0xFFFF, C);               // status / option word
    r.define(0x4718, 0, 0, g ? 19 : 17);                  // input type: K
    r.define(0x4719, 0, 0, 3);                            // control method
    r.define(0x471A, 0, 0, g ? 7 : 3);                    // heat/cool, KXC output 1 function
    r.define(0x471B, g ? 200 : 20, 1, g ? 990 : 99);      // control period 1
    r.define(0x471C, g ? 200 : 20, 1, g ? 990 : 99);      // control period 2
    r.define(0x471D, 0, -999, 999, S);                    // PV offset
    r.define(0x471E, 0, 0, 11);                           // lock
    if (g)
        r.define(0x471F, 0x0704, 0, 0xFFFF, RO);          // output configuration
    else
        r.define(0x471F, c ? 2 : 0, 0, c ? 2 : 3);        // system alarm / output 2 function
    const int alarmMax = g ? 19 : 13;
    r.define(0x4720, 1, 0, alarmMax);                     // alarm 1 mode
    r.define(0x4721, 3, 0, alarmMax);                     // alarm 2 mode
    if (c)
        r.define(0x4722, 0, 0, 1, C);                     // synchronise command
    else
        r.define(0x4722, 0, 0, alarmMax);                 // alarm 3 mode
    r.define(0x4723, 1, 0, 4);                            // run/stop
    r.define(0x4724, 1, 0, 2);                            // unit: C
    r.define(0x4725, 1, 0, 3);                            // decimal point
    r.define(0x4726, 1, 0, 1);                            // communication write
    r.define(0x4727, 0, 0, 1);                            // auto-tuning
    r.define(0x4728, 0, 0, 0xFF, RO | C);                 // status byte
    r.define(0x4729, 0x81, 0, 0xFF, RO | C);              // status flags
    r.define(0x472A, version, 0, 0xFFFF, C);              // version; unlock target
    r.define(0x472B, 0, 0, 1, RO | C);                    // program running
    r.define(0x472C, 0, TempMin, TempMax, S | RO | C);    // program SV
    r.define(0x472D, 0, 0, 0xFFFF, RO);
    r.define(0x472E, 250, -999, 999, S | RO | C);         // cold junction
    r.define(0x472F, 0, 0, 0xFFFF, RO | C);               // input voltage
    r.define(0x4730, 0, 0, 5, UL);                        // output 1 type
    r.define(0x4731, 0, 0, 2, UL);                        // output 2 type
    for (uint16_t reg = 0x4732; reg <= 0x4738; ++reg)      // calibration
        r.define(reg, 0, -999, 999, S | UL);
    if (!g)
        r.define(0x474C, 0, 0, 0xFFFF, C | (b ? UL : RO)); // parameter dump (KXB: byte writes)
    r.define(0x474E, 0, 0, 0xFFFF, UL | C);               // restore defaults
    r.define(0x474F, 0, 0, 0xFFFF, UL | C);               // clear PV adjustment
    r.define(0x4751, c ? 0x47 : 0, 0, 0x7F, RO | C);       // security word
    DefineProgramRegisters(r, g);
    if (b) {
        r.define(0x1017, 0, 0, 3);
        for (uint16_t reg = 0x1018; reg <= 0x101E; ++reg)
            r.define(reg, 0, -32768, 32767, S);
    }
    if (c) {
        for (uint16_t reg = 0x106B; reg <= 0x1070; ++reg)
            r.define(reg, 0, 0, 0xFFFF, WO | C);          // security keys
    }
    if (!g)
        return;

    r.define(0x4756, 0, 0, 6);                            // PID set in use
    r.define(0x475F, 1000, TempMin, TempMax, S | C);      // SV of that set
    r.define(0x4760, 0, 0, 15);                           // start step
    r.define(0x4761, 0, 0, 0xFFFF, RO);                   // reserved: read with 0x4760..0x4767
    // Parameter words: aliases of the common block, the rest words of their own.
    for (int n = 0; n < 60; ++n)
        if (kKx3Alias[n] == 0)
            r.define(uint16_t(0x1001 + n), 0, -32768, 32767, S);
    r.define(0x1100, 1000, 0, 9999);                      // PV gain 1.000
    r.define(0x1101, 100, 0, 9999);                       // PV filter range 1.00
    r.define(0x1102, 1, 0, 50);                           // PV filter
    r.define(0x1103, 0, 0, 3);                            // output inversion bits
    r.define(0x1104, 10, 0, 9999);                        // SV slope
    r.define(0x1105, 1, 0, 4);                            // remote input type
    r.define(0x1106, 0, 0, 1);                            // tuning mode
    r.define(0x1107, 0, 0, 0xFFFF);
    for (uint16_t reg = 0x1108; reg <= 0x110A; ++reg)
        r.define(reg, 0, 0, 15);                          // alarm option bits
    for (uint16_t reg = 0x110B; reg <= 0x110D; ++reg)
        r.define(reg, 0, 0, 9999);                        // alarm delay
    r.define(0x110E, 1000, 0, 1000);                      // output 1 limit high
    r.define(0x110F, 0, 0, 1000);
    r.define(0x1110, 1000, 0, 1000);                      // output 2 limit high
    r.define(0x1111, 0, 0, 1000);
    r.define(0x1112, 0, 0, 9999);                         // wait SV
    r.define(0x1113, 0, 0, 999);                          // wait time
    r.define(0x1114, 0, 0, 9999);                         // program start slope
    r.define(0x1115, 0, 0, 0xFFFF);
    r.define(0x1116, 100, 0, 100);                        // output 1 high
    r.define(0x1117, 0, 0, 100);
    r.define(0x1118, 100, 0, 100);                        // output 2 high
    r.define(0x1119, 0, 0, 100);
    r.define(0x111A, 100, 0, 100);                        // retransmission high
    r.define(0x111B, 0, 0, 100);
    for (uint16_t reg = 0x111C; reg <= 0x111E; ++reg)
        r.define(reg, 0, 0, 4);                           // event input functions
    r.define(0x111F, 0, 0, 0xFFFF);
    r.define(0x1120, 0, 0, 3);                            // SV control
    r.define(0x1121, 0, -9999, 9999, S);                  // remote offset
    r.define(0x1122, 0, -9999, 9999, S);                  // remote gain
    r.define(0x1123, 0, 0, 0xFFFF);
    r.define(0x1124, 0, 0, 1);                            // SV slope unit
    r.define(0x1125, 0, 0, 0xFFFF);
    r.define(0x1126, 0, 0, 0xFFFF);
    r.define(0x1127, 10, 0, 99);                          // fuzzy gain
    r.define(0x1128, 0, 0, 9999);                         // fuzzy dead band
    r.define(0x1129, 0, 0, 1, C);                         // end of a ramp/soak write
    r.define(0x112A, 0, 0, 0xFFFF, C);                    // menu item select / hide
    r.define(0x112B, 0, 0, 0xFFFF, C);                    // menu item level
    r.define(0x112C, 0, 0, 1);                            // CT1 range
    r.define(0x112D, 0, 0, 1);                            // CT2 range
    r.define(0x112E, 10000, -19999, 19999, S);            // remote high display
    r.define(0x112F, 0, -19999, 19999, S);                // remote low display
    r.define(0x1180, 0x002F, 0, 0xFFFF, RO);              // fitted options
    r.define(0x1181, 0, 0, 0xFFFF, RO);
    for (uint16_t reg = 0x1182; reg <= 0x1183; ++reg)
        r.define(reg, 0, 0, 0xFFFF, RO | C);              // CT currents
    for (uint16_t reg = 0x1184; reg <= 0x1188; ++reg)
        r.define(reg, 0, 0, 0xFFFF, RO);
    r.define(0x1189, 0, 0, 7, RO | C);                    // event inputs
    r.define(0x118A, 0, 0, 0xFFFF, RO);
    r.define(0x118B, 12000, 0, 0xFFFF, RO | C);           // remote input, mA x 1000
    for (uint16_t reg = 0x11B0; reg <= 0x11B5; ++reg)
        r.define(reg, 250, TempMin, TempMax, S | RO | C); // alarm peaks
    r.define(0x11B6, 10, -999, 999, S | RO | C);           // cold-junction voltage
    for (int k = 0; k < 256; ++k) {
        r.define(uint16_t(0x1200 + 2 * k), 0, TempMin, TempMax, S);  // step SV
        r.define(uint16_t(0x1201 + 2 * k), 0, 0, 900);               // step time
    }
    for (int p = 0; p < 16; ++p) {
        r.define(uint16_t(0x1400 + p), 0, 0, 15);
        r.define(uint16_t(0x1410 + p), 0, 0, 99);
        r.define(uint16_t(0x1420 + p), 16, 0, 17);        // 16 = End, 17 = Stop
    }
}

}  // namespace

void FamilyRegisters::Define(RegisterStore& store, SimFamily family, int firmwareVersion)
{
    if (family == SimFamily::KXA)
        DefineKxa(store, firmwareVersion);
    else
        DefineCommon(store, family, firmwareVersion);
}

uint16_t FamilyRegisters::Kx3Alias(uint16_t reg)
{
    if (reg < 0x1001 || reg > 0x103C)
        return 0;
    return kKx3Alias[reg - 0x1001];
}

}  // namespace kx
