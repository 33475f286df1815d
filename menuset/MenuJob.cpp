#include "MenuJob.h"

namespace kx {

MenuJob::MenuJob(MonitorLinkState& state) : m_s(state) {}

bool MenuJob::ready() const
{
    return m_s.validSlot(m_s.activeSlot) && m_s.slotConnected[m_s.activeSlot]
        && m_s.slotState[m_s.activeSlot].slotModel == ModelKX3;
}

bool MenuJob::StartReadOne(int code)
{
    if (!ready() || MenuItems::IndexOf(code) < 0 || bulkRunning() || m_s.menuReadOne)
        return false;
    m_s.menuSelectDone = m_s.menuLevelDone = m_s.menuHideDone = m_s.menuStepSent = false;
    m_s.pendingValue = code;
    m_s.menuReadOne = true;
    return true;
}

bool MenuJob::Change(int reg, int code, int value, int limit)
{
    if (!ready() || MenuItems::IndexOf(code) < 0 || value < 0 || value > limit || bulkRunning() || m_s.menuReadOne
        || m_s.writePending)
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
    m_s.menuSelectDone = m_s.menuLevelDone = m_s.menuHideDone = m_s.menuStepSent = false;
    m_s.menuReadIndex = 0;
    m_s.pendingValue = 101;
    m_s.menuReadAll = true;
    if (onProgress)
        onProgress(0, MenuItems::Count);
    return true;
}

bool MenuJob::StartWriteAll()
{
    if (!ready() || m_s.menuWriteAll || m_s.menuReadAll || m_s.menuReadOne)
        return false;
    m_s.menuFirstWritten = false;
    m_s.menuWriteIndex = 0;
    m_s.pendingValue = 101;
    m_s.menuWriteAll = true;
    if (onProgress)
        onProgress(0, MenuItems::Count);
    return true;
}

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
