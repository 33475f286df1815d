// The upload job on the fake port: a page write sent in the middle of a KX3
// upload does not shift the words that follow it.
#include "MonitorRig.h"

#include "codec/UserPrompts.h"
#include "monitor/params/ParamTransfer.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

TEST(ParamUpload, Kx3WordsStayInPlaceWhenAWriteCutsIn)
{
    MonitorRig rig;
    rig.bus[1].model = 'G';
    for (int n = 0; n < 108; ++n)
        rig.bus[1].regs[n < 60 ? 0x1001 + n : 0x1100 + (n - 60)] = 0x100 + n;
    ScriptedPrompts prompts;
    ParamTransfer transfer(rig.link, prompts);
    rig.link.setParamHooks(&transfer);
    rig.link.SetSlotAddress(0, 1);
    ASSERT_TRUE(rig.link.ConnectSlot(0));
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 1; }));
    bool ended = false;
    transfer.onUploadEnded = [&](bool) { ended = true; };
    ASSERT_TRUE(transfer.StartUpload());
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.paramUploadCount >= 30; }));
    rig.link.requestWrite(0x4701, 250);  // an SV typed into the page meanwhile
    ASSERT_TRUE(rig.runUntil([&] { return ended; }));
    EXPECT_EQ(rig.bus[1].regs[0x4701], 250);
    for (int n = 0; n < 108; ++n)
        EXPECT_EQ(ParamFile::Kx3Word(rig.state.ParamUploadBuffer, n), 0x100 + n) << n;
    EXPECT_EQ(prompts.messages.size(), 1);
}
