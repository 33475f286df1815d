// The parameter page over the monitor's engine and the simulated
// controllers: each family's page, an SV typed into the page that comes back
// from the controller, a KXC moved to level 2 with its key, and a KXA lock
// that reads back as it was chosen.
#include "SimLinkRig.h"

#include "monitor/page/PageHost.h"
#include "monitor/page/PageLists.h"
#include "monitor/page/ParamPageModel.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "sim/SimSerialPort.h"

#include "codec/UserPrompts.h"
#include "serial/Clock.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// One object takes the callbacks of both the link and the page. The tests wait for its counters to
// move instead of waiting for a fixed time.
struct PageWatch : MonitorView, PageHost {
    int pages = 0;
    int dialogs = 0;
    // Register and error code of each finished write, in the order they ended.
    QList<std::pair<int, int>> writes;
    void pageReadCompleted() override { ++pages; }
    void writeFinished(int reg, int err) override { writes.append({reg, err}); }
    void showPasswordDialog() override { ++dialogs; }
};

// The page model is built on the base rig's state and on prompts, so prompts has to be declared
// before page.
struct PageRig : kx::test::SimLinkRig {
    ScriptedPrompts prompts;
    PageWatch watch;
    ParamPageModel page{state, prompts};

    PageRig()
    {
        addDemoBus(QStringLiteral("9600-7E1-ASCII"));
        page.setView(&watch);
        page.setHost(&watch);
        link.setView(&watch);
        link.setPageRoutes(&page.decoder);
        link.ResetMonitorState();
    }
    // Waits for the write of `reg` and the page read that starts after it.
    bool writeComesBack(int reg)
    {
        // Emptied first, so that a write that ended earlier cannot be taken for the one awaited.
        // Call this right after queueing the write, before the link runs again.
        watch.writes.clear();
        if (!runUntil([&] { return !watch.writes.isEmpty(); })) {
            ADD_FAILURE() << "no write ended";
            return false;
        }
        EXPECT_EQ(watch.writes[0], std::make_pair(reg, int(ErrNone)));
        // A page read under way when the write ended is followed by a fresh one.
        const int pages = watch.pages + (state.requestKind >= 15 ? 2 : 1);
        // With watch.pages at 5 when the write ended, a requestKind of 15 or more waits for page 7
        // and a lower one for page 6. The read already under way may have fetched its values
        // before the write.
        return runUntil([&] { return watch.pages >= pages; });
    }
};

}  // namespace

TEST(PageSim, EachFamilyShowsItsPageAndTakesAnSvTypedIntoIt)
{
    PageRig rig;
    // Slots count from 0 and addresses from 1, so slot 2 talks to address 3.
    for (int i = 0; i < 4; ++i)
        rig.link.SetSlotAddress(i, i + 1);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(rig.link.ConnectSlot(i));
    // Indexed by slot: KXA, KXB, KXC and KX3 in turn. The KXB and the KXC share one input group.
    const char* input[] = {"InputA", "InputB", "InputB", "InputG"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Taken before SelectSlot, so the wait needs a page read that finishes after the
        // selection.
        const int pages = rig.watch.pages;
        rig.link.SelectSlot(i);
        ASSERT_TRUE(rig.runUntil([&] { return rig.watch.pages > pages; }));
        ParamPage& p = rig.page.page;
        EXPECT_TRUE(rig.state.pageShown);
        EXPECT_TRUE(p.isShown(input[i]));
        EXPECT_GE(p.index(input[i]), 0);
        // Compared in both directions: a group left showing from the slot before fails as surely
        // as a missing one.
        EXPECT_EQ(p.isShown("AlmXBox"), i == 3);
        EXPECT_EQ(p.isShown("SecurityPL"), i == 2);
        EXPECT_TRUE(p.isUsable("SV"));

        // Gives 60.5, 61.5, 62.5 and 63.5. A different SV per slot keeps a text left over from the
        // previous slot from passing.
        const QString typed = QStringLiteral("%1.5").arg(60 + i);
        ASSERT_EQ(rig.page.editor.RangeHiKeyPress("SV", typed).kind, ParamPageEditor::Outcome::Queued);
        ASSERT_TRUE(rig.writeComesBack(0x4701));
        EXPECT_EQ(p.shownText("SV"), typed);
    }
}

TEST(PageSim, KxcMovedToLevelTwoWithItsKeyKeepsOnlyTheSv)
{
    PageRig rig;
    rig.link.SetSlotAddress(0, 3);
    ASSERT_TRUE(rig.link.ConnectSlot(0));
    ASSERT_TRUE(rig.runUntil([&] { return rig.watch.pages >= 1; }));
    ParamPage& p = rig.page.page;
    EXPECT_EQ(p.index("SLevel"), 0);

    // "PV,SV" asks for the level 3 key at the next security reply.
    p.setIndex("SLevel", 2);
    // setIndex only makes the choice; the dialog comes up while the link runs, hence the wait.
    ASSERT_TRUE(rig.runUntil([&] { return rig.watch.dialogs > 0; }));
    // The dialog's register follows the level asked for: 0x106D for index 2 here, 0x106C for index
    // 1 further down.
    EXPECT_EQ(rig.page.security.dialogRegister(), 0x106D);
    rig.page.security.PasswordDialogClosed(QStringLiteral("9ABC"));
    // Waits for the level in the slot's state and for a page beyond the first, since the texts
    // checked next belong to the page.
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotState[0].kxcLevel == 2 && rig.watch.pages >= 2; }));
    EXPECT_EQ(p.index("SLevel"), 2);
    EXPECT_EQ(p.shownText("Pb"), QStringLiteral("N/A"));
    EXPECT_EQ(p.shownText("LockStatus"), QStringLiteral("Not SV"));
    EXPECT_FALSE(p.isUsable("Pb"));
    ASSERT_TRUE(p.isUsable("SV"));

    ASSERT_EQ(rig.page.editor.RangeHiKeyPress("SV", "77.7").kind, ParamPageEditor::Outcome::Queued);
    // The key press only queued the write, which ends inside runUntil, so this clears older
    // entries and not the awaited one.
    rig.watch.writes.clear();
    ASSERT_TRUE(rig.runUntil([&] { return !rig.watch.writes.isEmpty(); }));
    EXPECT_EQ(rig.watch.writes[0].second, ErrNone);
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotState[0].svText == QStringLiteral("77.7"); }));

    // A wrong key leaves the controller where it is, and the group shows it.
    p.setIndex("SLevel", 1);
    const int dialogs = rig.watch.dialogs;
    ASSERT_TRUE(rig.runUntil([&] { return rig.watch.dialogs > dialogs; }));
    EXPECT_EQ(rig.page.security.dialogRegister(), 0x106C);
    rig.page.security.PasswordDialogClosed(QStringLiteral("0000"));
    rig.watch.writes.clear();
    ASSERT_TRUE(rig.runUntil([&] { return !rig.watch.writes.isEmpty() || !rig.state.securityWritePending; }));
    ASSERT_TRUE(rig.runUntil([&] { return !rig.state.securityWritePending && rig.state.requestKind == 2; }));
    rig.clock.advance(3000);
    EXPECT_EQ(rig.state.slotState[0].kxcLevel, 2);
    // setIndex had put the group on 1, so a 2 here means the page went back to the controller's
    // real level.
    EXPECT_EQ(p.index("SLevel"), 2);
}

TEST(PageSim, KxaLockChosenOnThePageReadsBack)
{
    PageRig rig;
    rig.link.SetSlotAddress(0, 1);
    ASSERT_TRUE(rig.link.ConnectSlot(0));
    ASSERT_TRUE(rig.runUntil([&] { return rig.watch.pages >= 1; }));
    ParamPage& p = rig.page.page;
    ASSERT_EQ(rig.state.slotState[0].slotFamily, Family::KXA);
    ASSERT_EQ(p.shownText("LockStatus"), QStringLiteral("Normal"));
    for (int index : {1, 2, 0}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(rig.page.editor.CtrlSetCloseUp("LockStatus", index).kind, ParamPageEditor::Outcome::Queued);
        ASSERT_TRUE(rig.writeComesBack(0x4731));
        EXPECT_EQ(p.index("LockStatus"), index);
        EXPECT_EQ(p.shownText("LockStatus"), lists::LockStatus[index]);
    }
}
