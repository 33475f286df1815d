#include "monitor/link/MonitorLink.h"

#include "monitor/params/DownloadPlan.h"
#include "monitor/link/FormatScaled.h"
#include "monitor/params/UploadJob.h"

#include "codec/FrameCodec.h"
#include "codec/KxConstants.h"
#include "codec/Messages.h"
#include "serial/Clock.h"
#include "serial/SerialPort.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

MonitorView g_noView;
MonitorPageRoutes g_noPage;
ParamTransferHooks g_noParam;
RampJobHooks g_noRamp;
MenuJobHooks g_noMenu;

// The gap RTU needs between the end of one exchange and the next request:
// more than 20 ms. The wait is a precise timer started once the reply has
// been taken in, which is after its last byte left the line, so 20 ms of
// timer already make more than 20 ms of silence; a 21st millisecond would
// only cost every exchange on a shared line about 3 % of its rate.
constexpr int RtuGapMs = 20;

// Turns that may pass without a request (kinds that send nothing for a
// model) before the engine gives the event loop a turn and tries again.
constexpr int MaxSilentTurns = 64;

// After a time-out the controller may still answer: the line must be quiet
// this long (each late byte starts the wait again) before the next request,
// so that a late answer is never taken for the answer to the next one.
constexpr int QuietAfterTimeoutMs = 2 * TickMs;

// Refused exchanges in a row after which a job ends.
constexpr int JobRefusalLimit = 4;

QString AddressText(int address)
{
    return QStringLiteral("%1H").arg(address, 2, 16, QChar(u'0')).toUpper();
}

}  // namespace

MonitorLink::MonitorLink(SerialPort& port, Clock& clock, CommSettings& settings, LinkTiming& timing,
                         MonitorLinkState& state, QObject* parent)
    : QObject(parent), m_port(port), m_clock(clock), m_settings(settings), m_timing(timing), m_s(state),
      m_view(&g_noView), m_page(&g_noPage), m_param(&g_noParam), m_ramp(&g_noRamp), m_menu(&g_noMenu)
{
    connect(&m_port, &SerialPort::dataAvailable, this, &MonitorLink::OnDataAvailable);
    connect(&m_port, &SerialPort::triggerExpired, this, &MonitorLink::OnTimerExpired);
    connect(&m_port, &SerialPort::portLost, this, &MonitorLink::OnPortLost);
}

MonitorLink::~MonitorLink()
{
    if (m_port.isOpen() && m_timing.PortOwner == OwnerMonitor)
        CloseMonitorPort();
}

void MonitorLink::setView(MonitorView* view) { m_view = view ? view : &g_noView; }
void MonitorLink::setPageRoutes(MonitorPageRoutes* page) { m_page = page ? page : &g_noPage; }
void MonitorLink::setParamHooks(ParamTransferHooks* hooks) { m_param = hooks ? hooks : &g_noParam; }
void MonitorLink::setRampHooks(RampJobHooks* hooks) { m_ramp = hooks ? hooks : &g_noRamp; }
void MonitorLink::setMenuHooks(MenuJobHooks* hooks) { m_menu = hooks ? hooks : &g_noMenu; }

// ---------------------------------------------------------------- life cycle

bool MonitorLink::OpenMonitorPort()
{
    if (m_port.isOpen())
        return true;
    if (!m_timing.MayOpen(OwnerMonitor)) {
        m_errorText = msg::ComPortInUse(m_timing.PortOwner);
        return false;
    }
    m_port.setPortNumber(m_settings.PortNumber);
    m_port.setLineSettings(LineSettings{m_settings.BaudRate, m_settings.DataBits, m_settings.StopBits,
                                        m_settings.ParityCode});
    m_timing.PortOwner = OwnerMonitor;
    if (!m_port.open()) {
        m_timing.PortOwner = OwnerNone;
        m_errorText = m_port.errorString();
        return false;
    }
    if (m_trigger == 0)
        m_trigger = m_port.addTimerTrigger();
    m_port.setTimerTrigger(m_trigger, m_s.timerTicks, false);
    m_errorText.clear();
    return true;
}

void MonitorLink::CloseMonitorPort()
{
    ++m_sendSerial;  // a send waiting for the RTU gap is dropped
    m_sendScheduled = false;
    m_s.busy = false;
    if (!m_port.isOpen())
        return;
    if (m_timing.PortOwner == OwnerMonitor)
        m_timing.PortOwner = OwnerNone;
    if (m_trigger)
        m_port.setTimerTrigger(m_trigger, m_s.timerTicks, false);
    m_port.close();
}

void MonitorLink::OnPortLost(const QString& text)
{
    MonitorLinkState& s = m_s;
    if (m_timing.PortOwner != OwnerMonitor)
        return;  // another window held the port
    // The device is closed: nothing is in flight or waiting to be sent.
    if (m_trigger)
        m_port.setTimerTrigger(m_trigger, m_s.timerTicks, false);
    ++m_sendSerial;
    m_sendScheduled = false;
    m_draining = false;
    s.busy = false;
    m_timing.PortOwner = OwnerNone;
    // Every job ends with the line; a half-done transfer is not resumed by
    // the next connect.
    EndJob(JobEnd::PortLost, text);
    if (s.closeRequested) {
        FinishClose();
        return;
    }
    s.unlockPending = s.unlockDone = s.writePending = s.broadcast = s.securityWritePending = false;
    s.paramUploadStart = s.paramUploadActive = s.downloadActive = false;
    s.rampReadStart = s.rampReadActive = s.rampWriteActive = false;
    s.menuReadOne = s.menuReadAll = s.menuWriteAll = s.menuStepSent = false;
    s.timeoutCount = s.readErrorCount = s.writeErrorCount = 0;
    const bool wasRunning = s.connectedCount > 0;
    for (int i = 0; i < MonitorSlots; ++i) {
        if (!s.slotConnected[i])
            continue;
        s.slotConnected[i] = false;
        s.slotState[i].programRunning = 0;
        s.connectedCount = CountConnected();
        UpdateSlotAfterChange(i);
    }
    s.connectedCount = 0;
    s.pageShown = false;
    m_view->showErrorMessage(text, true);
    m_view->clearFrontPanel();
    if (wasRunning)
        m_view->monitoringStopped();
    m_view->portLost(text);
}

void MonitorLink::ResetMonitorState()
{
    MonitorLinkState& s = m_s;
    ++m_sendSerial;
    m_sendScheduled = false;
    m_draining = false;
    s.job = JobRecord{};
    s.pageSlot = m_pageReadSlot = NoSlot;
    s.rampReadStart = s.rampReadActive = s.rampWriteActive = false;
    s.menuReadOne = s.menuReadAll = s.menuWriteAll = false;
    if (m_trigger)
        m_port.setTimerTrigger(m_trigger, 1, false);
    s.connectedCount = 0;
    s.requestKind = 0;
    s.currentAddress = 0;
    s.pollSlot = 0;
    s.activeSlot = 0;
    s.reIdentify = false;
    s.timerTicks = m_settings.RtuMode ? 2 : 18;
    s.closeRequested = false;
    s.busy = false;
    s.pageRefreshPending = true;
    s.pageShown = s.factoryMode = s.calibrationFieldsShown = false;
    // Restore/clear buttons and calibration fields belong to factory mode,
    // which a reset ends.
    m_page->ShowCalibrationFields(false);
    s.unlockDone = s.unlockPending = s.writePending = false;
    s.paramUploadStart = s.paramUploadActive = s.downloadActive = s.broadcast = false;
    s.securityWritePending = false;
    s.timeoutCount = s.readErrorCount = s.writeErrorCount = 0;
    s.paramUploadCount = 0;
    s.shortFrameGrace = false;
    s.errorState = ErrNone;
    m_sentSlot = NoSlot;
    m_pageLed = LedColour::Lime;
    s.ParamUploadBuffer[256] = 0;
    for (int i = 0; i < MonitorSlots; ++i) {
        s.slotNeedsIdent[i] = false;
        s.slotIdentified[i] = false;
        s.slotConnected[i] = false;
        s.execCount[i] = 0;
        s.errorCount[i] = 0;
        s.slotState[i].Reset();
        s.slotState[i].statusByte = 255;
        s.slotState[i].comWriteEnabled = 255;
        m_view->showSlotConnection(i, false);
    }
    for (MonitorMenu m : {MonitorMenu::Save, MonitorMenu::SaveAs, MonitorMenu::Download, MonitorMenu::WriteAll,
                          MonitorMenu::RampSoak})
        m_view->setMenuEnabled(m, false);
    m_view->showCounters();
    m_view->clearFrontPanel();
}

bool MonitorLink::RequestClose()
{
    if (m_s.busy) {
        m_s.closeRequested = true;
        return false;
    }
    EndJob(JobEnd::Cancelled, QStringLiteral("The monitor was closed."));
    CloseMonitorPort();
    return true;
}

// ---------------------------------------------------------------- slots

bool MonitorLink::ToggleSlot(int slot)
{
    if (!m_s.validSlot(slot))
        return false;
    if (m_s.slotConnected[slot]) {
        DisconnectSlot(slot);
        return true;
    }
    return ConnectSlot(slot);
}

bool MonitorLink::ConnectSlot(int slot)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot))
        return false;
    if (s.slotConnected[slot])
        return true;
    s.slotConnected[slot] = true;
    s.connectedCount = CountConnected();
    s.slotNeedsIdent[slot] = true;
    s.slotIdentified[slot] = false;
    UpdateSlotAfterChange(slot);
    if (s.connectedCount != 1)
        return true;  // identified when the running cycle reaches it

    m_view->monitoringStarted(slot);
    s.pollSlot = slot;
    s.requestKind = 0;
    s.slotNeedsIdent[slot] = false;
    if (!OpenMonitorPort()) {
        // Nothing can be sent: take the connect back so the slot does not
        // pretend to run.
        s.slotConnected[slot] = false;
        s.connectedCount = CountConnected();
        UpdateSlotAfterChange(slot);
        m_view->monitoringStopped();
        s.pageShown = false;
        m_view->portOpenFailed(m_errorText);
        return false;
    }
    // An exchange still outstanding from before ends in SendNext itself.
    if (!s.busy && !m_sendScheduled)
        SendNext();
    return true;
}

void MonitorLink::DisconnectSlot(int slot)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot) || !s.slotConnected[slot])
        return;
    if (s.job.running() && s.job.target.slot == slot)
        EndJob(JobEnd::Stopped, QStringLiteral("The controller was disconnected."));
    s.slotConnected[slot] = false;
    s.slotIdentified[slot] = false;
    s.slotState[slot].programRunning = 0;
    s.connectedCount = CountConnected();
    if (slot == s.activeSlot) {
        if (s.slotState[slot].slotModel == ModelKXC)
            s.reIdentify = true;
    }
    UpdateSlotAfterChange(slot);
    if (s.connectedCount == 0) {
        m_view->monitoringStopped();
        s.pageShown = false;
        // Normally the exchange in flight ends in SendNext, which closes the
        // port; with nothing in flight close it now.
        if (!s.busy && !m_sendScheduled)
            SendNext();
    }
}

void MonitorLink::UpdateSlotAfterChange(int slot)
{
    MonitorLinkState& s = m_s;
    if (s.slotConnected[slot]) {
        m_view->showSlotConnection(slot, true);
        if (s.connectedCount == 1) {
            const int old = s.activeSlot;
            s.activeSlot = slot;
            s.pageSlot = m_pageReadSlot = NoSlot;
            s.slotState[slot].statusByte = 255;
            s.pageRefreshPending = true;
            s.unlockDone = s.unlockPending = s.writePending = s.factoryMode = false;
            m_view->markActiveSlot(old == slot ? NoSlot : old, slot);
            m_view->setRunLed(slot, LedColour::Lime);
        }
        return;
    }
    m_view->showSlotConnection(slot, false);
    if (slot == s.activeSlot) {
        s.activeSlot = NoSlot;
        s.pageSlot = NoSlot;
        m_pageReadSlot = NoSlot;
        for (int i = 1; i < MonitorSlots; ++i) {
            const int next = (slot + i) % MonitorSlots;
            if (s.slotConnected[next]) {
                s.activeSlot = next;
                s.slotState[next].statusByte = 255;
                ShowActiveFrontPanel();
                s.pageRefreshPending = true;
                break;
            }
        }
    }
    s.unlockDone = s.unlockPending = s.writePending = s.factoryMode = false;
    if (s.calibrationFieldsShown) {
        m_page->ShowCalibrationFields(false);
        s.calibrationFieldsShown = false;
    }
    if (s.validSlot(s.activeSlot)) {
        m_view->markActiveSlot(slot, s.activeSlot);
        m_view->setRunLed(s.activeSlot, LedColour::Lime);
    }
}

void MonitorLink::SelectSlot(int slot)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot) || !s.slotConnected[slot] || slot == s.activeSlot)
        return;
    if (s.job.running())
        EndJob(JobEnd::Stopped, QStringLiteral("Another controller was selected."));
    s.reIdentify = true;
    s.slotState[slot].statusByte = 255;
    s.pageSlot = NoSlot;
    m_pageReadSlot = NoSlot;
    const int old = s.activeSlot;
    s.activeSlot = slot;
    m_view->markActiveSlot(old, slot);
    if (s.validSlot(old) && s.slotConnected[old])
        m_view->setRunLed(old, LedColour::Lime);
    m_view->setRunLed(slot, LedColour::Lime);
    ShowActiveFrontPanel();
    ClearJobsForNewActive();
}

void MonitorLink::ClearJobsForNewActive()
{
    MonitorLinkState& s = m_s;
    s.pageRefreshPending = true;
    s.factoryMode = s.unlockDone = s.unlockPending = s.writePending = false;
    if (s.calibrationFieldsShown) {
        m_page->ShowCalibrationFields(false);
        s.calibrationFieldsShown = false;
    }
}

void MonitorLink::SetSlotAddress(int slot, int address)
{
    MonitorLinkState& s = m_s;
    if (!s.validSlot(slot))
        return;
    const int old = s.slotAddress[slot];
    s.slotAddress[slot] = std::clamp(address, 1, 247);
    if (!s.slotConnected[slot])
        return;
    if (s.slotAddress[slot] != old) {
        if (s.job.running() && s.job.target.slot == slot)
            EndJob(JobEnd::Stopped, QStringLiteral("The slot's address was changed."));
        s.slotIdentified[slot] = false;
        if (slot == s.activeSlot)
            s.pageSlot = m_pageReadSlot = NoSlot;
    }
    s.slotNeedsIdent[slot] = true;
    if (slot == s.activeSlot) {
        s.unlockDone = s.unlockPending = s.factoryMode = s.writePending = false;
        if (s.calibrationFieldsShown) {
            m_page->ShowCalibrationFields(false);
            s.calibrationFieldsShown = false;
        }
    }
}

void MonitorLink::ClearCounters(int slot)
{
    if (!m_s.validSlot(slot))
        return;
    m_s.execCount[slot] = 0;
    m_s.errorCount[slot] = 0;
    m_view->showCounters();
}

void MonitorLink::ShowActiveFrontPanel()
{
    MonitorLinkState& s = m_s;
    SlotState* a = s.activeState();
    if (!a)
        return;
    if (a->slotModel == ModelKXC)
        a->slotDecimals = 1;
    m_view->showFrontPanel(a->slotModel);
    m_page->ApplyFamilyLayout(a->slotModel);
}

int MonitorLink::CountConnected() const
{
    return int(std::count(m_s.slotConnected.begin(), m_s.slotConnected.end(), true));
}

bool MonitorLink::AnyConnected() const { return CountConnected() > 0; }

// ---------------------------------------------------------------- sending

void MonitorLink::ScheduleSend(int ms, std::function<void()> send)
{
    // Only one send waits at a time; a reset or close in between drops it.
    m_sendScheduled = true;
    const int serial = ++m_sendSerial;
    m_clock.callLater(ms, this, [this, serial, send = std::move(send)] {
        if (serial != m_sendSerial)
            return;
        m_sendScheduled = false;
        send();
    });
}

void MonitorLink::SendNext()
{
    MonitorLinkState& s = m_s;
    if (s.busy || m_sendScheduled || m_inSendNext)
        return;
    if (m_draining && m_port.isOpen() && s.connectedCount > 0) {
        ScheduleSend(QuietAfterTimeoutMs, [this] {
            m_draining = false;
            SendNext();
        });
        return;
    }
    m_draining = false;
    m_inSendNext = true;
    struct Guard { bool& f; ~Guard() { f = false; } } guard{m_inSendNext};
    for (int turn = 0;; ++turn) {
        if (s.connectedCount <= 0) {
            EndJob(JobEnd::Stopped, QStringLiteral("No controller is connected."));
            m_view->clearFrontPanel();
            CloseMonitorPort();
            return;
        }
        if (turn >= MaxSilentTurns) {
            // Nothing to send for many turns in a row: try again shortly
            // rather than spin; the cycle must not stop while slots run.
            ScheduleSend(TickMs, [this] { SendNext(); });
            return;
        }
        CheckJob();
        int charged = s.activeSlot;
        if (s.validSlot(s.activeSlot))
            s.currentAddress = s.slotAddress[s.activeSlot];
        const int activeModel = s.activeModel();
        m_sentForJob = false;

        if (s.downloadActive)
            m_param->BuildDownloadItem();
        else if (s.rampWriteActive)
            m_ramp->BuildRampWriteItem();
        if (CheckJob())
            continue;  // the download found no item left: it is over
        const bool jobWrite = s.job.running() && (s.downloadActive || s.rampWriteActive);
        int menuFunction = 0, menuReg = 0, menuValue = 0;

        if (s.unlockPending) {
            m_sentForJob = jobWrite || s.paramUploadStart;
            SendFrame(0x06, RegisterMap::UnlockRegister(activeModel), UnlockWord);
        } else if (s.writePending) {
            m_sentForJob = jobWrite;
            s.unlockDone = false;
            SendFrame(0x06, s.pendingRegister & 0xFFFF, s.pendingValue & 0xFFFF);
        } else if (s.paramUploadStart || s.paramUploadActive) {
            if (s.paramUploadStart)
                UploadJob::Begin(s);
            s.paramUploadActive = true;
            s.paramUploadStart = false;
            m_sentForJob = true;
            SendFrame(0x03, UploadJob::NextRegister(s, activeModel), 1);
        } else if (s.rampReadStart || s.rampReadActive) {
            if (s.rampReadStart) {
                s.rampReadCount = 0;
                s.rampReadSeen.reset();
            }
            s.rampReadActive = true;
            s.rampReadStart = false;
            m_sentForJob = true;
            // The register follows from the count, so a page write sent
            // between two reads cannot shift the table.
            SendFrame(0x03, activeModel == ModelKX3 ? 0x1200 + s.rampReadCount : RegisterMap::RampDumpRegister, 1);
        } else if ((s.menuReadOne || s.menuReadAll || s.menuWriteAll)
                   && m_menu->NextMenuRequest(menuFunction, menuReg, menuValue)) {
            m_sentForJob = true;
            SendFrame(menuFunction, menuReg & 0xFFFF, menuValue & 0xFFFF);
        } else {
            const int kind = s.requestKind;
            int target = s.activeSlot;
            if (kind <= 10) {
                target = s.pollSlot;
                charged = s.pollSlot;
            }
            if (!s.validSlot(target)) {
                AdvancePoll();
                continue;
            }
            if (kind <= 10)
                s.currentAddress = s.slotAddress[target];
            // Kinds 15, 25, 26 test the active slot's model, the others the
            // poll slot's.
            const int modelSlot = (kind == 15 || kind == 25 || kind == 26) ? s.activeSlot : s.pollSlot;
            const SlotState& ms = s.slotState[s.validSlot(modelSlot) ? modelSlot : target];
            const auto req = kind == 11 ? std::nullopt : RegisterMap::RequestForKind(kind, ms.slotModel, ms.kxcLevel);
            if (!req) {
                AdvancePoll();
                continue;
            }
            SendFrame(req->function, req->reg, req->count);
        }
        m_sentSlot = charged;
        if (s.validSlot(charged)) {
            ++s.execCount[charged];
            m_view->showCounters();
        }
        return;
    }
}

void MonitorLink::SendFrame(int function, int reg, int value)
{
    MonitorLinkState& s = m_s;
    const qint64 started = m_clock.nowMs();
    s.requestFrame.fill(0);
    s.requestFunction = function;
    s.requestRegister = reg;
    s.requestValue = value;

    QByteArray body(6, '\0');
    body[0] = char(s.broadcast ? 0 : (s.currentAddress & 0xFF));
    body[1] = char(function);
    body[2] = char((reg >> 8) & 0xFF);
    body[3] = char(reg & 0xFF);
    body[4] = char((value >> 8) & 0xFF);
    body[5] = char(value & 0xFF);

    QByteArray frame;
    const int count = value & 0xFF;
    if (m_settings.RtuMode) {
        frame = BuildRtuFrame(body);
        m_requestBytes = frame;
        if (s.rtuLongWait) {
            s.timerTicks = 10;
            s.rtuLongWait = false;
        } else {
            s.timerTicks = m_settings.BaudRate >= 38400 ? 1 : m_settings.BaudRate >= 9600 ? 2 : 3;
        }
        s.expectedReplyLength = (function == 0x03 || function == 0x67) ? 2 * count + 5
            : (function == 0x06 || function == 0x68)                   ? 8
                                                                       : 3;
    } else {
        frame = BuildAsciiFrame(body);
        m_requestBytes = HexFrameToBytes(QString::fromLatin1(frame.left(frame.size() - 2)));
        s.timerTicks = s.broadcast ? 5 : (s.unlockPending || s.writePending) ? 50 : 18;
        s.expectedReplyLength = (function == 0x03 || function == 0x67) ? 4 * count + 11
            : (function == 0x06 || function == 0x68)                   ? 17
                                                                       : 5;
    }
    s.requestLength = std::min<int>(int(frame.size()), int(s.requestFrame.size()));
    std::memcpy(s.requestFrame.data(), frame.constData(), size_t(s.requestLength));
    m_frame = frame;

    if (m_settings.RtuMode && s.connectedCount > 1) {
        // Several controllers share the line: leave the gap RTU needs before
        // the next request, without holding the thread.
        const int wait = int(std::max<qint64>(0, started + RtuGapMs - m_clock.nowMs()));
        if (wait > 0) {
            ScheduleSend(wait, [this] { TransmitPrepared(); });
            return;
        }
    }
    TransmitPrepared();
}

void MonitorLink::TransmitPrepared()
{
    MonitorLinkState& s = m_s;
    if (!m_port.isOpen())
        return;
    s.replyLength = 0;
    s.replyBuffer.fill(0);
    s.shortFrameGrace = false;
    m_timing.ExpectedReplyLength = 250;
    m_port.read();  // bytes left over from an earlier exchange are not this reply
    m_port.setTimerTrigger(m_trigger, s.timerTicks, true);
    s.busy = true;
    m_port.putBlock(m_frame);
}

// ---------------------------------------------------------------- receiving

void MonitorLink::OnDataAvailable(int)
{
    MonitorLinkState& s = m_s;
    const QByteArray bytes = m_port.read();
    if (m_draining && m_sendScheduled) {
        // A late answer to a request already given up: drop it and wait
        // for the line to be quiet again.
        ScheduleSend(QuietAfterTimeoutMs, [this] {
            m_draining = false;
            SendNext();
        });
        return;
    }
    if (!s.busy || m_sendScheduled)
        return;  // nothing asked for: noise on the line
    s.timeoutCount = 0;
    m_port.setTimerTrigger(m_trigger, s.timerTicks, false);
    bool complete = false;
    for (char c : bytes) {
        const uint8_t b = uint8_t(c);
        // Bytes beyond the buffer are dropped; such a frame fails its checks.
        if (s.replyLength < int(s.replyBuffer.size()))
            s.replyBuffer[s.replyLength] = b;
        ++s.replyLength;
        s.lastByte = b;
        if (m_settings.RtuMode) {
            const int n = s.replyLength;
            if (n == 1)
                m_timing.ExpectedReplyLength = 250;
            else if (n == 2 && s.replyBuffer[1] == 0x06)
                m_timing.ExpectedReplyLength = 8;
            else if (n == 2 && s.replyBuffer[1] == 0x86)
                m_timing.ExpectedReplyLength = 5;
            else if (n == 3 && s.replyBuffer[1] == 0x03)
                m_timing.ExpectedReplyLength = s.replyBuffer[2] + 5;
            if (n == m_timing.ExpectedReplyLength) {
                complete = true;
                break;
            }
        } else if (b == '\n') {
            complete = true;
            break;
        }
    }
    s.replyLength = std::min<int>(s.replyLength, int(s.replyBuffer.size()));
    if (!complete) {
        // The time-out counts from the last byte received.
        m_port.setTimerTrigger(m_trigger, s.timerTicks, true);
        return;
    }
    ReplyComplete();
}

void MonitorLink::ReplyComplete()
{
    m_s.busy = false;
    m_s.shortFrameGrace = false;
    if (m_s.closeRequested) {
        FinishClose();
        return;
    }
    DispatchReply();
}

void MonitorLink::FinishClose()
{
    EndJob(JobEnd::Cancelled, QStringLiteral("The monitor was closed."));
    CloseMonitorPort();
    m_s.closeRequested = false;
    m_view->closeWindow();
}

void MonitorLink::OnTimerExpired(int handle)
{
    MonitorLinkState& s = m_s;
    if (handle != m_trigger || !s.busy || m_sendScheduled)
        return;
    m_port.setTimerTrigger(m_trigger, s.timerTicks, false);
    s.busy = false;
    if (s.closeRequested) {
        FinishClose();
        return;
    }
    if (m_settings.RtuMode && s.replyLength > 0) {
        if (s.replyLength < s.expectedReplyLength && !s.shortFrameGrace) {
            // A short frame may still be on its way: one more silence.
            s.shortFrameGrace = true;
            s.busy = true;
            m_port.setTimerTrigger(m_trigger, s.timerTicks, true);
            return;
        }
        s.shortFrameGrace = false;
        DispatchReply();
        return;
    }
    if (s.broadcast) {
        // Nobody answers a broadcast: its time-out is its end.
        m_param->AdvanceDownload();
        SendNext();
        return;
    }
    s.replyLength = 0;
    s.errorState = ErrTimeout;
    ReportResult();
}

// ---------------------------------------------------------------- validation

void MonitorLink::DispatchReply()
{
    MonitorLinkState& s = m_s;
    uint8_t* b = s.replyBuffer.data();
    s.errorState = ErrNone;
    int n = s.replyLength;

    if (!m_settings.RtuMode) {
        if (n > 0 && b[0] == ':') {
            n = std::max(0, (s.replyLength - 3) / 2);
            for (int i = 0; i < n; ++i)
                b[i] = uint8_t(HexPairToByte(QChar(b[1 + 2 * i]), QChar(b[2 + 2 * i])));
        } else {
            s.errorState = ErrFormat;
        }
    }
    // Address, function and at least a checksum: anything shorter is no frame.
    if (s.errorState == ErrNone && n < (m_settings.RtuMode ? 4 : 3))
        s.errorState = ErrFormat;
    m_replyBytes = s.errorState == ErrNone ? n : 0;

    const int address = b[0];
    const int function = n > 1 ? b[1] : 0;
    if (s.errorState != ErrNone || address != (s.currentAddress & 0xFF)) {
        if (s.errorState != ErrNone) {
            if (s.connectedCount > 0) {
                s.errorState = ErrFormat;
                ReportResult();
            }
            SendNext();
            return;
        }
        // Another station's frame: not ours, so keep waiting for the answer
        // (or its time-out) instead of letting the cycle stall.
        m_port.noteReplyError(msg::MsgAddressNotCorrect);
        m_view->showErrorMessage(msg::MsgAddressNotCorrect, false);
        s.replyLength = 0;
        s.replyBuffer.fill(0);
        m_timing.ExpectedReplyLength = 250;
        s.busy = true;
        m_port.setTimerTrigger(m_trigger, s.timerTicks, true);
        return;
    }

    if (m_settings.RtuMode) {
        const uint16_t crc = Crc16(b, n - 2);
        if (crc != uint16_t(b[n - 2] | (b[n - 1] << 8)))
            s.errorState = ErrChecksum;
    } else if (function != 0x77) {
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += b[i];
        if ((sum & 0xFF) != 0)
            s.errorState = ErrChecksum;
    }

    if (s.errorState == ErrNone && !ReplyFitsRequest(function, n))
        s.errorState = ErrFormat;

    if (s.errorState == ErrNone) {
        if (function == 0x03 || function == 0x67) {
            RouteReadReply();
        } else if (function == 0x06 || function == 0x86) {
            RouteWriteReply();
        } else if (s.requestKind == 0 && (function == 0x77 || function == 0xE7)
                   && s.requestFunction == 0x67) {
            // A controller that does not know identification is a KXA.
            const int slot = s.pollSlot;
            if (s.validSlot(slot)) {
                s.slotState[slot].slotModel = ModelKXA;
                s.slotIdentified[slot] = true;
                if (slot == s.activeSlot)
                    ShowActiveFrontPanel();
            }
            AdvancePoll();
        } else {
            s.errorState = ErrException;
            m_errFunction = function;
            m_errCode = n > 2 ? b[2] : 0;
        }
    }
    ReportResult();
    SendNext();
}

bool MonitorLink::ReplyFitsRequest(int function, int n) const
{
    const MonitorLinkState& s = m_s;
    const uint8_t* b = s.replyBuffer.data();
    const int req = s.requestFunction;
    const int tail = m_settings.RtuMode ? 2 : 1;
    switch (function) {
    case 0x03:
        // Exactly the words asked for; a late answer to another request
        // would be decoded as the wrong values.
        return req == 0x03 && n > 2 && b[2] == 2 * (s.requestValue & 0xFF) && n == 3 + b[2] + tail;
    case 0x67:
        return req == 0x67 && n > 2 && b[2] >= 4 && n >= 3 + b[2] + tail;
    case 0x06:
    case 0x86:
        return req == 0x06;
    case 0x83:
        return req == 0x03;
    case 0x77:
    case 0xE7:
        return req == 0x67;
    default:
        return true;  // reported as an unknown command
    }
}

// ---------------------------------------------------------------- routing

void MonitorLink::RouteReadReply()
{
    MonitorLinkState& s = m_s;
    const uint8_t* b = s.replyBuffer.data();
    const int words = std::min<int>(b[2] / 2, int(s.decodedWords.size()));
    auto word = [b](int i) { return (b[3 + 2 * i] << 8) | b[4 + 2 * i]; };
    SlotState* active = s.activeState();
    const int activeModel = s.activeModel();

    if (s.paramUploadActive) {
        const int model = s.job.running() ? s.job.target.model : activeModel;
        const int total = UploadJob::Total(model);
        const bool done = UploadJob::TakeWord(s, model, word(0));
        const int k = s.paramUploadCount;
        if (s.rampReadStart)
            m_ramp->RampProgress(std::min(k, total) * 1000 / 512);
        else
            m_view->setProgress(std::min(k, total) * 1000 / total);
        m_param->UploadProgress(k, total);
        if (done) {
            s.paramUploadActive = false;
            UploadJob::Commit(s, model, s.job.running() ? s.job.target.version
                                                        : (active ? active->firmwareVersion : 0));
            m_view->hideProgress();
            m_view->setMenuEnabled(MonitorMenu::SaveAs, true);
            m_view->setMenuEnabled(MonitorMenu::Download, true);
            m_view->setMenuEnabled(MonitorMenu::WriteAll, true);
            m_param->UploadEnded(s.rampReadStart);
        }
        return;
    }

    if (s.rampReadActive) {
        const int w = word(0);
        int k = s.rampReadCount;
        if (activeModel == ModelKX3) {
            if (k < 512) {
                s.RampReadBuffer[2 * k] = uint8_t(w >> 8);
                s.RampReadBuffer[2 * k + 1] = uint8_t(w & 0xFF);
            } else if (512 + k < int(s.RampReadBuffer.size())) {
                s.RampReadBuffer[512 + k] = uint8_t(w & 0xFF);
            }
            ++k;
            s.rampReadCount = k;
            m_ramp->RampProgress(std::min(1000, k * 1000 / 560));
            if (k >= 560) {
                m_view->hideProgress();
                s.paramUploadActive = s.rampReadStart = s.rampReadActive = false;
                m_ramp->RampReadComplete();
            } else {
                s.pendingRegister = k + 0x1200;
            }
        } else {
            // Count each table position once, as the upload does: a reply
            // lost on the line costs its position, which comes round again.
            const int index = (w >> 8) & 0xFF;
            s.RampReadBuffer[index] = uint8_t(w & 0xFF);
            if (!s.rampReadSeen[index]) {
                s.rampReadSeen[index] = true;
                ++k;
            }
            s.rampReadCount = k;
            if (k < 256) {
                m_ramp->RampProgress((k + 256) * 1000 / 512);
            } else {
                s.rampReadActive = false;
                const int version = s.job.running() ? s.job.target.version : (active ? active->firmwareVersion : 0);
                const uint8_t t0 = uint8_t(activeModel), t1 = uint8_t(version >> 8), t2 = uint8_t(version);
                s.RampReadBuffer[256] = t0;
                s.RampReadBuffer[257] = t1;
                s.RampReadBuffer[258] = t2;
                s.RampReadBuffer[259] = uint8_t(t0 + t1 + t2);
                m_ramp->RampProgress(1000);
                m_ramp->RampReadComplete();
            }
        }
        return;
    }

    if (m_sentForJob && (s.menuReadOne || s.menuReadAll || s.menuWriteAll)) {
        m_menu->TakeMenuReply(0x03, word(0));
        return;
    }

    // Poll or page reply.
    for (int i = 0; i < words; ++i)
        s.decodedWords[i] = word(i);
    s.decodedCount = words;
    const int kind = s.requestKind;
    const int slot = s.pollSlot;
    const int* w = s.decodedWords.data();
    if (kind == 0) {
        if (s.validSlot(slot)) {
            s.slotState[slot].slotModel = uint8_t(RegisterMap::ModelFromIdent(w[0], words > 1 ? w[1] : 0));
            s.slotIdentified[slot] = true;
            if (slot == s.activeSlot)
                ShowActiveFrontPanel();
        }
    } else if (kind <= 11) {
        if (s.validSlot(slot)) {
            m_page->DecodePollEffects(kind, slot, w, words);
            if (kind == 1)
                DecodeModelDetails(slot);
            else
                StorePollReply(kind, slot);
            m_view->slotValuesUpdated(slot, kind);
        }
    } else if (kind >= 15) {
        // A reply of the slot that was active when it was asked for.
        if (m_sentSlot == s.activeSlot)
            m_page->DecodePageReply(kind, w, words);
    }
    AdvancePoll();
}

void MonitorLink::DecodeModelDetails(int slot)
{
    MonitorLinkState& s = m_s;
    SlotState& st = s.slotState[slot];
    const int* w = s.decodedWords.data();
    const int w0 = w[0];
    const int w1 = s.decodedCount > 1 ? w[1] : 0;
    switch (st.slotModel) {
    case ModelKXA:
        st.heatCool = (w0 & 4) ? 1 : 0;
        st.slotDecimals = RegisterMap::KXADecimalsForInput(w1);
        break;
    case ModelKXB:
    case ModelKX3:
        st.slotDecimals = RegisterMap::DecimalsFromPointAndUnit(w1, w0);
        break;
    case ModelKXC:
        st.kxcLevel = (w0 >> 3) & 0xF;
        st.kxcKeys = w0 & 7;
        st.slotDecimals = 1;
        if (slot == s.activeSlot)
            m_page->RefreshSecurityGroup();
        break;
    default:
        return;
    }
    if (slot == s.activeSlot) {
        const bool kxc = st.slotModel == ModelKXC;
        const bool open = (st.kxcLevel & 0xC) != 0;
        m_view->setMenuEnabled(MonitorMenu::Upload, kxc ? open : true);
        m_view->setMenuEnabled(MonitorMenu::RampSoak, kxc ? open : false);
    }
    st.UpdateTexts();
}

void MonitorLink::StorePollReply(int kind, int slot)
{
    MonitorLinkState& s = m_s;
    SlotState& st = s.slotState[slot];
    const int count = s.decodedCount;
    auto w = [&](int i) { return i < count ? s.decodedWords[i] : 0; };
    const int reg = s.requestRegister;
    const int model = st.slotModel;
    if (!IsServedModel(model))
        return;

    if (kind == 8 && reg == 0x4762) {
        st.programDisplayMode = w(0);
        for (int i = 0; i < 6; ++i)
            st.programDisplayWords[i] = w(i);
        if (st.programRunning != 0)
            st.svText = st.ProgramDisplayText(s.factoryMode);
        return;
    }

    if (model == ModelKXA) {
        switch (reg) {
        case 0x4728:  // input voltage, auto-tuning, -, PV error word
            st.inputVoltage = w(0);
            st.autoTune = w(1);
            st.pvError = w(3);
            break;
        case 0x4700:
            if (kind != 3 && kind != 5)
                return;
            st.pv = w(0);
            st.sv = w(1);
            break;
        case 0x4718:
            st.heatCool = w(0);
            st.runStop = w(1);
            st.comWriteEnabled = w(2);
            st.firmwareVersion = w(3);
            st.statusByte = w(4) & 0xFF;
            st.statusFlags = w(5) & 0xFF;
            st.output1 = w(6) * 10;
            st.coldJunction = w(7);
            break;
        case 0x471C:
            st.statusByte = w(0) & 0xFF;
            st.statusFlags = w(1) & 0xFF;
            st.output1 = w(2) * 10;
            break;
        default:
            return;
        }
        st.UpdateTexts();
        return;
    }

    switch (reg) {
    case 0x4717:  // KXB, KX3 status word, input, control, heat/cool
        st.comWriteEnabled = w(0) & 1;
        st.programRunning = (w(0) >> 5) & 1;
        st.heatCool = w(3);
        break;
    case 0x471A:  // KXC output functions
        st.kxcOut1Select = w(0);
        st.kxcOut2Select = w(5);
        st.heatCool = (w(0) < 2 ? w(0) : 0) | (w(5) < 2 ? 2 * w(5) : 0);
        break;
    case 0x4700:
        if (kind != 3 && kind != 5)
            return;
        st.pv = w(0);
        st.sv = w(1);
        st.pvError = ((w(0) >> 8) == 0x80) ? w(0) : 0;
        if (count >= 4) {
            st.output1 = w(2);
            st.output2 = w(3);
        }
        break;
    case 0x4728:
        st.statusByte = w(0) & 0xFF;
        if (count >= 8) {
            st.statusFlags = w(1) & 0xFF;
            st.firmwareVersion = w(2);
            st.programRunning = w(3);
            st.programSv = w(4);
            st.coldJunction = w(6);
            st.inputVoltage = w(7);
        }
        break;
    case 0x4723:
        st.runStop = w(0);
        st.autoTune = w(4);
        st.statusByte = w(5) & 0xFF;
        if (count >= 7)
            st.statusFlags = w(6) & 0xFF;
        break;
    case 0x4751:
        if (model == ModelKXC) {
            st.kxcLevel = (w(0) >> 3) & 0xF;
            st.kxcKeys = w(0) & 7;
            if (slot == s.activeSlot)
                m_page->CheckSecurityLevel(w(0));
        }
        break;
    case 0x11B0:
        for (int i = 0; i < 6; ++i)
            st.alarmPeaks[i] = w(i);
        st.coldJunctionMv = w(6);
        break;
    case 0x1182:
        st.ct1Current = w(0);
        st.ct2Current = w(1);
        st.eventStates = w(7) & 7;
        break;
    case 0x118B:
        st.remoteInput = w(0);
        break;
    default:
        return;
    }
    st.UpdateTexts();
}

void MonitorLink::RouteWriteReply()
{
    MonitorLinkState& s = m_s;
    if (s.activeModel() == ModelKXC && s.securityWritePending) {
        // A key write: the controller's answer shows in its level, read
        // again by identifying it anew.
        s.securityWritePending = false;
        s.writePending = false;
        s.reIdentify = true;
        AdvancePoll();
        s.pageRefreshPending = true;
        return;
    }
    const bool same = m_replyBytes == int(m_requestBytes.size())
        && std::memcmp(s.replyBuffer.data(), m_requestBytes.constData(), size_t(m_replyBytes)) == 0;
    const bool singleWrite = s.writePending && !m_sentForJob;
    if (!same) {
        s.errorState = ErrWriteCompare;
        // An exception answer says why the controller would not take it.
        m_refusedCode = (m_replyBytes >= 3 && s.replyBuffer[1] == 0x86) ? s.replyBuffer[2] : 0;
        if (m_sentForJob) {
            // The job's write is sent again (or the job ends at its limit).
            s.writePending = false;
            s.unlockPending = false;
            return;
        }
        s.writePending = false;
        s.unlockPending = false;
        s.pageRefreshPending = true;
        if (singleWrite)
            m_view->writeFinished(s.requestRegister, ErrWriteCompare);
        return;
    }
    if (s.unlockPending) {
        s.unlockPending = false;
        s.unlockDone = true;
    } else if (s.writePending) {
        if (s.downloadActive && m_sentForJob) {
            m_param->AdvanceDownload();
        } else if (s.rampWriteActive && m_sentForJob) {
            ++s.rampWriteCount;
            const bool g = s.activeModel() == ModelKX3;
            const int total = g ? 563 : 153;
            if (s.rampWriteCount < total) {
                m_ramp->RampProgress(s.rampWriteCount * 1000 / total);
            } else {
                s.rampWriteActive = false;
                m_ramp->RampWriteEnded(g);
            }
        } else {
            s.pageRefreshPending = true;
        }
        s.writePending = false;
        if (singleWrite)
            m_view->writeFinished(s.requestRegister, ErrNone);
    } else if (m_sentForJob && (s.menuReadOne || s.menuReadAll || s.menuWriteAll)) {
        m_menu->TakeMenuReply(0x06, s.requestValue);
    }
}

// ---------------------------------------------------------------- results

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
        s.timeoutCount = s.readErrorCount = s.writeErrorCount = 0;
        if (m_sentForJob)
            s.job.refusals = 0;
        if (chargedConnected)
            m_view->setRunLed(charged, GoodLedColour(charged));
        return;
    }
    if (s.errorState == ErrTimeout || s.errorState == ErrFormat || s.errorState == ErrChecksum)
        m_draining = true;  // whatever still comes belongs to no request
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
    case ErrTimeout:
        ++s.timeoutCount;
        if (s.timeoutCount > 3) {
            s.timeoutCount = 0;
            DisconnectByTimeout(charged);
            AdvancePoll();
        }
        SendNext();
        break;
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

// ---------------------------------------------------------------- jobs

void MonitorLink::CancelJob() { m_s.CancelJob(); if (!m_s.busy && !m_sendScheduled) CheckJob(); }

QString MonitorLink::FamilyName(int model)
{
    if (model == ModelKX3)
        return QStringLiteral("KX3");
    if (model >= 'A' && model <= 'Z')
        return QStringLiteral("KX") + QChar(model);
    return QStringLiteral("unknown controller");
}

QString MonitorLink::TargetText(const JobTarget& t)
{
    const QString version = QStringLiteral("V%1.%2")
                                .arg((t.version >> 8) & 0xFF)
                                .arg(t.version & 0xFF, 2, 16, QChar(u'0'))
                                .toUpper();
    return FamilyName(t.model) + u' ' + version + QStringLiteral(" at ") + AddressText(t.address);
}

QString MonitorLink::RefusalWords(int code)
{
    switch (code) {
    case 1: return QStringLiteral("the controller does not take this command");
    case 2: return QStringLiteral("no such register on this controller");
    case 3: return QStringLiteral("value out of range");
    case 4: return QStringLiteral("the controller could not carry it out");
    default: return {};
    }
}

QString MonitorLink::RunningJobQuestion(const JobRecord& job)
{
    QString what;
    switch (job.kind) {
    case JobKind::Download: what = QStringLiteral("A download"); break;
    case JobKind::Broadcast: what = QStringLiteral("A write to all connected devices"); break;
    case JobKind::RampWrite: what = QStringLiteral("A ramp/soak write"); break;
    case JobKind::MenuWriteAll: what = QStringLiteral("A menu write"); break;
    default: return {};
    }
    return QStringLiteral("%1 to %2 at %3 is running: stop it?")
        .arg(what, FamilyName(job.target.model), AddressText(job.target.address));
}

QString MonitorLink::JobReportText(const JobReport& r)
{
    const QString target = r.kind == JobKind::Broadcast
        ? QStringLiteral("every controller on the line with the %1 rules").arg(FamilyName(r.target.model))
        : TargetText(r.target);
    QString name, unit = QStringLiteral("items"), verb, doneText;
    bool reads = false;
    switch (r.kind) {
    case JobKind::Upload: name = QStringLiteral("Upload"); reads = true; doneText = QStringLiteral("Upload done"); break;
    case JobKind::Download: name = QStringLiteral("Download"); doneText = QStringLiteral("Download done"); break;
    case JobKind::Broadcast:
        name = QStringLiteral("Write to all connected devices");
        doneText = QStringLiteral("Write to all connected devices done");
        break;
    case JobKind::RampRead:
        name = QStringLiteral("Ramp/soak read");
        reads = true;
        doneText = QStringLiteral("Ramp/soak program read");
        break;
    case JobKind::RampWrite:
        name = QStringLiteral("Ramp/soak write");
        unit = QStringLiteral("registers");
        doneText = QStringLiteral("Ramp/soak program written");
        break;
    case JobKind::MenuReadOne:
    case JobKind::MenuReadAll:
        name = QStringLiteral("Menu read");
        reads = true;
        doneText = QStringLiteral("Menu attributes read");
        break;
    case JobKind::MenuWriteAll:
        name = QStringLiteral("Menu write");
        doneText = QStringLiteral("Menu attributes written");
        break;
    case JobKind::None: return {};
    }
    if (r.completed())
        return QStringLiteral("%1: %2 %3 %4 %5").arg(doneText).arg(r.total).arg(unit,
                                                                                 reads ? QStringLiteral("from") : QStringLiteral("to"), target);
    verb = reads ? QStringLiteral("read from") : QStringLiteral("written to");
    QString text = QStringLiteral("%1 stopped: %2 of %3 %4 %5 %6").arg(name).arg(r.done).arg(r.total).arg(unit, verb, target);
    if (r.kind == JobKind::Upload)
        text += QStringLiteral("; the parameter buffer was left as it was");
    text += u'.';
    if (!r.reason.isEmpty())
        text += u' ' + r.reason;
    return text;
}

bool MonitorLink::JobFlagsActive(JobKind kind) const
{
    const MonitorLinkState& s = m_s;
    switch (kind) {
    case JobKind::Upload: return s.paramUploadStart || s.paramUploadActive;
    case JobKind::Download:
    case JobKind::Broadcast: return s.downloadActive;
    case JobKind::RampRead: return s.rampReadStart || s.rampReadActive || s.paramUploadStart || s.paramUploadActive;
    case JobKind::RampWrite: return s.rampWriteActive;
    case JobKind::MenuReadOne: return s.menuReadOne;
    case JobKind::MenuReadAll: return s.menuReadAll;
    case JobKind::MenuWriteAll: return s.menuWriteAll;
    case JobKind::None: return false;
    }
    return false;
}

void MonitorLink::CountJob(JobReport& r) const
{
    const MonitorLinkState& s = m_s;
    const int model = r.target.model;
    switch (r.kind) {
    case JobKind::Upload:
        r.total = UploadJob::Total(model);
        r.done = std::min(s.paramUploadCount, r.total);
        break;
    case JobKind::Download:
    case JobKind::Broadcast:
        r.total = DownloadPlan::Total(model);
        r.done = std::min(s.downloadIndex, r.total);
        break;
    case JobKind::RampRead:
        if (model == ModelKX3) {
            r.total = 560;
            r.done = std::min(s.rampReadCount, 560);
        } else {
            r.total = 512;
            r.done = (s.rampReadStart || s.paramUploadActive || s.paramUploadStart)
                ? std::min(s.paramUploadCount, 256)
                : 256 + std::min(s.rampReadCount, 256);
        }
        break;
    case JobKind::RampWrite:
        r.total = model == ModelKX3 ? 563 : 153;
        r.done = std::min(s.rampWriteCount, r.total);
        break;
    case JobKind::MenuReadOne: r.total = 1; r.done = s.menuReadOne ? 0 : 1; break;
    case JobKind::MenuReadAll: r.total = 93; r.done = std::min(s.menuReadIndex, 93); break;
    case JobKind::MenuWriteAll: r.total = 93; r.done = std::min(s.menuWriteIndex, 93); break;
    case JobKind::None: break;
    }
    if (r.completed())
        r.done = r.total;
}

QString MonitorLink::TargetLostReason() const
{
    const MonitorLinkState& s = m_s;
    const JobTarget& t = s.job.target;
    if (!s.validSlot(t.slot) || !s.slotConnected[t.slot])
        return QStringLiteral("The controller was disconnected.");
    if (s.activeSlot != t.slot)
        return QStringLiteral("Another controller was selected.");
    if (s.slotAddress[t.slot] != t.address)
        return QStringLiteral("The slot's address was changed.");
    if (s.slotState[t.slot].slotModel != t.model)
        return QStringLiteral("The controller at %1 now answers as %2.")
            .arg(AddressText(t.address), FamilyName(s.slotState[t.slot].slotModel));
    return {};
}

bool MonitorLink::CheckJob()
{
    MonitorLinkState& s = m_s;
    if (!s.job.running()) {
        // Job flags set without a claim (a caller that drives the engine
        // directly): the job still belongs to the active controller, or
        // does not run at all.
        JobKind kind = JobKind::None;
        if (s.downloadActive)
            kind = s.broadcast ? JobKind::Broadcast : JobKind::Download;
        else if (s.rampWriteActive)
            kind = JobKind::RampWrite;
        else if (s.rampReadStart || s.rampReadActive)
            kind = JobKind::RampRead;
        else if (s.paramUploadStart || s.paramUploadActive)
            kind = JobKind::Upload;
        else if (s.menuWriteAll)
            kind = JobKind::MenuWriteAll;
        else if (s.menuReadAll)
            kind = JobKind::MenuReadAll;
        else if (s.menuReadOne)
            kind = JobKind::MenuReadOne;
        if (kind == JobKind::None || s.ClaimJob(kind))
            return false;
        s.downloadActive = s.broadcast = s.rampWriteActive = s.rampReadStart = s.rampReadActive = false;
        s.paramUploadStart = s.paramUploadActive = s.menuWriteAll = s.menuReadAll = s.menuReadOne = false;
        return true;
    }
    if (!JobFlagsActive(s.job.kind)) {
        EndJob(JobEnd::Completed);
        return true;
    }
    if (s.job.cancelRequested) {
        EndJob(JobEnd::Cancelled, QStringLiteral("Cancelled."));
        return true;
    }
    const QString lost = TargetLostReason();
    if (!lost.isEmpty()) {
        EndJob(JobEnd::Stopped, lost);
        return true;
    }
    return false;
}

void MonitorLink::JobRefused()
{
    MonitorLinkState& s = m_s;
    if (++s.job.refusals < JobRefusalLimit)
        return;  // the same exchange goes again
    QString answer;
    if (s.errorState == ErrException)
        answer = QStringLiteral("exception %1").arg(m_errCode, 2, 10, QChar(u'0'));
    else if (m_refusedCode)
        answer = QStringLiteral("exception %1").arg(m_refusedCode, 2, 10, QChar(u'0'));
    else if (m_replyBytes >= 6)
        answer = QStringLiteral("read back %1").arg((s.replyBuffer[4] << 8) | s.replyBuffer[5]);
    else
        answer = QStringLiteral("a different answer");
    const QString reg = QStringLiteral("%1H").arg(s.requestRegister, 4, 16, QChar(u'0')).toUpper();
    const QString reason = s.requestFunction == 0x06
        ? QStringLiteral("Register %1 refused %2 (%3).").arg(reg).arg(s.requestValue).arg(answer)
        : QStringLiteral("Register %1 refused the read (%2).").arg(reg, answer);
    s.readErrorCount = s.writeErrorCount = 0;
    EndJob(JobEnd::Stopped, reason);
    AdvancePoll();
}

void MonitorLink::EndJob(JobEnd end, const QString& reason)
{
    MonitorLinkState& s = m_s;
    if (!s.job.running())
        return;
    JobReport r;
    r.kind = s.job.kind;
    r.end = end;
    r.target = s.job.target;
    r.reason = reason;
    CountJob(r);
    r.text = JobReportText(r);
    const bool writes = r.kind == JobKind::Download || r.kind == JobKind::Broadcast || r.kind == JobKind::RampWrite;
    if (writes || r.kind == JobKind::Upload || r.kind == JobKind::RampRead)
        s.writePending = s.unlockPending = false;
    s.downloadActive = s.broadcast = false;
    s.paramUploadStart = s.paramUploadActive = false;
    s.rampReadStart = s.rampReadActive = s.rampWriteActive = false;
    s.menuReadOne = s.menuReadAll = s.menuWriteAll = false;
    s.job = JobRecord{};
    if (r.target.slot == s.activeSlot)
        s.pageRefreshPending = true;
    if (!r.completed() || r.kind == JobKind::Download || r.kind == JobKind::Broadcast) {
        m_view->setProgress(0);
        m_view->hideProgress();
    }
    switch (r.kind) {
    case JobKind::Upload:
    case JobKind::Download:
    case JobKind::Broadcast: m_param->JobEnded(r); break;
    case JobKind::RampRead:
    case JobKind::RampWrite: m_ramp->JobEnded(r); break;
    default: m_menu->JobEnded(r); break;
    }
    m_view->jobEnded(r);
}

// ---------------------------------------------------------------- cycle

void MonitorLink::AdvancePoll()
{
    MonitorLinkState& s = m_s;
    auto connected = [&](int i) { return s.validSlot(i) && s.slotConnected[i]; };
    if (s.connectedCount <= 0 || !AnyConnected())
        return;

    if (s.reIdentify && s.validSlot(s.activeSlot)) {
        s.reIdentify = false;
        s.pollSlot = s.activeSlot;
        s.slotNeedsIdent[s.pollSlot] = true;
        s.requestKind = 0;
    } else if (s.requestKind <= 11) {
        if (s.requestKind == 0) {
            s.requestKind = 1;
        } else if (s.requestKind == 1) {
            s.requestKind = 2;
            s.pollSlot = 0;
        } else {
            ++s.pollSlot;
        }
        for (int guard = 0; !connected(s.pollSlot) && guard < 64; ++guard) {
            if (s.pollSlot >= MonitorSlots - 1) {
                ++s.requestKind;
                s.pollSlot = 0;
            } else {
                ++s.pollSlot;
            }
        }
        if (s.requestKind == 8) {
            // The program display is read only from slots running a program.
            int next = s.pollSlot;
            while (next < MonitorSlots && !(connected(next) && s.slotState[next].programRunning != 0))
                ++next;
            if (next < MonitorSlots) {
                s.pollSlot = next;
            } else {
                s.requestKind = 9;
                s.pollSlot = 0;
            }
        }
        if (s.requestKind >= 11) {
            m_view->pollCycleCompleted();
            const SlotState* a = s.activeState();
            if (a && a->slotModel == ModelKXC && a->kxcLevel < 4) {
                // A restricted KXC answers no page groups: the page is built
                // from what the poll brought.
                const bool wanted = s.pageRefreshPending;
                s.pageRefreshPending = false;
                s.requestKind = 2;
                s.pollSlot = 0;
                s.pageSlot = s.activeSlot;
                m_page->UpdatePageVisibility();
                m_page->UpdatePageEnabling();
                if (!s.pageShown && m_view->showParameterPage())
                    s.pageShown = true;
                if (wanted)
                    m_view->pageReadCompleted();
            } else if (s.pageRefreshPending && a) {
                s.pageRefreshPending = false;
                s.pollSlot = s.activeSlot;
                m_pageReadSlot = s.activeSlot;
                s.requestKind = 15;
                SetPageLed(LedColour::Yellow);
            } else {
                s.requestKind = 2;
                s.pollSlot = 0;
            }
        }
    } else {
        const int model = connected(s.pollSlot) ? s.slotState[s.pollSlot].slotModel : s.activeModel();
        auto endPage = [&] {
            if (m_pageReadSlot == s.activeSlot)
                s.pageSlot = s.activeSlot;
            s.requestKind = 2;
            s.pollSlot = 0;
            SetPageLed(LedColour::Lime);
            m_view->pageReadCompleted();
        };
        if (s.requestKind == 19 && model != ModelKX3) {
            if (s.factoryMode) {
                s.requestKind = 25;
                if (!s.unlockDone)
                    s.unlockPending = true;
                SetPageLed(LedColour::Blue);
            } else {
                if (s.calibrationFieldsShown) {
                    m_page->ShowCalibrationFields(false);
                    s.calibrationFieldsShown = false;
                }
                endPage();
            }
        } else if ((s.requestKind >= 32 && model == ModelKX3) || (s.requestKind >= 26 && model != ModelKX3)) {
            endPage();
        } else {
            ++s.requestKind;
        }
    }

    // Past the last slot: start again from the first connected one.
    for (int guard = 0; !connected(s.pollSlot) && guard < 2 * MonitorSlots; ++guard)
        s.pollSlot = (s.pollSlot + 1) % MonitorSlots;

    if (connected(s.pollSlot) && s.slotNeedsIdent[s.pollSlot]) {
        s.requestKind = 0;
        s.slotNeedsIdent[s.pollSlot] = false;
        if (s.pollSlot == s.activeSlot)
            s.pageRefreshPending = true;
    }
}

}  // namespace kx
