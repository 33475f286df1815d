// The kxsim command line and controller SPEC parsing.
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// One command line that sets many options at once. A SPEC is an address and a family, then
// optional fields separated by colons. The two controllers differ in which fields they give, so
// both given values and defaults are checked.
TEST(SimOptions, SpecWithLineAndOptions)
{
    SimOptions o;
    QString err;
    ASSERT_TRUE(SimOptions::Parse({"--com", "5", "--controller", "7:kxc:38400-8N1-RTU:fw=2.1A:keys=1111/2222/3333:level=4",
                                   "--controller", "2:KXB:boot:bootfault=verify", "--wire-time", "off", "--turnaround", "0",
                                   "--faults", "drop=0.1", "--seed", "42", "--verbose"},
                                  &o, &err))
        << err.toStdString();
    EXPECT_EQ(o.com, 5);
    ASSERT_EQ(o.controllers.size(), 2);
    const SimControllerConfig& c = o.controllers[0];
    EXPECT_EQ(c.address, 7);
    // The family was typed in lower case, so its name is matched without regard to case.
    EXPECT_EQ(c.family, SimFamily::KXC);
    EXPECT_TRUE(c.line.rtu);
    EXPECT_EQ(c.line.baud, 38400);
    // The digits around the point are read as hexadecimal, one byte each: 2.1A gives 0x02 and
    // 0x1A. The keys are hexadecimal too, so 3333 is 0x3333.
    EXPECT_EQ(c.firmwareVersion, 0x021A);
    EXPECT_EQ(c.keys[2], 0x3333);
    EXPECT_EQ(c.securityLevel, 4);
    // The second SPEC names no line settings and falls back to this default.
    EXPECT_EQ(o.controllers[1].line.text(), QStringLiteral("9600-7E1-ASCII"));
    EXPECT_EQ(o.controllers[1].bootFault, QStringLiteral("verify"));
    EXPECT_FALSE(o.wireTime);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_TRUE(o.verbose);
}

TEST(SimOptions, DemoIsOneOfEachFamilyOnCom3)
{
    SimOptions o;
    QString err;
    ASSERT_TRUE(SimOptions::Parse({"--demo", "--ports-dir", "/tmp/x"}, &o, &err));
    ASSERT_EQ(o.controllers.size(), 4);
    // No --com was given, so the port number comes from --demo itself.
    EXPECT_EQ(o.com, 3);
    EXPECT_EQ(o.controllers[3].family, SimFamily::KX3);
    EXPECT_EQ(o.controllers[3].address, 4);
    EXPECT_EQ(o.portsDir, QStringLiteral("/tmp/x"));
}

TEST(SimOptions, BadLinesAreRefusedWithAReason)
{
    // Each entry is a complete command line, and apart from the first and the last few it is built
    // around a valid controller, so the refusal comes from the one item under test. 99999999999
    // does not fit 32 bits, and 70000 is above the highest TCP port, 65535. nan needs care in the
    // parser: it compares false with everything, so a check for "below the minimum or above the
    // maximum" would let it through.
    const QStringList bad[] = {
        {},                                                   // no controller
        {"--controller", "0:KXB"},                            // address
        {"--controller", "1:KXD"},                            // family
        {"--controller", "1:KXB:9600-7N1-ASCII"},             // 9-bit character the units lack
        {"--controller", "1:KXB:9600-7E1-RTU"},               // RTU needs 8 data bits
        {"--controller", "1:KXB:1200-8N1-RTU"},               // baud
        {"--controller", "1:KXB", "--controller", "1:KXA"},   // same address twice
        {"--controller", "1:KXB:keys=1234/5678/9ABC"},        // keys only on a KXC
        {"--controller", "1:KXC:boot"},                       // a KXC is sent to its loader
        {"--controller", "1:KXA:bootfault=erase"},            // no boot loader
        {"--controller", "1:KXB:bootfault=flash"},
        {"--controller", "1:KXB", "--com", "13"},
        {"--controller", "1:KXB", "--wire-time", "maybe"},
        {"--controller", "1:KXB", "--faults", "drop=3"},
        // numbers outside what the simulator can hold
        {"--controller", "1:KXB", "--faults", "slow=1e10"},
        {"--controller", "1:KXB", "--faults", "vanish=1e10"},
        {"--controller", "1:KXB", "--faults", "vanish@1=2.5"},
        {"--controller", "1:KXB", "--faults", "slow=nan"},
        {"--controller", "1:KXB", "--faults", "drop=nan"},
        {"--controller", "1:KXB", "--faults", "slow=inf"},
        {"--controller", "1:KXB", "--faults", "sensor=2.5"},
        {"--controller", "1:KXB", "--faults", "drop@99999999999=0.1"},
        {"--controller", "99999999999:KXB"},
        {"--controller", "1:KXB:fw=999.00"},
        {"--controller", "1:KXB", "--turnaround", "99999999999"},
        {"--controller", "1:KXB", "--turnaround", "-1"},
        {"--controller", "1:KXB", "--seed", "-1"},
        {"--controller", "1:KXB", "--seed", "99999999999"},
        {"--controller", "1:KXB", "--com", "99999999999"},
        {"--controller", "1:KXB", "--com", "2", "--serial-device", "/dev/ttyUSB0"},
        {"--controller", "1:KXB", "--listen", "tcp://127.0.0.1"},
        {"--controller", "1:KXB", "--listen", "rfc2217://127.0.0.1:4001"},
        {"--controller", "1:KXB", "--listen", "tcp://127.0.0.1:70000"},
        {"--controller", "1:KXB", "--listen", "tcp://127.0.0.1:0", "--com", "4"},
        {"--demo", "--controller", "1:KXB"},
        {"--frobnicate"},
    };
    // Fresh options and a fresh error text for each line, so nothing left by one refusal can
    // satisfy the checks of the next. The arguments are printed on failure because the entries
    // have no names.
    for (const QStringList& args : bad) {
        SimOptions o;
        QString err;
        EXPECT_FALSE(SimOptions::Parse(args, &o, &err)) << args.join(' ').toStdString();
        // A refusal must also explain itself; returning false with an empty text fails here.
        EXPECT_FALSE(err.isEmpty());
    }
}

}  // namespace
