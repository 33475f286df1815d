// The menu attribute jobs of a KX3 — read one item, change one attribute,
// read all 93 items, write all 93 — started here and carried out by the
// monitor's engine on its active slot. The engine calls back through
// MenuJobHooks; the window and kxctl listen to the callbacks below.
#pragma once

#include "MenuItems.h"

#include "monitor/link/MonitorCallbacks.h"
#include "monitor/link/MonitorLinkState.h"

#include <algorithm>
#include <functional>

namespace kx {

class MenuJob : public MenuJobHooks {
public:
    explicit MenuJob(MonitorLinkState& state);

    std::function<void(int level)> onLevelRead;  // read one: the item's level
    std::function<void(int hide)> onHideRead;    // read one: its hide attribute (the read is over)
    std::function<void(int index)> onRowRead;    // read all: MenuLevelTable/MenuHideTable[index] filled
    std::function<void(int done, int total)> onProgress;  // read all / write all: items done of 93
    std::function<void()> onReadAllDone;
    std::function<void()> onWriteAllDone;
    // Every job (read one, read all, write all) ends here, completed or with
    // what it did before it stopped.
    std::function<void(const JobReport&)> onEnded;

    // The active slot is a connected KX3.
    bool ready() const;
    // A read-all or write-all is running.
    bool bulkRunning() const { return m_s.menuReadAll || m_s.menuWriteAll; }

    // Each returns false when it started nothing: no connected KX3, a code
    // outside the menus, a value outside the attribute, or a job of the same
    // kind already running. A single read or change waits while a bulk job
    // runs, because both name their item in the engine's pendingValue.
    bool StartReadOne(int code);
    bool ChangeLevel(int code, int level);
    bool ChangeHide(int code, int hide);
    bool StartReadAll();
    bool StartWriteAll();
    // Why the last StartWriteAll was refused for the tables' values, or empty.
    QString refusal() const { return m_refusal; }
    // Stops the running job after the exchange in flight.
    void Cancel();
    bool running() const { return m_s.menuReadOne || bulkRunning(); }

    MenuTable& levels() { return m_s.MenuLevelTable; }
    MenuTable& hides() { return m_s.MenuHideTable; }

    // MenuJobHooks
    void MenuLevelRead(int value) override;
    void MenuHideRead(int value) override;
    void MenuRowRead(int index) override;
    void MenuProgress(int position) override;
    void MenuReadAllDone() override;
    void MenuWriteAllDone() override;
    bool NextMenuRequest(int& function, int& reg, int& value) override;
    void TakeMenuReply(int function, int word) override;
    void JobEnded(const JobReport& report) override;

private:
    bool Change(int reg, int code, int value, int limit);

    MonitorLinkState& m_s;
    QString m_refusal;
    // The tables as they were before a Read All: one that stops half way
    // puts them back, so no table mixes two controllers' attributes.
    MenuTable m_levelsBefore{}, m_hidesBefore{};
};

}  // namespace kx
