/*
 * Carries out the menu attribute jobs as a step machine driven by the monitor's engine. A start
 * method checks its conditions, has the link accept the job and resets the step flags; the engine
 * then takes each frame from NextMenuRequest() and brings its answer to TakeMenuReply(). Of these
 * two only the reply moves the steps on, so asking twice without a reply gives the same request. A
 * read-all fills the level and hide tables and a write-all sends them, while a single change goes
 * straight to the link and leaves the tables alone.
 */
#include "MenuJob.h"

#include "MenuFile.h"

#include "monitor/link/MonitorLink.h"

namespace kx {

namespace {

// The menu code that follows item `index` (0..92) when codes run on from
// `value`: the three menus start at 101, 201 and 301.
int NextMenuValue(int index, int value)
{
    // The caller has already moved `index` on to the new item, while `value` is still the code
    // just finished. Items 0 to 25 are 101 to 126, so index 26 opens the second menu at 201, and
    // index 61 (26 + 35) the third at 301.
    if (index == 26)
        return 201;
    if (index == 61)
        return 301;
    return value + 1;
}

}  // namespace

MenuJob::MenuJob(MonitorLink& link) : m_link(link) {}

bool MenuJob::ready() const
{
    const MonitorLinkView& v = m_link.view();
    return v.validSlot(v.activeSlot()) && v.slotConnected(v.activeSlot())
        && v.slotState(v.activeSlot()).slotFamily == Family::KX3;
}

bool MenuJob::running() const
{
    // m_kind says which job this object started, the view whether the engine still runs it. After
    // the last step m_kind is None, so this is false even before JobEnded() arrives.
    const MonitorLinkView& v = m_link.view();
    switch (m_kind) {
    case JobKind::MenuReadOne: return v.menuReadOne();
    case JobKind::MenuReadAll: return v.menuReadAll();
    case JobKind::MenuWriteAll: return v.menuWriteAll();
    default: return false;
    }
}

bool MenuJob::bulkRunning() const
{
    return running() && (m_kind == JobKind::MenuReadAll || m_kind == JobKind::MenuWriteAll);
}

bool MenuJob::Start(JobKind kind, int code)
{
    // Nothing is reset until the link has accepted the job.
    if (!m_link.startMenuJob(kind))
        return false;
    m_kind = kind;
    m_code = code;
    m_index = 0;
    m_selectDone = m_levelDone = m_firstWritten = false;
    return true;
}

bool MenuJob::StartReadOne(int code)
{
    if (!ready() || MenuItems::IndexOf(code) < 0 || running())
        return false;
    return Start(JobKind::MenuReadOne, code);
}

bool MenuJob::Change(int reg, int code, int value, int limit)
{
    if (!ready() || MenuItems::IndexOf(code) < 0 || value < 0 || value > limit || running()
        || m_link.view().writePending() || m_link.view().job().running())
        return false;
    // The value sits above the item code, which needs only nine bits: level 2 for item 203 goes
    // out as 2000H + CBH = 20CBH. For the hide register the limit of 1 matters, since 2 would set
    // bit 13 and select the item instead.
    m_link.requestWrite(reg, value * 0x1000 + code);
    return true;
}

bool MenuJob::ChangeLevel(int code, int level) { return Change(0x112B, code, level, 2); }

bool MenuJob::ChangeHide(int code, int hide) { return Change(0x112A, code, hide, 1); }

bool MenuJob::StartReadAll()
{
    if (!ready() || running())
        return false;
    if (!Start(JobKind::MenuReadAll, 101))
        return false;
    // Copied only once the job is accepted; JobEnded() restores from here.
    m_levelsBefore = m_levels;
    m_hidesBefore = m_hides;
    if (onProgress)
        onProgress(0, MenuItems::Count);
    return true;
}

bool MenuJob::StartWriteAll()
{
    // Cleared before the other checks, so false with an empty refusal() means the tables were not
    // the cause.
    m_refusal.clear();
    if (!ready() || running())
        return false;
    // Each attribute goes out as value x 1000H + code: a level or hide value
    // out of range would turn into another item or command on the wire.
    if (const QString bad = MenuFile::CheckTables(m_levels, m_hides); !bad.isEmpty()) {
        m_refusal = bad;
        return false;
    }
    if (!Start(JobKind::MenuWriteAll, 101))
        return false;
    if (onProgress)
        onProgress(0, MenuItems::Count);
    return true;
}

void MenuJob::Cancel() { m_link.CancelJob(); }

// ---------------------------------------------------------------- the steps

// A read selects the item through the hide register (bit 13 set), then
// reads its level and its hide attribute. A write sets the hide attribute,
// then the level.
bool MenuJob::NextMenuRequest(int& function, int& reg, int& value)
{
    if (m_kind == JobKind::MenuReadOne || m_kind == JobKind::MenuReadAll) {
        if (!m_selectDone) {
            function = 0x06;
            reg = 0x112A;
            value = (m_code | 0x2000) & 0xFFFF;
        } else {
            function = 0x03;
            reg = m_levelDone ? 0x112A : 0x112B;
            value = 1;
        }
        return true;
    }
    if (m_kind == JobKind::MenuWriteAll) {
        const int i = std::clamp(m_index, 0, 92);
        function = 0x06;
        reg = m_firstWritten ? 0x112B : 0x112A;
        // Packed as in Change(): hide 1 for item 101 is 1065H.
        value = (((m_firstWritten ? m_levels[i] : m_hides[i]) << 12) | m_code) & 0xFFFF;
        return true;
    }
    return false;
}

MenuStep MenuJob::TakeMenuReply(int function, int word)
{
    // On to the next item of a read-all or write-all, or the job's end.
    const auto nextItem = [this](void (MenuJob::*allDone)()) -> MenuStep {
        // m_index already counts the item just finished: 1 to 92 while more remain, 93 at the end.
        if (m_index < MenuItems::Count) {
            MenuProgress(m_index * 10 / 9);
            m_code = NextMenuValue(m_index, m_code);
            return {m_index, false};
        }
        // Cleared before the callback, so a listener finds running() false.
        m_kind = JobKind::None;
        (this->*allDone)();
        return {m_index, true};
    };
    if (m_kind == JobKind::MenuReadOne || m_kind == JobKind::MenuReadAll) {
        if (function == 0x06) {
            m_selectDone = true;
            return {m_index, false};
        }
        // Until the selection is confirmed, a value read could belong to another item.
        if (!m_selectDone)
            return {m_index, false};
        const int value = word & 0xFF;
        const int idx = std::clamp(m_index, 0, 92);
        if (!m_levelDone) {
            m_levelDone = true;
            if (m_kind == JobKind::MenuReadAll)
                m_levels[idx] = value;
            else
                MenuLevelRead(value);
            return {m_index, false};
        }
        // The next item must begin with its own selection.
        m_selectDone = m_levelDone = false;
        if (m_kind == JobKind::MenuReadOne) {
            m_kind = JobKind::None;
            MenuHideRead(value);
            return {m_index, true};
        }
        m_hides[idx] = value;
        MenuRowRead(idx);
        m_index = idx + 1;
        return nextItem(&MenuJob::MenuReadAllDone);
    }
    if (m_kind == JobKind::MenuWriteAll && function == 0x06) {
        if (!m_firstWritten) {
            m_firstWritten = true;
            return {m_index, false};
        }
        m_firstWritten = false;
        ++m_index;
        return nextItem(&MenuJob::MenuWriteAllDone);
    }
    return {m_index, false};
}

void MenuJob::JobEnded(const JobReport& report)
{
    m_kind = JobKind::None;
    if (report.kind == JobKind::MenuReadAll && !report.completed()) {
        m_levels = m_levelsBefore;
        m_hides = m_hidesBefore;
        // Rows read before the stop were already announced with new values, so the whole list is
        // announced again.
        for (int i = 0; i < MenuItems::Count; ++i)
            MenuRowRead(i);
    }
    if (onEnded)
        onEnded(report);
}

// ---------------------------------------------------------------- events

void MenuJob::MenuLevelRead(int value)
{
    if (onLevelRead)
        onLevelRead(value);
}

void MenuJob::MenuHideRead(int value)
{
    if (onHideRead)
        onHideRead(value);
}

void MenuJob::MenuRowRead(int index)
{
    if (onRowRead)
        onRowRead(index);
}

void MenuJob::MenuProgress(int)
{
    if (onProgress)
        onProgress(m_index, MenuItems::Count);
}

void MenuJob::MenuReadAllDone()
{
    if (onProgress)
        onProgress(MenuItems::Count, MenuItems::Count);
    if (onReadAllDone)
        onReadAllDone();
}

void MenuJob::MenuWriteAllDone()
{
    if (onProgress)
        onProgress(MenuItems::Count, MenuItems::Count);
    if (onWriteAllDone)
        onWriteAllDone();
}

}  // namespace kx
