// Ramp/soak in both layouts, KX3 menu attributes, KXC security and the KXC
// line-settings register, each through the bus as the program drives them.
#include "SimTestClient.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

struct FeatureBus : ::testing::Test {
    SimBus bus;
    SimTestClient m {bus, Line("9600-7E1-ASCII")};
    void SetUp() override { bus.setWireTime(false); }
};

int Sv(int k) { return (k * 37) % 2000 - 500; }  // includes negative set values
int Time(int k) { return (k * 13) % 901; }

TEST_F(FeatureBus, EightPatternProgramWrittenAndReadBackThroughTheStreams)
{
    bus.addController(Unit(1, SimFamily::KXB));
    // The 153 writes cover 0x4767..0x47FF in order.
    for (int w = 0; w <= 152; ++w) {
        int v;
        if (w == 0) v = 2;
        else if (w <= 8) v = w - 1;              // last step
        else if (w <= 16) v = w - 9 + 1;         // loop count
        else if (w <= 24) v = (w - 17 + 1) % 9;  // link
        else v = (w % 2) ? Sv((w - 25) / 2) : Time((w - 26) / 2);
        ASSERT_EQ(m.write(1, 0x4767 + w, v & 0xFFFF), 0) << w;
    }
    std::array<uint8_t, 256> param {}, table {};
    for (int i = 0; i < 256; ++i) {
        const int a = *m.readWord(1, 0x474C), b = *m.readWord(1, 0x474D);
        param[size_t(a >> 8)] = uint8_t(a);
        table[size_t(b >> 8)] = uint8_t(b);
    }
    EXPECT_EQ(param[231], 2);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(param[232 + p], p);
        EXPECT_EQ(param[240 + p], p + 1);
        EXPECT_EQ(param[248 + p], (p + 1) % 9);
    }
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(int16_t(table[4 * k] << 8 | table[4 * k + 1]), Sv(k)) << k;
        EXPECT_EQ(table[4 * k + 2] << 8 | table[4 * k + 3], Time(k)) << k;
    }
    EXPECT_EQ(m.write(1, 0x4781, 901), 3);  // beyond 15:00
}

TEST_F(FeatureBus, SixteenPatternProgramReadsBackWordForWord)
{
    bus.addController(Unit(4, SimFamily::KX3));
    ASSERT_EQ(m.write(4, 0x4767, 15), 0);
    ASSERT_EQ(m.write(4, 0x4760, 3), 0);
    for (int p = 0; p < 16; ++p) {
        ASSERT_EQ(m.write(4, 0x1400 + p, 15 - p), 0);
        ASSERT_EQ(m.write(4, 0x1410 + p, p), 0);
        ASSERT_EQ(m.write(4, 0x1420 + p, 17 - (p % 3)), 0);
    }
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(m.write(4, 0x1200 + 2 * k, Sv(k) & 0xFFFF), 0);
        ASSERT_EQ(m.write(4, 0x1201 + 2 * k, Time(k)), 0);
    }
    ASSERT_EQ(m.write(4, 0x1129, 1), 0);  // the last item of the program's write
    for (int n = 0; n < 560; ++n) {
        const int w = *m.readWord(4, 0x1200 + n);
        if (n < 512)
            EXPECT_EQ(w, ((n % 2) ? Time(n / 2) : Sv(n / 2)) & 0xFFFF) << n;
        else if (n < 528)
            EXPECT_EQ(w, 15 - (n - 512));
        else if (n >= 544)
            EXPECT_EQ(w, 17 - ((n - 544) % 3));
    }
    EXPECT_EQ(m.readWord(4, 0x4767), 15);
    EXPECT_EQ(m.write(4, 0x1420, 18), 3);
    EXPECT_EQ(m.write(4, 0x4767, 16), 3);
}

TEST_F(FeatureBus, RunningProgramShowsPatternStepAndRemainingTime)
{
    bus.addController(Unit(2, SimFamily::KXB));
    // Pattern 0: 100.0 in 10 min, then hold 20 min (factory program).
    ASSERT_EQ(m.write(2, 0x4719, 3), 0);  // control by ramp/soak
    EXPECT_EQ(m.readWord(2, 0x472B), 1);
    EXPECT_EQ(m.readWord(2, 0x4717).value() & 0x20, 0x20);
    m.now += 5 * 60'000;
    const auto d = m.readWords(2, 0x4762, 6);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[3], 0);                      // step
    EXPECT_EQ((*d)[4], 0);                      // pattern
    EXPECT_NEAR((*d)[1], 5 * 60, 2);            // remaining seconds
    EXPECT_EQ((*d)[2], (*d)[1] / 60);           // remaining minutes
    const int programSv = *m.readWord(2, 0x472C);
    EXPECT_GT(programSv, 250);
    EXPECT_LT(programSv, 1000);
    m.now += 6 * 60'000;
    EXPECT_EQ(m.readWord(2, 0x4765), 1);        // into the hold step
    EXPECT_EQ(m.readWord(2, 0x472C), 1000);
    ASSERT_EQ(m.write(2, 0x4723, 0), 0);        // stop
    EXPECT_EQ(m.readWord(2, 0x472B), 0);
}

TEST_F(FeatureBus, MenuAttributesSelectReadAndWrite)
{
    bus.addController(Unit(4, SimFamily::KX3));
    // Reading item 105: select, then level and hide.
    ASSERT_EQ(m.write(4, 0x112A, 0x2069), 0);
    EXPECT_EQ(m.readWord(4, 0x112B), 0);
    EXPECT_EQ(m.readWord(4, 0x112A), 1);
    // Item 210 to "Initial setting" and "Show", then read back.
    ASSERT_EQ(m.write(4, 0x112B, 0x20D2), 0);
    ASSERT_EQ(m.write(4, 0x112A, 0x00D2), 0);
    ASSERT_EQ(m.write(4, 0x112A, 0x20D2), 0);
    EXPECT_EQ(m.readWord(4, 0x112B), 2);
    EXPECT_EQ(m.readWord(4, 0x112A), 0);
    EXPECT_EQ(m.readWords(4, 0x1128, 8)->at(3), 2);  // page group 27 includes it
    // Codes outside the menus and attributes beyond the lists are refused.
    for (int bad : {0x2000 + 127, 0x2000 + 236, 0x2000 + 333, 0x3000 + 101, 0x2000 + 200})
        EXPECT_EQ(m.write(4, 0x112A, bad), 3) << std::hex << bad;
    EXPECT_EQ(m.write(4, 0x112B, 0x3000 + 101), 3);
    bus.addController(Unit(2, SimFamily::KXB));
    EXPECT_EQ(m.write(2, 0x112A, 0x2069), 2);
}

TEST_F(FeatureBus, KxcKeysChangeTheLevelOnlyWhenRight)
{
    auto cfg = Unit(3, SimFamily::KXC);
    cfg.keys = {0x1111, 0x2222, 0x3333};
    bus.addController(cfg);
    EXPECT_EQ(m.readWord(3, 0x4751), 8 << 3 | 7);
    EXPECT_EQ(m.write(3, 0x106D, 0x3333), 0);        // to "PV,SV"
    EXPECT_EQ(m.readWord(3, 0x4751).value() >> 3, 2);
    EXPECT_EQ(m.readError(3, 0x470C), 4);            // restricted: PID not readable
    EXPECT_EQ(m.readError(3, 0x4700, 2), 0);         // PV and SV are
    EXPECT_EQ(m.readError(3, 0x4728), 0);
    EXPECT_EQ(m.write(3, 0x4701, 900), 0);           // level 2 may set the SV
    EXPECT_EQ(m.write(3, 0x4727, 1), 4);             // but not start auto-tuning
    EXPECT_EQ(m.write(3, 0x106C, 0x9999), 3);        // wrong key: no change
    EXPECT_EQ(m.readWord(3, 0x4751).value() >> 3, 2);
    EXPECT_EQ(m.write(3, 0x106C, 0x2222), 0);
    EXPECT_EQ(m.readWord(3, 0x4751).value() >> 3, 4);
    EXPECT_EQ(m.readError(3, 0x470C), 0);
    EXPECT_EQ(m.write(3, 0x470C, 50), 4);            // level 4 reads all, writes SV/AT
    EXPECT_EQ(m.write(3, 0x106B, 0x0042), 0);        // not the level-1 key: locked
    EXPECT_EQ(m.readWord(3, 0x4751).value() >> 3, 1);
    EXPECT_EQ(m.write(3, 0x4701, 900), 4);
    EXPECT_EQ(m.write(3, 0x106F, 0x2222), 0);        // switches key 2 off
    EXPECT_EQ(m.readWord(3, 0x4751).value() & 7, 0b101);
    EXPECT_EQ(m.write(3, 0x106B, 0x1111), 0);
    EXPECT_EQ(m.readWord(3, 0x4751).value() >> 3, 8);
    EXPECT_EQ(m.readError(3, 0x106B), 2);            // keys cannot be read back
}

TEST_F(FeatureBus, LineSettingsTakeEffectAfterTheEcho)
{
    bus.addController(Unit(1, SimFamily::KXC));
    EXPECT_EQ(m.readWord(1, 0x470B), 0x01A5);
    // Station 1 to 5 at the same settings: the echo still comes from 1.
    EXPECT_EQ(m.write(1, 0x470B, 0x05A5), 0);
    EXPECT_FALSE(m.readWord(1, 0x4700));
    EXPECT_TRUE(m.readWord(5, 0x4700));
    // To 19200, 8 bits, no parity, 2 stop bits, RTU.
    EXPECT_EQ(m.write(5, 0x470B, 0x0532), 0);
    EXPECT_FALSE(m.readWord(5, 0x4700));
    SimTestClient rtu {bus, Line("19200-8N2-RTU"), m.now};
    EXPECT_TRUE(rtu.readWord(5, 0x4700));
    SimTestClient near {bus, Line("19200-8N1-RTU"), rtu.now};
    EXPECT_FALSE(near.readWord(5, 0x4700));
    // Combinations no controller offers are refused: RTU with 7 bits, 8E2.
    EXPECT_EQ(rtu.write(5, 0x470B, 0x05B2), 3);
    EXPECT_EQ(rtu.write(5, 0x470B, 0x0534 & ~1), 3);
    EXPECT_EQ(rtu.write(5, 0x470B, 0x00A5), 3);      // address 0
}

TEST_F(FeatureBus, SynchroniseGivesTheOtherKxcTheSameSettingsCountingUp)
{
    bus.addController(Unit(1, SimFamily::KXC));
    bus.addController(Unit(7, SimFamily::KXC, "38400-8N1-RTU"));
    bus.addController(Unit(9, SimFamily::KXB));
    bus.addController(Unit(3, SimFamily::KXC, "4800-8E1-ASCII"));
    EXPECT_EQ(m.write(1, 0x4722, 1), 0);
    EXPECT_EQ(bus.controller(1).address(), 2);
    EXPECT_EQ(bus.controller(3).address(), 3);
    EXPECT_EQ(bus.controller(3).line(), Line("9600-7E1-ASCII"));
    EXPECT_EQ(bus.controller(2).address(), 9);  // a KXB is not touched
    EXPECT_TRUE(m.readWord(2, 0x4700));
    EXPECT_EQ(m.write(1, 0x4722, 2), 3);
}

}  // namespace
