// The reply time-out a user sets on a port (kxctl --reply-timeout, the PC
// port settings): every link of that port waits that long for a reply to
// begin, rounded up to whole ticks; broadcasts and the boot loader's own work
// keep their waits, and so do the waits between the bytes of a reply.
#include "tester/TesterLink.h"
#include "codec/KxConstants.h"
#include "comset/SetupPort.h"
#include "fwupdate/FirmwareUpdate.h"
#include "line/LineEngine.h"
#include "line/SecondLink.h"
#include "monitor/MonitorRig.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"
#include "sim/FirmwareMaker.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <functional>

using namespace kx;

namespace {

// The longest time-out armed on the port, in ticks (-1: none).
int Armed(const FakeSerialPort& port)
{
    int most = -1;
    for (int handle = 1; handle <= 8; ++handle)
        most = std::max(most, port.ticksLeft(handle));
    return most;
}

CommSettings Settings(int word)
{
    CommSettings s;
    s.CommSettingsWord = word;
    s.UnpackSettingsWord();
    return s;
}
constexpr int Ascii9600 = 3 * 256 + 36;  // COM3 9600 7E1 ASCII

// Sends one request of a link on `port` and returns the ticks it armed.
using Exchange = std::function<int(FakeSerialPort& port)>;

int MonitorRequest(FakeSerialPort& rigPort, bool rtu, bool broadcast)
{
    test::MonitorRig rig(rtu);
    rig.port.setReplyTimeoutMs(rigPort.replyTimeoutMs());
    rig.link.OpenMonitorPort();
    rig.state.currentAddress = 1;
    rig.state.broadcast = broadcast;
    rig.link.SendFrame(broadcast ? 0x06 : 0x03, 0x4700, 2);
    rig.clock.advance(LineEngine::of(rig.port, rig.clock).quietMs());  // the request goes out once the line is quiet
    return Armed(rig.port);
}

int TesterRequest(FakeSerialPort& port)
{
    CommSettings settings = Settings(Ascii9600);
    LinkTiming timing;
    ScriptedPrompts prompts;
    TesterLink link(port, settings, timing, prompts);
    link.sendClicked(":010347000002");
    return Armed(port);
}

int RecorderRequest(FakeSerialPort& port)
{
    CommSettings settings = Settings(Ascii9600);
    LinkTiming timing;
    ManualClock clock;
    SecondLink link(port, settings, timing, clock);
    link.open(OwnerRecorder);
    link.sendRecorderRequest(":01034700000FA6\r\n", 1);
    return Armed(port);
}

// A request submitted to the line engine of the port (with its own 18 ticks,
// or as a broadcast).
int EngineRequest(FakeSerialPort& port, bool broadcast)
{
    ManualClock clock;
    port.quietMs = 0;
    LineEngine& engine = LineEngine::of(port, clock);
    engine.open();
    LineRequest r;
    r.bytes = ":010347000001B4\r\n";
    r.timeoutTicks = 18;
    r.noReply = broadcast;
    engine.submit(std::move(r));
    return Armed(port);
}

int SetupProbe(FakeSerialPort& port)
{
    LinkTiming timing;
    ManualClock clock;
    port.quietMs = 0;
    SetupPort setup(port, timing, clock);
    QString error;
    setup.take({}, error);
    LineRequest r;
    r.bytes = ":0167001200037F\r\n";
    r.timeoutTicks = timing.ScanTimeoutTicks;
    setup.send(std::move(r));
    return Armed(port);
}

// The firmware update of a KXB in its boot loader: the option-byte request,
// then (after its answer) the erase.
int FirmwareStep(FakeSerialPort& port, bool erase)
{
    CommSettings settings = Settings(Ascii9600);
    LinkTiming timing;
    timing.FirmwareChannelActive = true;
    ManualClock clock;
    SecondLink link(port, settings, timing, clock);
    FirmwareUpdate update(link);
    update.setRestartPauseMs(0);
    FirmwareMaker m;
    m.model = FirmwareImage::ModelKxb;
    m.records = 2;
    if (!update.start(m.make(), 1))
        return -1;
    if (erase) {
        const char sum = char(0x01 + 0x05 + 0x02 + ExpectedOptionByte1 + ExpectedOptionByte2);
        port.inject(QByteArray::fromHex("010502") + char(ExpectedOptionByte1) + char(ExpectedOptionByte2) + sum);
    }
    return Armed(port);
}

}  // namespace

TEST(ReplyTimeout, EveryLinkWaitsTheUsersTimeForAReplyToBegin)
{
    struct Case {
        const char* link;
        Exchange exchange;
        int own;        // ticks without a reply time-out
        int with150ms;  // ticks with 150 ms (3 ticks of 55 ms)
    } cases[] = {
        {"monitor, ASCII read", [](FakeSerialPort& p) { return MonitorRequest(p, false, false); }, 18, 3},
        {"monitor, RTU read", [](FakeSerialPort& p) { return MonitorRequest(p, true, false); }, 2, 3},
        {"monitor, broadcast", [](FakeSerialPort& p) { return MonitorRequest(p, false, true); }, 5, 5},
        {"line engine", [](FakeSerialPort& p) { return EngineRequest(p, false); }, 18, 3},
        {"line engine, broadcast", [](FakeSerialPort& p) { return EngineRequest(p, true); }, 18, 18},
        {"tester", TesterRequest, 18, 3},
        {"recorder", RecorderRequest, 15, 3},
        {"detection probe", SetupProbe, 2, 3},
        {"firmware option bytes", [](FakeSerialPort& p) { return FirmwareStep(p, false); }, 9, 3},
        {"firmware erase", [](FakeSerialPort& p) { return FirmwareStep(p, true); },
         FirmwareUpdate::EraseTimeoutTicks, FirmwareUpdate::EraseTimeoutTicks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        FakeSerialPort own;
        EXPECT_EQ(c.exchange(own), c.own);
        FakeSerialPort quick;
        quick.setReplyTimeoutMs(150);
        EXPECT_EQ(c.exchange(quick), c.with150ms);
    }
}

TEST(ReplyTimeout, RoundsUpToWholeTicksAndKeepsTheWaitBetweenBytes)
{
    FakeSerialPort port;
    for (auto [ms, ticks] : {std::pair{0, 18}, {10, 1}, {55, 1}, {56, 2}, {150, 3}, {2000, 37}}) {
        port.setReplyTimeoutMs(ms);
        EXPECT_EQ(port.replyTicks(18), ticks) << ms << " ms";
    }
    // A reply that has begun keeps the tester's own wait for its next bytes.
    port.setReplyTimeoutMs(150);
    CommSettings settings = Settings(Ascii9600);
    LinkTiming timing;
    ScriptedPrompts prompts;
    TesterLink link(port, settings, timing, prompts);
    ASSERT_TRUE(link.sendClicked(":010347000002"));
    EXPECT_EQ(Armed(port), 3);
    port.inject(":0103");
    EXPECT_EQ(Armed(port), timing.TesterTimeoutTicks);
}
