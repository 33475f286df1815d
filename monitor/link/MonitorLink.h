// The monitor's request/reply engine: up to four controllers polled in a
// cycle, the active one's parameter page read on demand, and the writes and
// bulk jobs of the windows served first in a fixed priority. It is a client
// of the line's engine (line/LineEngine.h), which alone writes and reads the
// port, frames every reply and keeps the gaps: the monitor decides what to
// ask next and what an answer means. Exactly one request is outstanding;
// every outcome ends in sending the next one, so the engine runs for as long
// as a slot is connected. Nothing here blocks.
//
// The class is spread over files by concern: MonitorLink.cpp sends,
// receives, checks and routes each exchange and runs the poll cycle;
// MonitorLinkPort.cpp opens, closes and resets the port; MonitorLinkSlots.cpp
// connects, selects and addresses the slots; MonitorLinkResults.cpp turns an
// exchange's outcome into LEDs, counters, messages and error limits;
// MonitorLinkJobs.cpp starts and ends every job the same way, with its
// report, and takes the download's items from the buffer. The upload's and
// the ramp/soak read's steps live in UploadJob and RampReadJob; the
// ramp/soak write and the menu jobs hand the engine their next request
// behind their hooks.
//
// The engine owns its state: windows and jobs read it through view() and
// change it only through the methods below.
#pragma once

#include <functional>

#include "monitor/link/MonitorCallbacks.h"
#include "monitor/link/MonitorLinkView.h"
#include "monitor/link/RegisterMap.h"

#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"

#include <QObject>
#include <memory>
#include <optional>

namespace kx {

class Clock;
class LineEngine;
class SerialPort;
struct LineResult;
struct MonitorLinkState;

class MonitorLink : public QObject {
    Q_OBJECT
public:
    MonitorLink(SerialPort& port, Clock& clock, CommSettings& settings, LinkTiming& timing,
                QObject* parent = nullptr);
    ~MonitorLink() override;

    // Who the engine calls; null restores the no-op default.
    void setView(MonitorView* view);
    void setPageRoutes(MonitorPageRoutes* page);
    void setParamHooks(ParamTransferHooks* hooks);
    void setRampHooks(RampJobHooks* hooks);
    void setMenuHooks(MenuJobHooks* hooks);

    // The engine's state as windows and jobs read it.
    const MonitorLinkView& view() const { return m_readView; }

    // --- life cycle ---
    // Makes the monitor one client among others of a line that someone else
    // opened and owns (a gateway's port, whose engine serves its clients
    // too); `client` is its identity in the engine's turns. Call before the
    // first connect. From then on the monitor never opens, sets up or closes
    // the port and takes no port lock: a connect needs the line open, and
    // with no slot left it ends its own cycle and leaves the line as it is.
    void JoinLine(int client);
    bool joinedLine() const { return m_joined; }
    // Opens the port with the unpacked settings and takes the port lock.
    // False when another window holds the lock ("COM Port In Use !!!") or
    // the port cannot be opened; errorText() says why.
    bool OpenMonitorPort();
    // Frees the port lock and closes the line once the reply in flight has
    // come or timed out (at most its time-out); `closed` runs then, at once
    // when nothing is in flight.
    void CloseMonitorPort(std::function<void()> closed = {});
    // The line is still open or waiting for its last reply to close.
    bool closing() const { return m_closing; }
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
    // Reads the active slot's page again at the next turn (after a write,
    // or when a change on the controller makes the page out of date).
    void requestPageRefresh();
    // The window took its parameter page away (closed, or monitoring
    // stopped): the next page read shows it again.
    void parameterPageHidden();
    // The page read made the window show the parameter page.
    void parameterPageShown();

    // --- the parameter page (ParamPageModel's parts) ---
    // What a page reply fills: the page values and the active slot's state
    // (slot null when no slot is active). Only the page's decoder writes
    // them, while the engine hands it a reply or a new family's layout;
    // every other reader takes the view.
    struct PageTarget {
        PageValues& page;
        SlotState* slot;
    };
    PageTarget pageTarget();
    // The user chose the active KXC's decimal point, which the controller
    // does not keep: it is this program's setting for that slot.
    void setSlotDecimals(int decimals);
    // A KXA's page read ends with its one calibration group.
    void endPageReadAfterCalibration();
    // The user entered the factory code (the calibration groups are read
    // from the next page read on) or left it.
    void setFactoryMode(bool on);
    // The page shows or hid its calibration fields.
    void setCalibrationFieldsShown(bool on);
    // An edit needs the controller unlocked: the unlock goes first, at the
    // next turn, even when the edit's own write is then refused.
    void requestUnlock();
    // A write the user asked for that does not go out (refused, or a key
    // still to be typed): its register, and the value when given, are kept
    // as the last write asked for; nothing is sent.
    void holdWrite(int reg, std::optional<int> value = std::nullopt);
    // A write that needs the unlock before it (a command word, a locked
    // register).
    void requestUnlockedWrite(int reg, int value);
    // A key or level word for the KXC's security group: written like any
    // value, and the group keeps the user's view until its answer.
    void requestSecurityWrite(int reg, int value);
    // The user opened a key list: the group stops following the controller
    // until the key is written or the choice given up.
    void beginSecurityEdit();
    void cancelSecurityEdit();

    // --- writes ---
    // Writes `value` to the active controller's register `reg` at the next
    // turn, before any poll (a user's change of one value).
    void requestWrite(int reg, int value);

    // --- jobs ---
    // Makes the active controller the owner of a menu attribute job (read
    // one item, read all, write all) and starts it; its requests come from
    // MenuJobHooks::NextMenuRequest. False when a job runs already or the
    // active slot is not a connected, identified controller.
    bool startMenuJob(JobKind kind);
    // Starts the parameter upload from the active controller: as a job of
    // its own, or as the first phase of the ramp/soak read claimed
    // (`forRampRead`). False when that job cannot start.
    bool startUpload(bool forRampRead);
    // Starts the download of the parameter buffer to the active controller,
    // or its broadcast to every controller on the line; the engine takes
    // the items the buffer holds for that controller's family.
    bool startDownload(bool broadcast);
    // The parameter buffer a file put in place; the next download writes it.
    void setParamImage(const std::array<uint8_t, 260>& image);
    // The buffer holds no controller's parameters any more.
    void forgetParamImage();
    // The same claim for a job that has more to check before it starts;
    // dropClaim() gives it back, without a report, when it does not start.
    bool claimJob(JobKind kind);
    void dropClaim();
    // Starts the ramp/soak read claimed: a 16-pattern table straight away,
    // an 8-pattern one after the parameter upload that brings its header
    // (`uploadStarted` when the caller set that going itself).
    void startRampRead(bool sixteen, bool uploadStarted);
    // Starts the ramp/soak write claimed; its items come from
    // RampJobHooks::NextRampWriteItem.
    void startRampWrite();
    // A ramp/soak write set the controller's start pattern and step: the
    // page holds them until it is read again.
    void rampStartWritten(int pattern, int step);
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
    static QString WriteTargetText(const MonitorLinkView& state);
    static QString FamilyName(Family model);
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
    void ReportResult();
    void AdvancePoll();

    // The request of a poll/page kind for a model, or none when that kind
    // sends nothing for it.
    using Request = RegisterMap::Request;
    static std::optional<Request> RequestForKind(int kind, Family model, int kxcLevel)
    {
        return RegisterMap::RequestForKind(kind, model, kxcLevel);
    }
    // Text of an exception or unknown reply (function byte, exception code).
    static QString ExceptionText(int function, int code);
    // ErrMessage text of an error code (82 needs the reply's bytes 1 and 2).
    static QString ErrorText(int errorState, int function = 0, int code = 0);

private:
    // What the line's engine made of the request in flight.
    void OnLineResult(const LineResult& result);
    // A whole reply of the station asked: checked against the request and
    // routed (pdu: address, function, data, without the checksum).
    void DispatchReply();
    // The device went away: every slot is disconnected and the lock freed,
    // so a connect after the device is back opens the port again.
    void OnPortLost(const QString& text);
    void FinishClose();
    bool ReplyFitsRequest(int function, int n) const;
    // An identification answered "function unknown": true when it is the
    // second in a row, so the slot is taken for a KXA.
    bool IdentRefusedTwice(int slot);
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
    // Before each request of a download: the next item the buffer holds for
    // the job's controller (after the unlock a stream item needs), or the
    // download's end.
    void NextDownloadItem();
    // A download item was accepted or a broadcast timed out.
    void AdvanceDownload();
    void FinishDownload();
    // What the menu job made of a reply: how far it got, whether it is over.
    void TakeMenuStep(const MenuStep& step);
    // A job's exchange was refused (exception or different echo).
    void JobRefused();
    int ChargedSlot() const;
    LedColour GoodLedColour(int slot) const;
    void SetPageLed(LedColour colour);
    bool AnyConnected() const;
    int CountConnected() const;

    SerialPort& m_port;
    Clock& m_clock;
    LineEngine& m_line;
    CommSettings& m_settings;
    LinkTiming& m_timing;
    std::unique_ptr<MonitorLinkState> m_state;
    MonitorLinkState& m_s;
    MonitorLinkView m_readView;
    // Tests set up situations on the state itself (tests/support).
    friend struct MonitorLinkTestAccess;

    MonitorView* m_view;
    MonitorPageRoutes* m_page;
    ParamTransferHooks* m_param;
    RampJobHooks* m_ramp;
    MenuJobHooks* m_menu;

    QByteArray m_frame;          // the request as it goes on the line
    Family m_frameModel = Family::None;       // the family it is meant for, for the traffic log
    QByteArray m_requestPdu;     // its address, function and data, without the checksum
    int m_replyBytes = 0;        // bytes of the reply's pdu
    int m_lineRequest = 0;       // the engine's id of the request in flight
    bool m_unanswered = false;   // the exchange got no reply of its station within its time-out
    bool m_sentBroadcast = false;  // the request in flight is a broadcast, ended by its time-out
    bool m_closing = false;        // the line closes once its reply in flight is in
    bool m_reopen = false;         // a connect came while it was closing
    int m_sentSlot = NoSlot;     // slot the request in flight went to
    bool m_sentForJob = false;
    int m_refusedCode = 0;       // exception code of a write's refusal, 0 for a wrong echo
    int m_pageReadSlot = NoSlot;  // the slot the page read under way is for
    LedColour m_pageLed = LedColour::Lime;  // the active slot's LED while all is well
    int m_errFunction = 0;       // function byte and code of an error reply
    int m_errCode = 0;
    void ScheduleSend(int ms, std::function<void()> send);
    int m_sendSerial = 0;        // drops a scheduled send that a reset overtook
    // The monitor's own gap on a shared line: the request that waits for it.
    std::unique_ptr<ClockTimer> m_gapTimer;
    LineRequest m_gapRequest;
    int m_gapSerial = 0;
    bool m_sendScheduled = false;
    bool m_inSendNext = false;
    bool m_joined = false;       // the line is another's: never opened or closed here
    int m_lineClient = 1;        // the monitor's identity in the engine's turns
    qint64 m_lastResultUs = 0;   // when the monitor's last exchange ended (clock µs)
    QString m_errorText;
};

}  // namespace kx
