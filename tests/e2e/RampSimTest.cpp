// A ramp/soak program written to a simulated controller and read back
// through the monitor's engine comes back identical, on each layout; the
// controller's running program follows what was written.
#include "SimLinkRig.h"

#include "monitor/page/PageHost.h"
#include "monitor/page/ParamPageModel.h"
#include "ramp/RampTransfer.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"

#include "codec/UserPrompts.h"
#include "serial/Clock.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

struct RampSimRig : kx::test::SimLinkRig, MonitorView, PageHost {
    ScriptedPrompts prompts;
    ParamPageModel page{link, prompts};
    RampSoakProgram program;
    RampTransfer transfer{link, program, settings};
    int pages = 0, reads = 0, writes = 0;

    void pageReadCompleted() override { ++pages; }

    explicit RampSimRig(const char* line)
    {
        addDemoBus(QString::fromLatin1(line));
        page.setView(this);
        page.setHost(this);
        link.setView(this);
        link.setPageRoutes(&page.decoder);
        link.setRampHooks(&transfer);
        transfer.setEvents({{}, [this] { ++reads; }, [this] { ++writes; }, {}});
        link.ResetMonitorState();
    }
};

// A program that uses every field, within what the controllers accept.
RampSoakProgram Sample(const RampLayout& layout)
{
    RampSoakProgram p;
    for (int k = 0; k < layout.entries(); ++k) {
        p.StepSV[k] = (k * 173) % 4000 - 1500;
        p.StepTime[k] = (k * 31) % 901;
    }
    for (int i = 0; i < layout.patterns(); ++i) {
        p.StepMax[i] = (i * 5 + 2) % layout.steps();
        p.LoopCount[i] = (i * 13) % 100;
        p.LinkPattern[i] = (i + 3) % layout.linkCodes();
    }
    p.StartPattern = layout.patterns() - 2;
    p.StartStep = layout.sixteen ? 7 : 0;
    return p;
}

}  // namespace

TEST(RampSim, WrittenProgramReadsBackIdenticalOnEachLayout)
{
    struct Case {
        const char* family;
        int address;
        const char* line;
    };
    for (const Case& c : {Case{"KX3", 4, "9600-7E1-ASCII"}, Case{"KXB", 2, "9600-7E1-ASCII"},
                          Case{"KXC", 3, "38400-8N1-RTU"}}) {
        SCOPED_TRACE(c.family);
        RampSimRig rig(c.line);
        rig.link.SetSlotAddress(0, c.address);
        ASSERT_TRUE(rig.link.ConnectSlot(0));
        ASSERT_TRUE(rig.runUntil([&] { return rig.pages >= 1; }));
        const RampLayout layout = rig.transfer.layout();
        ASSERT_EQ(layout.sixteen, c.address == 4);

        const RampSoakProgram written = Sample(layout);
        rig.program = written;
        ASSERT_TRUE(rig.transfer.StartWrite());
        ASSERT_TRUE(rig.runUntil([&] { return rig.writes == 1; }));

        // The page is read again after the write; a KX3's read takes the
        // start values from it.
        const int pages = rig.pages;
        ASSERT_TRUE(rig.runUntil([&] { return rig.pages > pages; }));
        rig.program = RampSoakProgram{};
        ASSERT_TRUE(rig.transfer.StartRead());
        ASSERT_TRUE(rig.runUntil([&] { return rig.reads == 1; }));
        EXPECT_EQ(rig.program, written);
        EXPECT_TRUE(rig.state.slotConnected[0]);
    }
}
