// The one way every job (upload, download, broadcast, ramp/soak and menu
// transfers) ends: when it completes, is cancelled, is refused too often or
// its controller is no longer the one it started on, with a report of what
// was done and to which controller.
#include "monitor/link/MonitorLink.h"

#include "monitor/link/RampLayout.h"

#include "monitor/params/DownloadPlan.h"
#include "monitor/params/UploadJob.h"

#include "codec/KxConstants.h"

#include <algorithm>

namespace kx {

namespace {

// Refused exchanges in a row after which a job ends.
constexpr int JobRefusalLimit = 4;

// Two hex digits and an H, zero-padded: address 2 gives "02H" and 247 gives "F7H".
QString AddressText(int address)
{
    return QStringLiteral("%1H").arg(address, 2, 16, QChar(u'0')).toUpper();
}

}  // namespace

// With an exchange in flight or a send scheduled, the running cycle meets the cancel at its next
// step. Only an idle engine needs CheckJob here, since no reply would come to end the job.
void MonitorLink::CancelJob() { m_s.CancelJob(); if (!m_s.busy && !m_sendScheduled) CheckJob(); }

QString MonitorLink::FamilyName(Family model)
{
    // The kx:: qualifier matters: without it the call would find this member function again and
    // recurse without end.
    if (HasLetter(model))
        return kx::FamilyName(model);
    return QStringLiteral("unknown controller");
}

QString MonitorLink::TargetText(const JobTarget& t)
{
    // The high byte is printed in decimal and the low byte as two hex digits, so the version word
    // 0x0150 reads "V1.50".
    const QString version = QStringLiteral("V%1.%2")
                                .arg((t.version >> 8) & 0xFF)
                                .arg(t.version & 0xFF, 2, 16, QChar(u'0'))
                                .toUpper();
    return FamilyName(t.model) + u' ' + version + QStringLiteral(" at ") + AddressText(t.address);
}

QString MonitorLink::WriteTargetText(const MonitorLinkState& s)
{
    // A running job keeps the target it was claimed with, so its controller is named even when the
    // selection has moved since.
    if (s.job.running())
        return QStringLiteral("Writes to ") + TargetText(s.job.target);
    const int a = s.activeSlot;
    // validSlot comes first because the active slot may be none, and the tests after it use the
    // number as an array index.
    if (s.validSlot(a) && s.slotConnected[a] && s.slotIdentified[a] && IsServed(s.slotState[a].slotFamily))
        return QStringLiteral("Writes to ") + TargetText(s.activeTarget());
    return QStringLiteral("No controller to write to: connect and select one in the monitor");
}

QString MonitorLink::RefusalWords(int code)
{
    // The codes follow the Modbus exception codes 1 to 4; an empty result lets the caller tell
    // that there is no plain wording.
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
    // Jobs that only read, and no job at all, give an empty text, which means there is nothing to
    // ask.
    default: return {};
    }
    return QStringLiteral("%1 to %2 at %3 is running: stop it?")
        .arg(what, FamilyName(job.target.model), AddressText(job.target.address));
}

QString MonitorLink::JobReportText(const JobReport& r)
{
    // A broadcast has no single receiver, so its target only tells whose family rules chose the
    // items.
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
    // A completed job quotes its total alone, for example "Menu attributes read: 93 items from KXB
    // V1.50 at 02H".
    if (r.completed())
        return QStringLiteral("%1: %2 %3 %4 %5").arg(doneText).arg(r.total).arg(unit,
                                                                                 reads ? QStringLiteral("from") : QStringLiteral("to"), target);
    verb = reads ? QStringLiteral("read from") : QStringLiteral("written to");
    // A stopped job gives both counts, for example "Menu read stopped: 12 of 93 items read from
    // KXB V1.50 at 02H. Cancelled."
    QString text = QStringLiteral("%1 stopped: %2 of %3 %4 %5 %6").arg(name).arg(r.done).arg(r.total).arg(unit, verb, target);
    if (r.kind == JobKind::Upload)
        text += QStringLiteral("; the parameter buffer was left as it was");
    text += u'.';
    if (!r.reason.isEmpty())
        text += u' ' + r.reason;
    return text;
}

// A job counts as under way while at least one of its phase flags is set, and CheckJob takes all
// of them clear as completion. A step that hands over to a next phase must therefore have the new
// flag set before CheckJob runs again.
bool MonitorLink::JobFlagsActive(JobKind kind) const
{
    const MonitorLinkState& s = m_s;
    switch (kind) {
    case JobKind::Upload: return s.paramUploadStart || s.paramUploadActive;
    case JobKind::Download:
    case JobKind::Broadcast: return s.downloadActive;
    // The upload flags count here too, because the read may begin with a parameter upload; without
    // them the job would look completed during that first phase.
    case JobKind::RampRead: return s.rampReadStart || s.rampReadActive || s.paramUploadStart || s.paramUploadActive;
    case JobKind::RampWrite: return s.rampWriteActive;
    case JobKind::MenuReadOne: return s.menuReadOne;
    case JobKind::MenuReadAll: return s.menuReadAll;
    case JobKind::MenuWriteAll: return s.menuWriteAll;
    case JobKind::None: return false;
    }
    return false;
}

// Works from the live counters and phase flags, so it must run before EndJob clears them, and with
// the report's kind, end and target already filled in.
void MonitorLink::CountJob(JobReport& r) const
{
    const MonitorLinkState& s = m_s;
    const Family model = r.target.model;
    switch (r.kind) {
    case JobKind::Upload:
        r.total = UploadJob::Total(model);
        r.done = std::min(s.paramUploadCount, r.total);
        break;
    case JobKind::Download:
    case JobKind::Broadcast:
    {
        // Count the writes the buffer makes under the skip rules, not the
        // family's item numbers: a KXC skips some of its 27, a KX3 many of its 108.
        const int option = s.validSlot(r.target.slot) ? s.slotState[r.target.slot].optionWord : 0;
        // The family, version and option word together decide which items are written; a slot that
        // is no longer valid counts as option word 0.
        const DownloadPlan::Target rules{model, r.target.version, option};
        const std::vector<DownloadItem> items = DownloadPlan::Items(s.ParamUploadBuffer, rules);
        r.total = int(items.size());
        // downloadIndex is an item number, not a count of writes, so the planned items below it
        // are counted. With planned items 0, 2 and 5 and an index of 5, two are done.
        r.done = int(std::count_if(items.begin(), items.end(),
                                   [&](const DownloadItem& i) { return i.index < s.downloadIndex; }));
        break;
    }
    case JobKind::RampRead:
        r.total = RampLayout::ForModel(model).readRequests();
        // A KX3 has a single phase here, so its read counter alone tells the progress.
        if (model == Family::KX3) {
            r.done = std::min(s.rampReadCount, r.total);
        } else {
            // Two phases of half the requests each: the parameter image,
            // then the pattern table.
            const int half = r.total / 2;
            // While an upload flag or the start flag is set, the table has not begun and the
            // upload counter applies; afterwards the first half counts as done. With a total of
            // 20, three uploaded items give 3, and later four table reads give 10 + 4 = 14.
            r.done = (s.rampReadStart || s.paramUploadActive || s.paramUploadStart)
                ? std::min(s.paramUploadCount, half)
                : half + std::min(s.rampReadCount, half);
        }
        break;
    case JobKind::RampWrite:
        r.total = RampLayout::ForModel(model).writeRequests();
        r.done = std::min(s.rampWriteCount, r.total);
        break;
    // One item has no counter: its flag still being set means it was not read.
    case JobKind::MenuReadOne: r.total = 1; r.done = s.menuReadOne ? 0 : 1; break;
    case JobKind::MenuReadAll: r.total = 93; r.done = std::min(s.menuReadIndex, 93); break;
    case JobKind::MenuWriteAll: r.total = 93; r.done = std::min(s.menuWriteIndex, 93); break;
    case JobKind::None: break;
    }
    // Completion overrides the counters, so a finished job never reports fewer items than its
    // total.
    if (r.completed())
        r.done = r.total;
}

QString MonitorLink::TargetLostReason() const
{
    const MonitorLinkState& s = m_s;
    const JobTarget& t = s.job.target;
    // This test must stay first, because the later ones index the slot arrays with the target's
    // slot. The first reason that applies is the one reported.
    if (!s.validSlot(t.slot) || !s.slotConnected[t.slot])
        return QStringLiteral("The controller was disconnected.");
    if (s.activeSlot != t.slot)
        return QStringLiteral("Another controller was selected.");
    // The target holds the address the job was claimed with, so an edit of the slot's address
    // during the job shows up as a difference.
    if (s.slotAddress[t.slot] != t.address)
        return QStringLiteral("The slot's address was changed.");
    if (s.slotState[t.slot].slotFamily != t.model)
        return QStringLiteral("The controller at %1 now answers as %2.")
            .arg(AddressText(t.address), FamilyName(s.slotState[t.slot].slotFamily));
    return {};
}

// True means the job is over or was dropped, so the caller must not send its next request.
// Completion is tested before cancel and target loss: a cancel that arrives after the last
// exchange still reports a completed job.
bool MonitorLink::CheckJob()
{
    MonitorLinkState& s = m_s;
    if (!s.job.running()) {
        // Job flags set without a claim (a caller that drives the engine
        // directly): the job still belongs to the active controller, or
        // does not run at all.
        JobKind kind = JobKind::None;
        // The ramp/soak read is tested before the upload because its first phase sets the upload
        // flags as well; the other way round it would be claimed as a plain upload.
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
        // A successful claim returns false like a job that simply goes on; its other checks start
        // at the next call.
        if (kind == JobKind::None || s.ClaimJob(kind))
            return false;
        // The claim failed, so all job flags are cleared; left set, they would bring the same
        // failed claim at every call. No report is made, as no job was ever running.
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
    // The first three refusals return here with the job untouched; the fourth ends it.
    if (++s.job.refusals < JobRefusalLimit)
        return;  // the same exchange goes again
    QString answer;
    // The answer is taken from the first source that has one: the exception of an error reply,
    // then the code of a refused write, then the echoed value. In the six-byte echo bytes 4 and 5
    // are the value, high byte first, so 01H and 2CH read back as 300.
    if (s.errorState == ErrException)
        answer = QStringLiteral("exception %1").arg(m_errCode, 2, 10, QChar(u'0'));
    else if (m_refusedCode)
        answer = QStringLiteral("exception %1").arg(m_refusedCode, 2, 10, QChar(u'0'));
    else if (m_replyBytes >= 6)
        answer = QStringLiteral("read back %1").arg((s.replyBuffer[4] << 8) | s.replyBuffer[5]);
    else
        answer = QStringLiteral("a different answer");
    const QString reg = QStringLiteral("%1H").arg(s.requestRegister, 4, 16, QChar(u'0')).toUpper();
    // A refused write names the value sent, for example "Register 0100H refused 300 (exception
    // 03)."
    const QString reason = s.requestFunction == 0x06
        ? QStringLiteral("Register %1 refused %2 (%3).").arg(reg).arg(s.requestValue).arg(answer)
        : QStringLiteral("Register %1 refused the read (%2).").arg(reg, answer);
    s.readErrorCount = s.writeErrorCount = 0;
    // The job ends before the poll advances, so AdvancePoll already finds the job record and flags
    // cleared.
    EndJob(JobEnd::Stopped, reason);
    AdvancePoll();
}

void MonitorLink::EndJob(JobEnd end, const QString& reason)
{
    MonitorLinkState& s = m_s;
    // Makes a second call harmless: each job gives one report.
    if (!s.job.running())
        return;
    JobReport r;
    r.kind = s.job.kind;
    r.end = end;
    r.target = s.job.target;
    r.reason = reason;
    // The count needs the phase flags cleared further down, and the text needs the count, so this
    // order must hold.
    CountJob(r);
    r.text = JobReportText(r);
    const bool writes = r.kind == JobKind::Download || r.kind == JobKind::Broadcast || r.kind == JobKind::RampWrite;
    // A write or unlock still queued must not go out once the transfer is over. Menu jobs leave
    // both flags as they stand.
    if (writes || r.kind == JobKind::Upload || r.kind == JobKind::RampRead)
        s.writePending = s.unlockPending = false;
    s.downloadActive = s.broadcast = false;
    s.paramUploadStart = s.paramUploadActive = false;
    s.rampReadStart = s.rampReadActive = s.rampWriteActive = false;
    s.menuReadOne = s.menuReadAll = s.menuWriteAll = false;
    // The record is emptied before the hooks and the view are called, so they find no job running;
    // what they need is in the report's own copy. This also resets the refusal count and the
    // cancel request.
    s.job = JobRecord{};
    // The job may have changed what the page shows or delayed its reading; when another slot is
    // active, its page is not concerned.
    if (r.target.slot == s.activeSlot)
        s.pageRefreshPending = true;
    // Stopped jobs and finished downloads take the progress display down here; for other completed
    // jobs it is left untouched.
    if (!r.completed() || r.kind == JobKind::Download || r.kind == JobKind::Broadcast) {
        m_view->setProgress(0);
        m_view->hideProgress();
    }
    // The hooks of the job's own kind hear of the end first, the view afterwards with the same
    // report.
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

}  // namespace kx
