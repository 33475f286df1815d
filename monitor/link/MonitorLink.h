// The monitor's request/reply engine over its own serial port: up to four
// controllers polled in a cycle, the active one's parameter page read on
// demand, and the writes and bulk jobs of the windows served first in a
// fixed priority. Exactly one request is outstanding; every reply or
// time-out ends in sending the next one, so the engine runs for as long as a
// slot is connected. Nothing here blocks: the gap RTU needs between requests
// is scheduled on the clock.
//
// The class is spread over files by concern: MonitorLink.cpp sends,
// receives, checks and routes each exchange and runs the poll cycle;
// MonitorLinkPort.cpp opens, closes and resets the port; MonitorLinkSlots.cpp
// connects, selects and addresses the slots; MonitorLinkResults.cpp turns an
// exchange's outcome into LEDs, counters, messages and error limits;
// MonitorLinkJobs.cpp ends every job the same way, with its report. The jobs'
// own steps live in their files (UploadJob, RampReadJob, ParamTransfer, and
// the ramp/soak and menu transfers behind their hooks).
#pragma once

#include <functional>

#include "monitor/link/MonitorCallbacks.h"
#include "monitor/link/MonitorLinkState.h"
#include "monitor/link/RegisterMap.h"

#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"

#include <QObject>
#include <optional>

namespace kx {

class Clock;
class SerialPort;

class MonitorLink : public QObject {
    Q_OBJECT
public:
    MonitorLink(SerialPort& port, Clock& clock, CommSettings& settings, LinkTiming& timing,
                MonitorLinkState& state, QObject* parent = nullptr);
    ~MonitorLink() override;

    // Who the engine calls; null restores the no-op default.
    void setView(MonitorView* view);
    void setPageRoutes(MonitorPageRoutes* page);
    void setParamHooks(ParamTransferHooks* hooks);
    void setRampHooks(RampJobHooks* hooks);
    void setMenuHooks(MenuJobHooks* hooks);

    MonitorLinkState& state() { return m_s; }
    const MonitorLinkState& state() const { return m_s; }

    // --- life cycle ---
    // Opens the port with the unpacked settings and takes the port lock.
    // False when another window holds the lock ("COM Port In Use !!!") or
    // the port cannot be opened; errorText() says why.
    bool OpenMonitorPort();
    void CloseMonitorPort();
    QString errorText() const { return m_errorText; }
    // The window was shown: everything back to no slot connected.
    void ResetMonitorState();
    // EXIT: true when the window may close at once; otherwise the close
    // waits for the outstanding reply or time-out (MonitorView::closeWindow).
    bool RequestClose();

    // --- slots (the window's buttons, address edits and selection) ---
    // Connect or disconnect, like the slot's Connect/Cancel button. A first
    // connect opens the port and starts the cycle; false when the port could
    // not be opened (the connect is undone and portOpenFailed reported).
    bool ToggleSlot(int slot);
    bool ConnectSlot(int slot);
    void DisconnectSlot(int slot);
    // Makes a connected slot the active one (its page is read next).
    void SelectSlot(int slot);
    // A slot's station address changed (1..247); a connected slot is
    // identified again at its next turn.
    void SetSlotAddress(int slot, int address);
    // Clears a slot's debug counters.
    void ClearCounters(int slot);

    // --- jobs ---
    // Stops the running job after the exchange in flight; it ends with its
    // report like any other end.
    void CancelJob();
    // The message of a job's report: what was done, to which controller,
    // and why it stopped.
    static QString JobReportText(const JobReport& report);
    // "KXB V1.50 at 02H".
    static QString TargetText(const JobTarget& target);
    // What a window that writes says of its target: the running job's
    // controller, else the identified active one ("Writes to KX3 V1.72 at
    // 04H"), else that there is none to write to.
    static QString WriteTargetText(const MonitorLinkState& state);
    static QString FamilyName(int model);
    // What an exception code means for a write, in words ("value out of
    // range" for 03); empty for codes without a plain meaning.
    static QString RefusalWords(int code);
    // The question asked before a window closes while a write job runs
    // ("A download to KXB at 02H is running: stop it?"); empty when no
    // job writes.
    static QString RunningJobQuestion(const JobRecord& job);

    // --- the engine's steps (public for the windows that start jobs) ---
    // Choose the next request and send it; the only way requests leave.
    void SendNext();
    // Build, remember and send one request (value = word to write or count).
    void SendFrame(int function, int reg, int value);
    void DispatchReply();
    void ReportResult();
    void AdvancePoll();

    // The request of a poll/page kind for a model, or none when that kind
    // sends nothing for it.
    using Request = RegisterMap::Request;
    static std::optional<Request> RequestForKind(int kind, int model, int kxcLevel)
    {
        return RegisterMap::RequestForKind(kind, model, kxcLevel);
    }
    // Text of an exception or unknown reply (function byte, exception code).
    static QString ExceptionText(int function, int code);
    // ErrMessage text of an error code (82 needs the reply's bytes 1 and 2).
    static QString ErrorText(int errorState, int function = 0, int code = 0);

private:
    void OnDataAvailable(int count);
    void OnTimerExpired(int handle);
    // The device went away: every slot is disconnected and the lock freed,
    // so a connect after the device is back opens the port again.
    void OnPortLost(const QString& text);
    void ReplyComplete();
    void FinishClose();
    void TransmitPrepared();
    bool ReplyFitsRequest(int function, int n) const;
    void RouteReadReply();
    void RouteWriteReply();
    void DecodeModelDetails(int slot);
    void StorePollReply(int kind, int slot);
    void DisconnectByTimeout(int slot);
    void UpdateSlotAfterChange(int slot);
    void ShowActiveFrontPanel();
    void ClearJobsForNewActive();
    // Ends the running job with its report (nothing when none runs).
    void EndJob(JobEnd end, const QString& reason = {});
    // Ends the job when it was cancelled, completed, or its controller is no
    // longer the one it started on; true when it ended.
    bool CheckJob();
    // Why the job's controller is no longer its own, or empty.
    QString TargetLostReason() const;
    bool JobFlagsActive(JobKind kind) const;
    void CountJob(JobReport& report) const;
    // A job's exchange was refused (exception or different echo).
    void JobRefused();
    int ChargedSlot() const;
    LedColour GoodLedColour(int slot) const;
    void SetPageLed(LedColour colour);
    bool AnyConnected() const;
    int CountConnected() const;

    SerialPort& m_port;
    Clock& m_clock;
    CommSettings& m_settings;
    LinkTiming& m_timing;
    MonitorLinkState& m_s;

    MonitorView* m_view;
    MonitorPageRoutes* m_page;
    ParamTransferHooks* m_param;
    RampJobHooks* m_ramp;
    MenuJobHooks* m_menu;

    int m_trigger = 0;
    QByteArray m_frame;          // the request as it goes on the line
    int m_frameModel = 0;        // the family it is meant for, for the traffic log
    QByteArray m_requestBytes;   // its bytes (ASCII: decoded, LRC included)
    int m_replyBytes = 0;        // bytes of the reply after decoding
    int m_sentSlot = NoSlot;     // slot the request in flight went to
    bool m_sentForJob = false;
    int m_refusedCode = 0;       // exception code of a write's refusal, 0 for a wrong echo
    int m_pageReadSlot = NoSlot;  // the slot the page read under way is for   // the request in flight is a job's
    bool m_draining = false;     // after a time-out: late bytes are dropped until the line is quiet
    LedColour m_pageLed = LedColour::Lime;  // the active slot's LED while all is well
    int m_errFunction = 0;       // function byte and code of an error reply
    int m_errCode = 0;
    void ScheduleSend(int ms, std::function<void()> send);
    int m_sendSerial = 0;        // drops a scheduled send that a reset overtook
    qint64 m_lastSendMs = 0;     // for the gap between RTU requests
    bool m_sendScheduled = false;
    bool m_inSendNext = false;
    QString m_errorText;
};

}  // namespace kx
