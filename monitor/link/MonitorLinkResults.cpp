// What an exchange's outcome does: the slot's LED and counters, the error
// message, the error limits that end a write or disconnect a silent
// controller, and a job's refused exchange.
#include "monitor/link/MonitorLink.h"
#include "monitor/link/MonitorLinkState.h"

#include "codec/Messages.h"
#include "serial/SerialPort.h"

#include <utility>

namespace kx {

int MonitorLink::ChargedSlot() const
{
    // The slot the request went to: a poll request of any kind to the poll
    // slot, a page group or a job's request to the active one. Deciding it
    // from the request kind afterwards would blame a healthy active
    // controller for a silent polled one (kind 10), and the reverse.
    return m_sentSlot;
}

LedColour MonitorLink::GoodLedColour(int slot) const
{
    // While the active slot's page is read its LED says so: yellow, blue
    // for the calibration groups of factory mode.
    return slot == m_s.activeSlot ? m_pageLed : LedColour::Lime;
}

void MonitorLink::SetPageLed(LedColour colour)
{
    m_pageLed = colour;
    if (m_s.validSlot(m_s.activeSlot))
        m_view->setRunLed(m_s.activeSlot, colour);
}

QString MonitorLink::ExceptionText(int function, int code)
{
    QString prefix;
    if (function == 0x83 || function == 0xE7)
        prefix = msg::TxtReadError;
    else if (function == 0x86 || function == 0xE8)
        prefix = msg::TxtWriteError;
    else
        return msg::MsgUnknowCommand;
    const QString text = msg::ExceptionCodeText(code);
    return prefix + (text.isEmpty() ? msg::MsgUnknowError : text);
}

QString MonitorLink::ErrorText(int errorState, int function, int code)
{
    switch (errorState) {
    case ErrFormat: return msg::MsgRxFormat;
    case ErrChecksum: return msg::MsgRxChecksum;
    case ErrException: return ExceptionText(function, code);
    case ErrTimeout: return msg::MsgRxTimeoutError;
    case ErrWriteCompare: return msg::MsgWriteCompareFail;
    default: return {};
    }
}

void MonitorLink::ReportResult()
{
    MonitorLinkState& s = m_s;
    const int charged = ChargedSlot();
    const bool chargedConnected = s.validSlot(charged) && s.slotConnected[charged];
    if (s.errorState == ErrNone) {
        s.readErrorCount = s.writeErrorCount = 0;
        if (m_sentForJob)
            s.job.refusals = 0;
        if (chargedConnected)
            m_view->setRunLed(charged, GoodLedColour(charged));
        return;
    }
    if (s.validSlot(charged))
        ++s.errorCount[charged];
    m_view->showCounters();
    if (chargedConnected)
        m_view->setRunLed(charged, LedColour::Red);

    QString text = s.errorState == ErrException ? ExceptionText(m_errFunction, m_errCode)
                                                : ErrorText(s.errorState);
    if (s.errorState == ErrWriteCompare && m_refusedCode && !RefusalWords(m_refusedCode).isEmpty())
        text += QStringLiteral(" (") + RefusalWords(m_refusedCode) + u')';
    m_port.noteReplyError(text);
    m_view->showErrorMessage(text, chargedConnected);
    if (std::exchange(m_unanswered, false)) {
        // No reply of the station within its time-out. Only its own valid
        // reply starts the count again, so a slot that stays silent while
        // others answer is still declared lost.
        if (s.validSlot(charged) && ++s.timeoutCount[charged] > 3) {
            s.timeoutCount[charged] = 0;
            DisconnectByTimeout(charged);
            AdvancePoll();
        }
        return;
    }
    if (m_sentForJob && s.job.running() && (s.errorState == ErrException || s.errorState == ErrWriteCompare)) {
        JobRefused();
        return;
    }
    switch (s.errorState) {
    case ErrException: {
        const int f = m_errFunction;
        if (f == 0x83 || f == 0xE7)
            ++s.readErrorCount;
        else if (f == 0x86 || f == 0xE8)
            ++s.writeErrorCount;
        if (s.readErrorCount > 3 || s.writeErrorCount > 3) {
            const bool singleWrite = s.writePending && !m_sentForJob;
            const int reg = s.requestRegister;
            s.unlockPending = s.writePending = false;
            if (charged == s.activeSlot)
                s.pageRefreshPending = true;
            s.readErrorCount = s.writeErrorCount = 0;
            if (singleWrite) {
                // Say in words why the controller would not take it.
                const QString why = RefusalWords(m_errCode);
                if (!why.isEmpty())
                    m_view->showErrorMessage(text + QStringLiteral(" (") + why + u')', chargedConnected);
                m_view->writeFinished(reg, ErrException);
            }
            AdvancePoll();
        }
        break;
    }
    default:
        break;
    }
}

void MonitorLink::DisconnectByTimeout(int slot)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot) || !s.slotConnected[slot])
        return;
    if (s.job.running() && s.job.target.slot == slot)
        EndJob(JobEnd::Stopped, QStringLiteral("The controller does not answer."));
    s.slotConnected[slot] = false;
    s.slotIdentified[slot] = false;
    s.slotState[slot].programRunning = 0;
    s.connectedCount = CountConnected();
    UpdateSlotAfterChange(slot);
    if (s.connectedCount == 0) {
        m_view->monitoringStopped();
        s.pageShown = false;
    }
    m_view->slotLost(slot);
}

}  // namespace kx
