// A parameter page over a monitor state with one active controller, fed
// with page replies the way the engine feeds it.
#pragma once

#include "support/MonitorLinkTestAccess.h"
#include "monitor/page/PageHost.h"
#include "monitor/page/ParamPageModel.h"

#include "codec/UserPrompts.h"

#include "support/IdleLink.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace kx::test {

// Records what the page asks of the window.
struct PageRecordingView : MonitorView {
    void showErrorMessage(const QString& text, bool) override { errors << text; }
    void setMenuEnabled(MonitorMenu item, bool on) override { menus[int(item)] = on; }
    bool showParameterPage() override { return pageAllowed; }
    QStringList errors;
    std::map<int, bool> menus;
    bool pageAllowed = true;
};

struct PageRecordingHost : PageHost {
    void showPasswordDialog() override { ++dialogs; }
    void setDebugPanelVisible(bool on) override { debugPanel = on; }
    int dialogs = 0;
    int debugPanel = -1;
};

class PageFixture : public ::testing::Test {
protected:
    PageFixture()
    {
        model.setView(&view);
        model.setHost(&host);
    }

    // Slot 0 connected and active, identified as `letter`, writes enabled,
    // its page read.
    SlotState& Active(int letter, int decimals = 1)
    {
        s.activeSlot = 0;
        s.pageSlot = 0;
        s.slotConnected[0] = true;
        s.connectedCount = 1;
        SlotState& st = s.slotState[0];
        st.slotFamily = FamilyFromLetter(letter);
        st.slotDecimals = decimals;
        st.comWriteEnabled = 1;
        model.decoder.ApplyFamilyLayout(FamilyFromLetter(letter));
        return st;
    }

    void Reply(int kind, std::vector<int> words)
    {
        model.decoder.DecodePageReply(kind, words.data(), int(words.size()));
    }

    // What the engine would send next for a single write.
    void ExpectWrite(int reg, int value)
    {
        EXPECT_TRUE(s.writePending);
        EXPECT_EQ(s.pendingRegister, reg);
        EXPECT_EQ(s.pendingValue, value);
    }

    QString Text(const char* name) const { return model.page.shownText(QString::fromUtf8(name)); }
    bool Shown(const char* name) const { return model.page.isShown(QString::fromUtf8(name)); }

    IdleLink idle;
    MonitorLinkState& s = MonitorLinkTestAccess::state(idle.link);
    ScriptedPrompts prompts;
    PageRecordingView view;
    PageRecordingHost host;
    ParamPageModel model{idle.link, prompts};
    ParamPage& page = model.page;
};

}  // namespace kx::test
