#include "monitor/link/MonitorLink.h"

#include "monitor/link/MonitorLinkState.h"

#include "monitor/link/RampLayout.h"
#include "monitor/link/RampReadJob.h"
#include "monitor/link/UploadJob.h"

#include "codec/FrameCodec.h"
#include "codec/KxConstants.h"
#include "codec/Messages.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serial/SerialPort.h"

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <utility>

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

}  // namespace

MonitorLink::MonitorLink(SerialPort& port, Clock& clock, CommSettings& settings, LinkTiming& timing,
                         QObject* parent)
    : QObject(parent), m_port(port), m_clock(clock), m_line(LineEngine::of(port, clock)), m_settings(settings),
      m_timing(timing), m_state(std::make_unique<MonitorLinkState>()), m_s(*m_state), m_readView(m_s), m_view(&g_noView), m_page(&g_noPage), m_param(&g_noParam), m_ramp(&g_noRamp),
      m_menu(&g_noMenu)
{
    // After the line's engine (made above), which ends the request in flight
    // first when the device goes away.
    connect(&m_port, &SerialPort::portLost, this, &MonitorLink::OnPortLost);
}

MonitorLink::~MonitorLink()
{
    // The engine outlives this link (it belongs to the port): it must not
    // call back into it.
    if (m_lineRequest)
        m_line.cancel(m_lineRequest);
    if (!m_joined && m_port.isOpen() && m_timing.PortOwner == OwnerMonitor) {
        m_line.closeNow();
        m_timing.PortOwner = OwnerNone;
    }
}

// The hook object is not owned and must outlive its use here; pass null before destroying it.
void MonitorLink::setView(MonitorView* view) { m_view = view ? view : &g_noView; }
void MonitorLink::setPageRoutes(MonitorPageRoutes* page) { m_page = page ? page : &g_noPage; }
void MonitorLink::setParamHooks(ParamTransferHooks* hooks) { m_param = hooks ? hooks : &g_noParam; }
void MonitorLink::setRampHooks(RampJobHooks* hooks) { m_ramp = hooks ? hooks : &g_noRamp; }
void MonitorLink::setMenuHooks(MenuJobHooks* hooks) { m_menu = hooks ? hooks : &g_noMenu; }

// ---------------------------------------------------------------- sending

void MonitorLink::ScheduleSend(int ms, std::function<void()> send)
{
    // Only one send waits at a time; a reset or close in between drops it.
    m_sendScheduled = true;
    // Each call takes a new serial, and the callback compares it with the latest one. Scheduling
    // again therefore cancels the earlier send without having to remove its timer.
    const int serial = ++m_sendSerial;
    m_clock.callLater(ms, this, [this, serial, send = std::move(send)] {
        if (serial != m_sendSerial)
            return;
        // Cleared before send() runs, because send() is often SendNext, which returns at once
        // while a send is still marked as scheduled.
        m_sendScheduled = false;
        send();
    });
}

void MonitorLink::SendNext()
{
    MonitorLinkState& s = m_s;
    if (s.busy || m_sendScheduled || m_inSendNext)
        return;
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
        const Family activeFamily = s.activeFamily();
        m_sentForJob = false;

        if (s.downloadActive)
            NextDownloadItem();
        else if (s.rampWriteActive) {
            if (const std::optional<JobWriteItem> item = m_ramp->NextRampWriteItem(s.rampWriteCount)) {
                s.pendingRegister = item->reg;
                s.pendingValue = item->value & 0xFFFF;
                s.writePending = true;
                if (item->longWait)
                    s.rtuLongWait = true;
            }
        }
        if (CheckJob())
            continue;  // the download found no item left: it is over
        const bool jobWrite = s.job.running() && (s.downloadActive || s.rampWriteActive);
        int menuFunction = 0, menuReg = 0, menuValue = 0;

        if (s.unlockPending) {
            m_sentForJob = jobWrite || s.paramUploadStart;
            SendFrame(0x06, RegisterMap::UnlockRegister(activeFamily), UnlockWord);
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
            SendFrame(0x03, UploadJob::NextRegister(s, activeFamily), 1);
        } else if (s.rampReadStart || s.rampReadActive) {
            if (s.rampReadStart)
                RampReadJob::Begin(s);
            s.rampReadActive = true;
            s.rampReadStart = false;
            m_sentForJob = true;
            SendFrame(0x03, RampReadJob::NextRegister(s, activeFamily), 1);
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
            const auto req = kind == 11 ? std::nullopt : RegisterMap::RequestForKind(kind, ms.slotFamily, ms.kxcLevel);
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
    if (m_settings.RtuMode) {
        frame = BuildRtuFrame(body);
        if (s.rtuLongWait) {
            s.timerTicks = 10;
            s.rtuLongWait = false;
        } else {
            s.timerTicks = m_settings.BaudRate >= 38400 ? 1 : m_settings.BaudRate >= 9600 ? 2 : 3;
        }
    } else {
        frame = BuildAsciiFrame(body);
        s.timerTicks = s.broadcast ? 5 : (s.unlockPending || s.writePending) ? 50 : 18;
    }
    m_requestPdu = body;
    s.requestLength = std::min<int>(int(frame.size()), int(s.requestFrame.size()));
    std::memcpy(s.requestFrame.data(), frame.constData(), size_t(s.requestLength));
    m_frame = frame;
    // A broadcast goes out by the active controller's rules; any other
    // request to the slot at its address (the active one first).
    m_frameModel = Family::None;
    if (s.broadcast) {
        m_frameModel = s.activeFamily();
    } else {
        for (int i = -1; i < MonitorSlots && m_frameModel == Family::None; ++i) {
            const int slot = i < 0 ? s.activeSlot : i;
            if (s.validSlot(slot) && s.slotConnected[slot] && s.slotAddress[slot] == s.currentAddress)
                m_frameModel = s.slotState[slot].slotFamily;
        }
    }
    if (!m_port.isOpen())
        return;

    LineRequest r;
    r.bytes = frame;
    r.framing = m_settings.RtuMode ? Framing::Rtu : Framing::Ascii;
    r.address = s.broadcast ? -1 : (s.currentAddress & 0xFF);
    r.function = function;
    // Nobody answers a broadcast: its time-out is its end.
    r.noReply = s.broadcast;
    r.timeoutTicks = s.timerTicks;
    // Several controllers share the line: RTU needs its gap between the
    // end of one exchange and the next request.
    r.gapMs = m_settings.RtuMode && s.connectedCount > 1 ? RtuGapMs : 0;
    // A user's write and a job's step go before the next poll of any other
    // client of the line.
    r.priority = (m_sentForJob || s.writePending || s.unlockPending) ? 1 : 0;
    r.client = m_lineClient;
    m_sentBroadcast = s.broadcast;
    QPointer<MonitorLink> self(this);
    r.done = [self](const LineResult& result) {
        if (self)
            self->OnLineResult(result);
    };
    r.foreign = [self](const QByteArray&) {
        // Another station's frame: not ours, so the wait for the answer (or
        // its time-out) goes on.
        if (!self)
            return;
        self->m_port.noteReplyError(msg::MsgAddressNotCorrect);
        self->m_view->showErrorMessage(msg::MsgAddressNotCorrect, false);
    };
    s.replyLength = 0;
    s.replyBuffer.fill(0);
    s.busy = true;
    if (m_joined && r.gapMs > 0) {
        // On a line shared with other clients the engine would count the gap
        // from anyone's exchange and space every client's requests by it;
        // the monitor's gap is between its own exchanges, so it keeps it
        // itself and the others' requests may go in between.
        const qint64 waitUs = m_lastResultUs + qint64(r.gapMs) * 1000 - m_clock.nowUs();
        r.gapMs = 0;
        if (m_lastResultUs > 0 && waitUs > 0) {
            m_sendScheduled = true;
            m_gapSerial = ++m_sendSerial;
            m_gapRequest = std::move(r);
            // One timer for every gap: an exchange costs no timer of its own.
            if (!m_gapTimer)
                m_gapTimer = m_clock.makeTimer([this] {
                    if (m_gapSerial != m_sendSerial)
                        return;
                    m_sendScheduled = false;
                    m_port.noteRequestFamily(m_frameModel);
                    m_lineRequest = m_line.submit(std::move(m_gapRequest));
                });
            m_gapTimer->startUs(waitUs);
            return;
        }
    }
    m_port.noteRequestFamily(m_frameModel);
    m_lineRequest = m_line.submit(std::move(r));
}

// ---------------------------------------------------------------- receiving

void MonitorLink::OnLineResult(const LineResult& result)
{
    MonitorLinkState& s = m_s;
    m_lineRequest = 0;
    m_lastResultUs = m_clock.nowUs();
    s.busy = false;
    // Closed, or the device went away (OnPortLost ends everything).
    if (result.outcome == ReplyOutcome::Cancelled || result.outcome == ReplyOutcome::Lost || m_closing)
        return;
    if (s.closeRequested) {
        FinishClose();
        return;
    }
    if (std::exchange(m_sentBroadcast, false)) {
        AdvanceDownload();
        SendNext();
        return;
    }
    s.errorState = ErrNone;
    m_unanswered = false;
    switch (result.outcome) {
    case ReplyOutcome::Reply:
    case ReplyOutcome::Exception:
    case ReplyOutcome::OtherFunction: {
        // A whole frame of the station asked: it answers.
        if (s.validSlot(m_sentSlot))
            s.timeoutCount[m_sentSlot] = 0;
        const int n = std::min<int>(int(result.pdu.size()), int(s.replyBuffer.size()));
        std::memcpy(s.replyBuffer.data(), result.pdu.constData(), size_t(n));
        s.replyLength = n;
        DispatchReply();
        return;
    }
    case ReplyOutcome::Checksum: s.errorState = ErrChecksum; break;
    case ReplyOutcome::Timeout:
        s.errorState = ErrTimeout;
        m_unanswered = true;
        break;
    case ReplyOutcome::Noise:
        // Bytes that made no frame, or a line that never fell quiet: no
        // answer either.
        s.errorState = ErrFormat;
        m_unanswered = true;
        break;
    default: s.errorState = ErrFormat; break;
    }
    s.replyLength = 0;
    m_replyBytes = 0;
    if (s.connectedCount > 0)
        ReportResult();
    SendNext();
}

void MonitorLink::FinishClose()
{
    // The job ends before the port closes and the window goes, so its report still has a view to
    // reach.
    EndJob(JobEnd::Cancelled, QStringLiteral("The monitor was closed."));
    CloseMonitorPort();
    m_s.closeRequested = false;
    m_view->closeWindow();
}

// ---------------------------------------------------------------- validation

void MonitorLink::DispatchReply()
{
    MonitorLinkState& s = m_s;
    const uint8_t* b = s.replyBuffer.data();
    const int n = s.replyLength;
    s.errorState = ErrNone;
    m_replyBytes = n;
    // Address and function at least: anything shorter is no reply.
    const int function = n > 1 ? b[1] : 0;
    if (n < 2 || !ReplyFitsRequest(function, n)) {
        s.errorState = ErrFormat;
        m_replyBytes = 0;
        if (s.connectedCount > 0)
            ReportResult();
        SendNext();
        return;
    }

    if (function == 0x03 || function == 0x67) {
        if (s.requestKind == 0 && function == 0x67 && s.validSlot(s.pollSlot))
            s.identRefusals[s.pollSlot] = 0;
        RouteReadReply();
    } else if (function == 0x06 || function == 0x86) {
        RouteWriteReply();
    } else if (s.requestKind == 0 && (function == 0x77 || function == 0xE7) && s.requestFunction == 0x67) {
        // A controller that does not know identification is a KXA; one
        // refusal may be a passing one of another family, so it is asked
        // again before the slot is taken for a KXA.
        const int slot = s.pollSlot;
        if (s.validSlot(slot) && IdentRefusedTwice(slot)) {
            s.slotState[slot].slotFamily = Family::KXA;
            s.slotIdentified[slot] = true;
            if (slot == s.activeSlot)
                ShowActiveFrontPanel();
            AdvancePoll();
        }
    } else {
        s.errorState = ErrException;
        m_errFunction = function;
        m_errCode = n > 2 ? b[2] : 0;
    }
    ReportResult();
    SendNext();
}

bool MonitorLink::IdentRefusedTwice(int slot)
{
    int& refusals = m_s.identRefusals[slot];
    if (++refusals < 2)
        return false;
    refusals = 0;
    return true;
}

bool MonitorLink::ReplyFitsRequest(int function, int n) const
{
    const MonitorLinkState& s = m_s;
    const uint8_t* b = s.replyBuffer.data();
    const int req = s.requestFunction;
    switch (function) {
    case 0x03:
        // Exactly the words asked for; a late answer to another request
        // would be decoded as the wrong values.
        return req == 0x03 && n > 2 && b[2] == 2 * (s.requestValue & 0xFF) && n == 3 + b[2];
    case 0x67:
        return req == 0x67 && n > 2 && b[2] >= 4 && n >= 3 + b[2];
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
    const Family activeFamily = s.activeFamily();

    if (s.paramUploadActive) {
        const Family model = s.job.running() ? s.job.target.model : activeFamily;
        const int total = UploadJob::Total(model);
        const bool done = UploadJob::TakeWord(s, model, word(0));
        const int k = s.paramUploadCount;
        if (s.rampReadStart)
            m_ramp->RampProgress(std::min(k, total) * 1000 / RampLayout::ForModel(model).readRequests());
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
        const int version = s.job.running() ? s.job.target.version : (active ? active->firmwareVersion : 0);
        const RampReadJob::Step step = RampReadJob::TakeWord(s, activeFamily, version, word(0));
        m_ramp->RampProgress(step.progress);
        if (step.done) {
            if (activeFamily == Family::KX3)
                m_view->hideProgress();
            m_ramp->RampReadComplete();
        }
        return;
    }

    if (m_sentForJob && (s.menuReadOne || s.menuReadAll || s.menuWriteAll)) {
        TakeMenuStep(m_menu->TakeMenuReply(0x03, word(0)));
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
            s.slotState[slot].slotFamily = RegisterMap::ModelFromIdent(w[0], words > 1 ? w[1] : 0);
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
    switch (st.slotFamily) {
    case Family::KXA:
        st.heatCool = (w0 & 4) ? 1 : 0;
        st.slotDecimals = RegisterMap::KXADecimalsForInput(w1);
        break;
    case Family::KXB:
    case Family::KX3:
        st.slotDecimals = RegisterMap::DecimalsFromPointAndUnit(w1, w0);
        break;
    case Family::KXC:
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
        const bool kxc = st.slotFamily == Family::KXC;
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
    st.TakePollReply(kind, s.requestRegister, s.decodedWords.data(), s.decodedCount, s.factoryMode);
    // A KXC's security word also tells the page which groups it may show.
    if (st.slotFamily == Family::KXC && s.requestRegister == 0x4751 && slot == s.activeSlot)
        m_page->CheckSecurityLevel(s.decodedCount > 0 ? s.decodedWords[0] : 0);
}

void MonitorLink::RouteWriteReply()
{
    MonitorLinkState& s = m_s;
    if (s.activeFamily() == Family::KXC && s.securityWritePending) {
        // A key write: the controller's answer shows in its level, read
        // again by identifying it anew.
        s.securityWritePending = false;
        s.writePending = false;
        s.reIdentify = true;
        AdvancePoll();
        s.pageRefreshPending = true;
        return;
    }
    // The echo of a single write is the request itself.
    const bool same = m_replyBytes == int(m_requestPdu.size())
        && std::memcmp(s.replyBuffer.data(), m_requestPdu.constData(), size_t(m_replyBytes)) == 0;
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
            AdvanceDownload();
        } else if (s.rampWriteActive && m_sentForJob) {
            ++s.rampWriteCount;
            const Family model = s.job.running() ? s.job.target.model : s.activeFamily();
            const bool g = model == Family::KX3;
            const int total = RampLayout::ForModel(model).writeRequests();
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
        TakeMenuStep(m_menu->TakeMenuReply(0x06, s.requestValue));
    }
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
            if (a && a->slotFamily == Family::KXC && a->kxcLevel < 4) {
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
        const Family model = connected(s.pollSlot) ? s.slotState[s.pollSlot].slotFamily : s.activeFamily();
        auto endPage = [&] {
            if (m_pageReadSlot == s.activeSlot)
                s.pageSlot = s.activeSlot;
            s.requestKind = 2;
            s.pollSlot = 0;
            SetPageLed(LedColour::Lime);
            m_view->pageReadCompleted();
        };
        if (s.requestKind == 19 && model != Family::KX3) {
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
        } else if ((s.requestKind >= 32 && model == Family::KX3) || (s.requestKind >= 26 && model != Family::KX3)) {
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
