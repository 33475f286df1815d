// The monitor's engine talking to the simulated controllers in process:
// identification of every family, live polling, SV writes that come back,
// a faulty line, and a line that goes dead.
#include "SimLinkRig.h"


#include "codec/Messages.h"
#include "serial/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kx;

namespace {

// Drives the monitor link against a bus of simulated controllers and checks what ends up in the
// link's state. The tests connect slots, let the rig run until a counter of the view has moved far
// enough, and then read the state. A write is requested by filling the pending register and value
// and raising a flag; its outcome comes back through the view, and the new value shows in the
// state after further poll cycles.
struct WatchingView : MonitorView {
    int cycles = 0;
    int pages = 0;
    int stopped = 0;
    QList<std::pair<int, int>> writes;
    std::function<void(int, int)> onValues;
    void pollCycleCompleted() override { ++cycles; }
    void pageReadCompleted() override { ++pages; }
    void writeFinished(int reg, int err) override { writes.append({reg, err}); }
    void monitoringStopped() override { ++stopped; }
    void slotValuesUpdated(int slot, int kind) override
    {
        // The hook is optional, and calling an empty std::function would throw.
        if (onValues)
            onValues(slot, kind);
    }
};

struct SimRig : kx::test::SimLinkRig {
    WatchingView view;

    // The demo bus: 1 KXA, 2 KXB, 3 KXC, 4 KX3, all on one line setting.
    explicit SimRig(const QString& line, int kxcLevel = 8)
    {
        // Only the KXC's level is changed; the other families keep what the demo bus gives them.
        addDemoBus(line, [kxcLevel](SimControllerConfig& c) {
            if (c.family == SimFamily::KXC)
                c.securityLevel = kxcLevel;
        });
        link.setView(&view);
        link.ResetMonitorState();
    }

    void connectAll()
    {
        // Slot i takes address i + 1, and all four addresses are set before the first slot
        // connects.
        for (int i = 0; i < 4; ++i)
            link.SetSlotAddress(i, i + 1);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(link.ConnectSlot(i));
    }
};

class MonitorSim : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(MonitorSim, FourFamiliesAreIdentifiedPolledAndTakeAnSv)
{
    SimRig rig(GetParam());
    rig.connectAll();
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 2; }, 60'000));
    // The letters follow the addresses 1 to 4; the KX3 at address 4 goes by the letter G.
    const char models[] = {'A', 'B', 'C', 'G'};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.state.slotState[i].slotFamily, FamilyFromLetter(models[i])) << i;
        EXPECT_FALSE(rig.state.slotState[i].pvText.isEmpty()) << i;
        EXPECT_TRUE(rig.state.slotConnected[i]);
    }
    // Nothing disturbs this bus, so not even one repeated exchange is accepted.
    EXPECT_EQ(rig.state.errorCount, (std::array<int, 4>{0, 0, 0, 0}));

    for (int i = 0; i < 4; ++i) {
        // The active slot is not selected again. For the others the page count is taken first, so
        // that a page read earlier for another slot cannot end the wait.
        if (rig.state.activeSlot != i) {
            const int pages = rig.view.pages;
            rig.link.SelectSlot(i);
            ASSERT_TRUE(rig.runUntil([&] { return rig.view.pages > pages; }, 60'000)) << i;
        }
        EXPECT_GE(rig.view.pages, 1);
        // Each slot gets a value of its own, so a write that went to the wrong controller would
        // show: slot 2 gets 1236 and must read "123.6".
        const int sv = 1234 + i;  // one decimal on every family here
        // Emptied first, so that writes[0] belongs to this slot's write.
        rig.view.writes.clear();
        // Register and value are filled in before the flag is raised, so the request is complete
        // when the link sees it.
        rig.state.pendingRegister = 0x4701;
        rig.state.pendingValue = sv;
        rig.state.writePending = true;
        ASSERT_TRUE(rig.runUntil([&] { return !rig.view.writes.isEmpty(); }, 60'000)) << i;
        EXPECT_EQ(rig.view.writes[0].second, ErrNone) << i;
        const int cycles = rig.view.cycles;
        // Waits for two more cycles, because the one under way when the write ended may still
        // carry the older value.
        ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles > cycles + 1; }, 60'000));
        EXPECT_EQ(rig.state.slotState[i].sv, sv) << i;
        EXPECT_EQ(rig.state.slotState[i].svText, QString("123.%1").arg(4 + i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, MonitorSim, ::testing::Values("9600-7E1-ASCII", "38400-8N1-RTU"));

// Connects a single slot, to the KXC at address 3, with its security level lowered to 2. The link
// must find out the level by itself, poll without errors and still write: 777 has to come back as
// "77.7".
TEST(MonitorSimRestricted, KxcAtLevel2IsPolledWithShortRequestsAndTakesAnSv)
{
    SimRig rig("9600-7E1-ASCII", 2);
    rig.link.SetSlotAddress(0, 3);
    ASSERT_TRUE(rig.link.ConnectSlot(0));
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 2; }, 60'000));
    EXPECT_EQ(rig.state.slotState[0].kxcLevel, 2);
    EXPECT_TRUE(rig.state.slotState[0].restricted());
    EXPECT_EQ(rig.state.errorCount[0], 0);
    rig.state.pendingRegister = 0x4701;
    rig.state.pendingValue = 777;
    rig.state.writePending = true;
    ASSERT_TRUE(rig.runUntil([&] { return !rig.view.writes.isEmpty(); }, 60'000));
    EXPECT_EQ(rig.view.writes[0].second, ErrNone);
    const int cycles = rig.view.cycles;
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles > cycles + 1; }, 60'000));
    EXPECT_EQ(rig.state.slotState[0].svText, "77.7");
}

TEST(MonitorSimFaults, FaultyLineNeverShowsAValueTheControllerDidNotHold)
{
    SimRig rig("9600-7E1-ASCII");
    // A fixed seed makes the same faults come in every run.
    rig.bus.faults().reseed(4);
    ASSERT_TRUE(rig.bus.faults().parse("drop=0.1,crc=0.05,wrongaddr=0.02,garbage=0.03"));
    int checked = 0;
    int wrong = 0;
    rig.view.onValues = [&](int slot, int kind) {
        // The other kinds of update are not compared with the PV register.
        if (kind != 3 && kind != 5)
            return;
        const auto held = rig.bus.find(rig.state.slotAddress[slot])->peek(0x4700);
        // Both sides are compared as signed 16-bit numbers, so a value below zero is not taken for
        // a large one. A difference of 30 still passes and 31 counts as wrong.
        ++checked;
        // The thermal model moves a little between the reply and now.
        if (!held || std::abs(int(int16_t(*held)) - int(int16_t(rig.state.slotState[slot].pv))) > 30)
            ++wrong;
    };
    rig.connectAll();
    const qint64 minutes = 3;
    // The condition never holds, so the rig runs for the whole 180,000 ms of simulated time.
    rig.runUntil([] { return false; }, minutes * 60'000);
    // Without enough comparisons, a count of no wrong values would prove nothing.
    EXPECT_GT(checked, 100);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(rig.view.cycles, 20);
    EXPECT_GT(rig.state.connectedCount, 0);
    int errors = 0;
    for (int e : rig.state.errorCount)
        errors += e;
    EXPECT_GT(errors, 10);  // the faults were there and were caught
}

TEST(MonitorSimFaults, DeadLineDisconnectsEverySlotAndAReconnectWorks)
{
    SimRig rig("9600-7E1-ASCII");
    rig.connectAll();
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 1; }, 60'000));
    // From here on every exchange fails, and the slots have to be given up one after another.
    rig.bus.faults().add({FaultInjector::Kind::Drop, 0, 1.0});
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.connectedCount == 0; }, 120'000));
    // The stop is reported once for the whole line, not once per slot.
    EXPECT_EQ(rig.view.stopped, 1);
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);

    // A new injector replaces the one holding the drop fault. Slot 1 still has its address from
    // connectAll, so connecting it again is enough.
    rig.bus.faults() = FaultInjector(1);
    ASSERT_TRUE(rig.link.ConnectSlot(1));
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 3; }, 60'000));
    EXPECT_TRUE(rig.state.slotConnected[1]);
    EXPECT_EQ(rig.state.activeSlot, 1);
}
