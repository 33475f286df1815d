// The menu attribute jobs of a KX3 — read one item, change one attribute,
// read all 93 items, write all 93 — started here and carried out by the
// monitor's engine on its active slot. The engine asks for each request and
// hands each answer back through MenuJobHooks; the job keeps the tables and
// its own steps. The window and kxctl listen to the callbacks below.
#pragma once

#include "MenuItems.h"

#include "monitor/link/MonitorCallbacks.h"

#include <algorithm>
#include <functional>

namespace kx {

class MonitorLink;

class MenuJob : public MenuJobHooks {
public:
    explicit MenuJob(MonitorLink& link);

    std::function<void(int level)> onLevelRead;  // read one: the item's level
    std::function<void(int hide)> onHideRead;    // read one: its hide attribute (the read is over)
    std::function<void(int index)> onRowRead;    // read all: levels()/hides()[index] filled
    std::function<void(int done, int total)> onProgress;  // read all / write all: items done of 93
    std::function<void()> onReadAllDone;
    std::function<void()> onWriteAllDone;
    // Every job (read one, read all, write all) ends here, completed or with
    // what it did before it stopped.
    std::function<void(const JobReport&)> onEnded;

    // The active slot is a connected KX3.
    bool ready() const;
    // A read-all or write-all is running.
    bool bulkRunning() const;

    // Each returns false when it started nothing: no connected KX3, a code
    // outside the menus, a value outside the attribute, or a job of the same
    // kind already running. A single read or change waits while a bulk job
    // runs.
    bool StartReadOne(int code);
    bool ChangeLevel(int code, int level);
    bool ChangeHide(int code, int hide);
    bool StartReadAll();
    bool StartWriteAll();
    // Why the last StartWriteAll was refused for the tables' values, or empty.
    QString refusal() const { return m_refusal; }
    // Stops the running job after the exchange in flight.
    void Cancel();
    bool running() const;

    MenuTable& levels() { return m_levels; }
    MenuTable& hides() { return m_hides; }

    // MenuJobHooks
    void MenuLevelRead(int value) override;
    void MenuHideRead(int value) override;
    void MenuRowRead(int index) override;
    void MenuProgress(int position) override;
    void MenuReadAllDone() override;
    void MenuWriteAllDone() override;
    bool NextMenuRequest(int& function, int& reg, int& value) override;
    MenuStep TakeMenuReply(int function, int word) override;
    void JobEnded(const JobReport& report) override;

private:
    bool Change(int reg, int code, int value, int limit);
    bool Start(JobKind kind, int code);

    MonitorLink& m_link;
    QString m_refusal;
    MenuTable m_levels{}, m_hides{};
    // The job this object started; none once its last step was taken or the
    // engine ended it.
    JobKind m_kind = JobKind::None;
    int m_code = 0;        // the code of the item in hand
    int m_index = 0;       // items done
    bool m_selectDone = false;  // a read selected its item
    bool m_levelDone = false;   // and read its level
    bool m_firstWritten = false;  // a write set the item's hide attribute
    // The tables as they were before a Read All: one that stops half way
    // puts them back, so no table mixes two controllers' attributes.
    MenuTable m_levelsBefore{}, m_hidesBefore{};
};

}  // namespace kx
