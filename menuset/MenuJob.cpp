#include "MenuJob.h"

#include "MenuFile.h"

namespace kx {

namespace {

// The menu code that follows item `index` (0..92) when codes run on from
// `value`: the three menus start at 101, 201 and 301.
int NextMenuValue(int index, int value)
{
    if (index == 26)
        return 201;
    if (index == 61)
        return 301;
    return value + 1;
}

}  // namespace

MenuJob::MenuJob(MonitorLinkState& state) : m_s(state) {}

bool MenuJob::ready() const
{
    return m_s.validSlot(m_s.activeSlot) && m_s.slotConnected[m_s.activeSlot]
        && m_s.slotState[m_s.activeSlot].slotFamily == Family::KX3;
}

bool MenuJob::StartReadOne(int code)
{
    if (!ready() || MenuItems::IndexOf(code) < 0 || bulkRunning() || m_s.menuReadOne)
        return false;
    if (!m_s.ClaimJob(JobKind::MenuReadOne))
        return false;
    m_s.menuSelectDone = m_s.menuLevelDone = m_s.menuHideDone = m_s.menuStepSent = false;
    m_s.pendingValue = code;
    m_s.menuReadOne = true;
    return true;
}

bool MenuJob::Change(int reg, int code, int value, int limit)
{
    if (!ready() || MenuItems::IndexOf(code) < 0 || value < 0 || value > limit || bulkRunning() || m_s.menuReadOne
        || m_s.writePending || m_s.job.running())
        return false;
    m_s.pendingRegister = reg;
    m_s.pendingValue = value * 0x1000 + code;
    m_s.writePending = true;
    return true;
}

bool MenuJob::ChangeLevel(int code, int level) { return Change(0x112B, code, level, 2); }

bool MenuJob::ChangeHide(int code, int hide) { return Change(0x112A, code, hide, 1); }

bool MenuJob::StartReadAll()
{
    if (!ready() || m_s.menuReadAll || m_s.menuReadOne || m_s.menuWriteAll)
        return false;
    if (!m_s.ClaimJob(JobKind::MenuReadAll))
        return false;
    m_s.menuSelectDone = m_s.menuLevelDone = m_s.menuHideDone = m_s.menuStepSent = false;
    m_s.menuReadIndex = 0;
    m_s.pendingValue = 101;
    m_s.menuReadAll = true;
    m_levelsBefore = m_s.MenuLevelTable;
    m_hidesBefore = m_s.MenuHideTable;
    if (onProgress)
        onProgress(0, MenuItems::Count);
    return true;
}

bool MenuJob::StartWriteAll()
{
    m_refusal.clear();
    if (!ready() || m_s.menuWriteAll || m_s.menuReadAll || m_s.menuReadOne)
        return false;
    // Each attribute goes out as value x 1000H + code: a level or hide value
    // out of range would turn into another item or command on the wire.
    if (const QString bad = MenuFile::CheckTables(m_s.MenuLevelTable, m_s.MenuHideTable); !bad.isEmpty()) {
        m_refusal = bad;
        return false;
    }
    if (!m_s.ClaimJob(JobKind::MenuWriteAll))
        return false;
    m_s.menuFirstWritten = false;
    m_s.menuWriteIndex = 0;
    m_s.pendingValue = 101;
    m_s.menuWriteAll = true;
    if (onProgress)
        onProgress(0, MenuItems::Count);
    return true;
}

void MenuJob::Cancel() { m_s.CancelJob(); }

// ---------------------------------------------------------------- the steps

// A read selects the item through the hide register (bit 13 set), then
// reads its level and its hide attribute. A write sets the hide attribute,
// then the level. The code of the item in hand is in pendingValue.
bool MenuJob::NextMenuRequest(int& function, int& reg, int& value)
{
    MonitorLinkState& s = m_s;
    if (s.menuReadOne || s.menuReadAll) {
        if (!s.menuSelectDone) {
            function = 0x06;
            reg = 0x112A;
            value = (s.pendingValue | 0x2000) & 0xFFFF;
        } else {
            function = 0x03;
            reg = s.menuLevelDone ? 0x112A : 0x112B;
            value = 1;
        }
        return true;
    }
    if (s.menuWriteAll) {
        const int i = std::clamp(s.menuWriteIndex, 0, 92);
        function = 0x06;
        reg = s.menuFirstWritten ? 0x112B : 0x112A;
        value = (((s.menuFirstWritten ? s.MenuLevelTable[i] : s.MenuHideTable[i]) << 12) | s.pendingValue) & 0xFFFF;
        return true;
    }
    return false;
}

void MenuJob::TakeMenuReply(int function, int word)
{
    MonitorLinkState& s = m_s;
    if (s.menuReadOne || s.menuReadAll) {
        if (function == 0x06) {
            s.menuSelectDone = true;
            return;
        }
        if (!s.menuSelectDone)
            return;
        const int value = word & 0xFF;
        const int idx = std::clamp(s.menuReadIndex, 0, 92);
        if (!s.menuLevelDone) {
            s.menuLevelDone = true;
            if (s.menuReadAll)
                s.MenuLevelTable[idx] = value;
            else
                MenuLevelRead(value);
            return;
        }
        if (s.menuReadAll) {
            s.MenuHideTable[idx] = value;
            MenuRowRead(idx);
            s.menuReadIndex = idx + 1;
            if (s.menuReadIndex < MenuItems::Count) {
                MenuProgress(s.menuReadIndex * 10 / 9);
                s.pendingValue = NextMenuValue(s.menuReadIndex, s.pendingValue);
            } else {
                s.menuReadAll = false;
                MenuReadAllDone();
            }
        } else {
            s.menuReadOne = false;
            MenuHideRead(value);
        }
        s.menuSelectDone = s.menuLevelDone = s.menuHideDone = s.menuStepSent = false;
        return;
    }
    if (s.menuWriteAll && function == 0x06) {
        if (!s.menuFirstWritten) {
            s.menuFirstWritten = true;
            return;
        }
        s.menuFirstWritten = false;
        ++s.menuWriteIndex;
        if (s.menuWriteIndex < MenuItems::Count) {
            MenuProgress(s.menuWriteIndex * 10 / 9);
            s.pendingValue = NextMenuValue(s.menuWriteIndex, s.pendingValue);
        } else {
            s.menuWriteAll = false;
            MenuWriteAllDone();
        }
    }
}

void MenuJob::JobEnded(const JobReport& report)
{
    if (report.kind == JobKind::MenuReadAll && !report.completed()) {
        m_s.MenuLevelTable = m_levelsBefore;
        m_s.MenuHideTable = m_hidesBefore;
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
        onProgress(m_s.menuReadAll ? m_s.menuReadIndex : m_s.menuWriteIndex, MenuItems::Count);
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
