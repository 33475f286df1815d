// Every register the monitor reads is served by the simulated controllers:
// each family answers each request kind the program sends it, and the demo
// bus polled with every controller's page shown (factory calibration groups
// included) counts no failed exchange.
#include "monitor/link/MonitorLink.h"
#include "support/MonitorLinkTestAccess.h"
#include "monitor/page/PageHost.h"
#include "monitor/page/ParamPageModel.h"
#include "monitor/link/RegisterMap.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"

#include "codec/FrameCodec.h"
#include "codec/UserPrompts.h"
#include "serial/Clock.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// The EXPECT macro is used because gtest's ASSERT macros need a function returning void. A text
// that fails to parse therefore marks the calling test as failed, but the test still runs on with
// whatever ls holds.
SimLineSettings DemoLine()
{
    SimLineSettings ls;
    EXPECT_TRUE(SimLineSettings::Parse("38400-8N1-RTU", &ls));
    return ls;
}

}  // namespace

TEST(DemoBusCoverage, EachFamilyAnswersEveryRequestKindTheMonitorSends)
{
    SimBus bus;
    const SimLineSettings line = DemoLine();
    for (const SimControllerConfig& c : SimOptions::DemoControllers(line))
        bus.addController(c);
    qint64 now = 1000;
    // The addresses pair with the controllers DemoControllers puts on the bus, so a change in
    // their order or addresses has to be followed here.
    const struct { int address; int model; } units[] = {{1, 'A'}, {2, 'B'}, {3, 'C'}, {4, 'G'}};
    for (const auto& u : units) {
        // Only model C goes round twice, at level 8 and then at level 2; the others are asked at
        // level 8 alone.
        for (int level : {8, 2}) {
            if (level != 8 && u.model != 'C')
                continue;
            for (int kind = 1; kind <= 32; ++kind) {
                // The page groups a family is read: 15..32 on a KX3, else
                // 15..19 and the calibration groups 25 and 26.
                if (kind >= 11 && kind <= 14)
                    continue;
                if (u.model != 'G' && kind >= 20 && kind <= 24)
                    continue;
                if (u.model != 'G' && kind > 26)
                    continue;
                // An empty result means the family has no request of this kind at this level, so
                // the kind is passed over without a failure.
                const auto req = RegisterMap::RequestForKind(kind, FamilyFromLetter(u.model), level);
                if (!req)
                    continue;
                QByteArray body;
                // Address, function, register high byte first, then the count. The count's high
                // byte is fixed at 0, so a count must fit in one byte: register 0x0150 with count
                // 8 gives 01 50 00 08.
                for (int v : {u.address, req->function, req->reg >> 8, req->reg & 0xFF, 0, req->count})
                    body.append(char(v));
                const auto replies = bus.receive(BuildRtuFrame(body), ObservedLine::Exact(line), now += 100);
                // This has to be an ASSERT, since the lines below index into the first reply.
                ASSERT_EQ(replies.size(), 1) << char(u.model) << " kind " << kind;
                const QByteArray& r = replies.first().bytes;
                // A Modbus refusal sets the top bit of the function byte and puts the exception
                // code after it, so 03 comes back as 83 and fails the comparison.
                EXPECT_EQ(uint8_t(r[1]), req->function)
                    << char(u.model) << " (level " << level << ") kind " << kind << ": register " << std::hex
                    << req->reg << " x" << std::dec << req->count << " refused with exception " << int(uint8_t(r[2]));
            }
        }
    }
}

TEST(DemoBusCoverage, DemoBusWithEveryPageShownCountsNoFailedExchange)
{
    struct Watch : MonitorView, PageHost {
        int pages = 0, cycles = 0;
        void pageReadCompleted() override { ++pages; }
        void pollCycleCompleted() override { ++cycles; }
    } watch;
    ManualClock clock;
    SimBus bus;
    SimSerialPort port{bus, clock};
    const SimLineSettings line = DemoLine();
    for (const SimControllerConfig& c : SimOptions::DemoControllers(line))
        bus.addController(c);
    CommSettings settings = line.programSettings(3);
    LinkTiming timing;
    ScriptedPrompts prompts;
    MonitorLink link{port, clock, settings, timing};
    MonitorLinkState& state = MonitorLinkTestAccess::state(link);
    ParamPageModel page{link, prompts};
    page.setView(&watch);
    page.setHost(&watch);
    link.setView(&watch);
    link.setPageRoutes(&page.decoder);
    link.ResetMonitorState();
    // Steps the manual clock by 5 up to 120000, at most 24000 steps, testing the condition before
    // each one. A condition already true returns without moving the clock.
    auto runUntil = [&](const std::function<bool()>& done) {
        for (qint64 t = 0; t < 120'000 && !done(); t += 5)
            clock.advance(5);
        return done();
    };

    for (int i = 0; i < 4; ++i)
        link.SetSlotAddress(i, i + 1);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(link.ConnectSlot(i));
    for (int slot = 0; slot < 4; ++slot) {
        for (bool factory : {false, true}) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << (factory ? " in factory mode" : ""));
            link.SelectSlot(slot);
            state.factoryMode = factory;
            link.requestPageRefresh();
            // The counters are never reset, so each pass waits relative to their values here: from
            // 5 pages and 20 cycles it needs at least 6 and 23.
            const int pages = watch.pages, cycles = watch.cycles;
            ASSERT_TRUE(runUntil([&] { return watch.pages >= pages + 1 && watch.cycles >= cycles + 3; }))
                << watch.pages << " pages, " << watch.cycles << " cycles, exec " << state.execCount[0];
        }
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(state.slotConnected[i]) << i;
        // Without this lower bound, a slot that was hardly polled would also show zero errors.
        EXPECT_GT(state.execCount[i], 100) << i;
        EXPECT_EQ(state.errorCount[i], 0) << "slot " << i;
    }
}
