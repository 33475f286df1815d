// The simulator on a real pseudo-terminal: a Modbus RTU master we did not
// write (libmodbus) and the program's own Qt port both talk to it.
#include "SimTestClient.h"

#include "serial/QtSerialPort.h"
#include "sim/PtyLine.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#ifdef KX_HAVE_LIBMODBUS
#include <modbus/modbus.h>
#endif

using namespace kx;
using namespace kx::test;

namespace {

#ifdef KX_HAVE_LIBMODBUS
// The libmodbus calls block until a reply or a time-out, so they run on their own thread while the
// test's thread turns the event loop and lets the simulator answer. The thread only records into
// res; the checks wait until it has been joined.
TEST(PtyLine, LibmodbusMasterAcceptsEveryReply)
{
    EnsureCoreApp();
    SimBus bus;
    bus.setWireTime(false);
    bus.addController(Unit(1, SimFamily::KXB, "38400-8N1-RTU"));
    bus.addController(Unit(4, SimFamily::KX3, "38400-8N1-RTU"));
    PtyLine line(bus);
    QString error;
    ASSERT_TRUE(line.start(&error)) << error.toStdString();

    // The start values are the opposite of the expected outcome: calls that should succeed start
    // at -1 and the two that should fail start at 0, so a call that never ran cannot pass.
    struct Result {
        int identRc = -1, svRc = -1, writeRc = -1, multiRc = -1, readBack = -1;
        int missingRc = 0, missingErrno = 0, rangeRc = 0, rangeErrno = 0, kx3Rc = -1;
        uint16_t sv[2] {}, kx3[8] {};
    } res;
    std::atomic<bool> done {false};
    const std::string path = line.devicePath().toStdString();
    std::thread master([&] {
        modbus_t* ctx = modbus_new_rtu(path.c_str(), 38400, 'N', 8, 1);
        if (ctx && modbus_connect(ctx) == 0) {
            modbus_set_response_timeout(ctx, 1, 0);
            modbus_set_slave(ctx, 1);
            res.svRc = modbus_read_registers(ctx, 0x4700, 2, res.sv);
            res.writeRc = modbus_write_register(ctx, 0x4701, 1234);
            const uint16_t two[2] = {500, 450};
            res.multiRc = modbus_write_registers(ctx, 0x4706, 2, two);
            uint16_t v = 0;
            if (modbus_read_registers(ctx, 0x4701, 1, &v) == 1)
                res.readBack = v;
            // Unit 1 has no register 0x1100, so this read must fail. errno is copied at once and
            // on this thread, because it is kept per thread and a later call may overwrite it.
            res.missingRc = modbus_read_registers(ctx, 0x1100, 1, &v);
            res.missingErrno = errno;
            res.rangeRc = modbus_write_register(ctx, 0x4718, 99);
            res.rangeErrno = errno;
            modbus_set_slave(ctx, 4);
            res.kx3Rc = modbus_read_registers(ctx, 0x1182, 8, res.kx3);
            modbus_close(ctx);
        }
        if (ctx)
            modbus_free(ctx);
        // Set outside the connect branch, so a master that could not connect ends the wait too.
        done = true;
    });
    // Seven requests with a one-second time-out come to about 7 s on a silent line, which still
    // fits the 10 s allowed here.
    const bool finished = WaitUntil([&] { return done.load(); }, 10'000);
    // Joined before the assertion, because leaving the test with a joinable std::thread would
    // terminate the process.
    master.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(res.svRc, 2);
    // Word 1 of the read from 0x4700 is register 0x4701, read before 1234 was written to it.
    EXPECT_EQ(res.sv[1], 1000);
    EXPECT_EQ(res.writeRc, 1);
    EXPECT_EQ(res.multiRc, 2);
    EXPECT_EQ(res.readBack, 1234);
    EXPECT_EQ(res.missingRc, -1);
    EXPECT_EQ(res.missingErrno, EMBXILADD);
    EXPECT_EQ(res.rangeRc, -1);
    EXPECT_EQ(res.rangeErrno, EMBXILVAL);
    EXPECT_EQ(res.kx3Rc, 8);
    // The block write started at 0x4706, so its second word, 450, must be in 0x4707.
    EXPECT_EQ(bus.find(1)->peek(0x4707), 450);
}
#endif

TEST(PtyLine, ProgramPortGetsAnswersOnlyAtMatchingSettings)
{
    EnsureCoreApp();
    SimBus bus;
    bus.addController(Unit(2, SimFamily::KXB));  // 9600-7E1-ASCII, wire time on
    PtyLine line(bus);
    QString error;
    ASSERT_TRUE(line.start(&error)) << error.toStdString();

    for (int parity : {1, 2}) {
        QtSerialPort port([](int) { return QString(); });
        port.setLineSettings({9600, 7, parity, 1});
        ASSERT_TRUE(port.openDevice(line.devicePath())) << port.errorString().toStdString();
        QByteArray got;
        QObject::connect(&port, &SerialPort::dataAvailable, [&](int) { got += port.read(); });
        port.putBlock(BuildAsciiFrame(SimTestClient::Body(2, 0x67, 0x0012, 3)));
        // The first pass returns as soon as the closing CR LF arrives and allows 3 s for it; the
        // second expects silence, so a passing run waits out its 300 ms.
        const bool answered = WaitUntil([&] { return got.endsWith("\r\n"); }, parity == 1 ? 3000 : 300);
        if (parity == 1) {
            ASSERT_TRUE(answered);
            // Decode leaves unit 2, function 0x67, a byte count of 6 and the first word, 0002; the
            // two words after it are not compared here.
            EXPECT_EQ(SimTestClient::Decode(got, false).left(5), QByteArray::fromHex("0267060002"));
        } else {
            EXPECT_FALSE(answered);  // an odd-parity port reaches no even-parity controller
        }
        port.close();
    }
}

}  // namespace

// Turning parity off leaves the odd flag of an earlier setting in the
// terminal's flags; the line must not read the port as odd from then on,
// whether the port changes while open or a new user opens it.
TEST(PtyLine, PortLeavingOddParityIsNotSeenAsOddAnyMore)
{
    EnsureCoreApp();
    SimBus bus;
    // No controller is added: the test sends no bytes and only asks observe() what the line reads
    // from the terminal.
    PtyLine line(bus);
    QString error;
    ASSERT_TRUE(line.start(&error)) << error.toStdString();

    // Line settings: baud, data bits, stop bits, parity (2 odd, 0 none).
    QtSerialPort port([](int) { return QString(); });
    port.setLineSettings({19200, 8, 1, 2});
    ASSERT_TRUE(port.openDevice(line.devicePath())) << port.errorString().toStdString();
    EXPECT_EQ(line.observe().parity, 2);
    EXPECT_EQ(line.observe().baud, 19200);
    port.setLineSettings({38400, 8, 2, 0});
    EXPECT_EQ(line.observe().parity, 0);
    EXPECT_EQ(line.observe().stopBits, 2);
    // Odd once more before closing, so the next port opens a terminal whose last user left it odd.
    port.setLineSettings({19200, 8, 1, 2});
    EXPECT_EQ(line.observe().parity, 2);
    port.close();

    QtSerialPort next([](int) { return QString(); });
    next.setLineSettings({9600, 8, 1, 0});
    ASSERT_TRUE(next.openDevice(line.devicePath())) << next.errorString().toStdString();
    EXPECT_EQ(line.observe().parity, 0);
    EXPECT_EQ(line.observe().baud, 9600);
}
