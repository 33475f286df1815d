#include "monitor/params/ParamTransfer.h"

#include "monitor/link/MonitorLink.h"

#include "codec/Messages.h"
#include "codec/UserPrompts.h"

#include <QFileInfo>

namespace kx {

namespace {
// Used while no view is set, so m_view is never null and calls through it need no check.
MonitorView g_noView;
}

ParamTransfer::ParamTransfer(MonitorLinkState& state, UserPrompts& prompts)
    : m_s(state), m_prompts(prompts), m_view(&g_noView)
{
}

void ParamTransfer::setView(MonitorView* view) { m_view = view ? view : &g_noView; }

void ParamTransfer::EnableBufferCommands(bool on)
{
    // SAVE opens no dialog, so besides a buffer it needs the path of an earlier SAVE AS.
    m_view->setMenuEnabled(MonitorMenu::Save, on && m_fileNameKnown);
    m_view->setMenuEnabled(MonitorMenu::SaveAs, on);
    m_view->setMenuEnabled(MonitorMenu::Download, on);
    m_view->setMenuEnabled(MonitorMenu::WriteAll, on);
}

void ParamTransfer::Reset()
{
    m_hasBuffer = false;
    m_fileNameKnown = false;
    m_currentFile.clear();
    m_suggestedName.clear();
    m_s.ParamUploadBuffer[256] = 0;
    EnableBufferCommands(false);
}

// ---------------------------------------------------------------- upload

int ParamTransfer::UploadTotal() const
{
    return m_s.activeFamily() == Family::KX3 ? 108 : 256;
}

bool ParamTransfer::StartUpload(bool forRampWindow)
{
    MonitorLinkState& s = m_s;
    const SlotState* a = s.activeState();
    if (s.connectedCount <= 0 || !a || !s.slotConnected[s.activeSlot] || !IsServed(a->slotFamily))
        return false;
    if (a->slotFamily == Family::KXA && a->comWriteEnabled != 1) {
        m_prompts.message(msg::MsgEnableComWrite);
        return false;
    }
    // The ramp/soak read owns the job its upload is the first phase of.
    if (forRampWindow ? s.job.kind != JobKind::RampRead : !s.ClaimJob(JobKind::Upload))
        return false;
    s.paramUploadCount = 0;
    s.paramUploadActive = false;
    if (a->slotFamily == Family::KXA) {
        s.pendingRegister = 0x472F;
        s.unlockPending = true;  // the KXA hands out its dump only after the unlock
    } else if (a->slotFamily == Family::KX3) {
        s.pendingRegister = 0x1001;
    } else {
        s.pendingRegister = 0x474C;
    }
    s.paramUploadStart = true;
    if (!forRampWindow)
        m_view->setProgress(0);
    if (onProgress)
        onProgress(0, UploadTotal());
    return true;
}

void ParamTransfer::UploadProgress(int count, int total)
{
    if (onProgress)
        onProgress(count, total);
}

void ParamTransfer::UploadEnded(bool forRampWindow)
{
    // The engine wrote the trailer from the active slot.
    m_hasBuffer = true;
    m_suggestedName = SuggestedName(CurrentTarget());
    EnableBufferCommands(true);
    if (onUploadEnded)
        onUploadEnded(forRampWindow);
    if (!forRampWindow)
        m_prompts.message(ParamFile::HeaderText(m_s.ParamUploadBuffer) + msg::MsgUploadDone, msg::CapUploadDone);
}

// ---------------------------------------------------------------- download

bool ParamTransfer::StartDownload(bool broadcast)
{
    MonitorLinkState& s = m_s;
    const SlotState* a = s.activeState();
    if (s.connectedCount <= 0 || !a || !s.slotConnected[s.activeSlot] || !hasBuffer())
        return false;
    if (DownloadPlan::Total(a->slotFamily) == 0)
        return false;
    if (a->slotFamily != Family::KXC && a->comWriteEnabled != 1) {
        m_prompts.message(msg::MsgEnableComWrite);
        return false;
    }
    if (s.job.running() || !s.slotIdentified[s.activeSlot])
        return false;
    // An upload from another controller or a file of another family reaches
    // here without the loader's check for this one: a value it would refuse
    // must stop the download before its first write, not half way.
    if (const QString bad = ParamFile::CheckValues(s.ParamUploadBuffer, a->slotFamily, a->firmwareVersion,
                                                   a->optionWord);
        !bad.isEmpty()) {
        const Family held = ParamFile::Model(s.ParamUploadBuffer);
        const QString family = held == a->slotFamily
            ? QString()
            : QStringLiteral("The buffer holds %1 parameters; %2 cannot take them.\n")
                  .arg(MonitorLink::FamilyName(held), MonitorLink::TargetText(CurrentTarget()));
        m_prompts.message(family + bad, msg::CapDataError);
        return false;
    }
    if (broadcast) {
        if (!m_prompts.confirm(BroadcastQuestion(), msg::CapModelConfirm))
            return false;
    } else {
        if (a->slotFamily == Family::KX3 && s.page.svControl > 1) {
            m_prompts.message(msg::MsgSwitchSvControl);
            return false;
        }
        // One question before the first write, naming what is written where;
        // a buffer of another family says so in the same question.
        const Family held = ParamFile::Model(s.ParamUploadBuffer);
        if (held != a->slotFamily) {
            const QString where = askBeforeDownload
                ? QStringLiteral("The buffer holds %1 parameters.\n%2").arg(MonitorLink::FamilyName(held), DownloadQuestion())
                : QStringLiteral("The buffer holds %1 parameters; it would be written to %2.")
                      .arg(MonitorLink::FamilyName(held), MonitorLink::TargetText(CurrentTarget()));
            if (!m_prompts.confirm(msg::MsgModelMismatch + QStringLiteral("\n") + where, msg::CapModelConfirm))
                return false;
        } else if (askBeforeDownload && !m_prompts.confirm(DownloadQuestion(), QStringLiteral("WRITE TO SELECTED DEVICE"))) {
            return false;
        }
    }
    if (!s.ClaimJob(broadcast ? JobKind::Broadcast : JobKind::Download))
        return false;
    s.unlockPending = s.unlockDone = s.writePending = false;
    s.downloadIndex = 0;
    s.broadcast = broadcast;
    s.downloadActive = true;
    m_view->setProgress(0);
    if (onProgress)
        onProgress(0, DownloadTotal());
    return true;
}

JobTarget ParamTransfer::CurrentTarget() const
{
    return m_s.activeTarget();
}

QString ParamTransfer::SuggestedName(const JobTarget& target)
{
    return QStringLiteral("%1_%2H").arg(MonitorLink::FamilyName(target.model),
                                        QStringLiteral("%1").arg(target.address, 2, 16, QLatin1Char('0')).toUpper());
}

QString ParamTransfer::SuggestedName(const MonitorLinkState& s)
{
    const int a = s.activeSlot;
    if (!s.validSlot(a) || !s.slotConnected[a] || !s.slotIdentified[a])
        return {};
    return SuggestedName(s.activeTarget());
}

QString ParamTransfer::DownloadQuestion() const
{
    // The writes this buffer makes under the controller's rules (items a
    // family or option skips are not counted), as the job's report counts.
    const JobTarget target = CurrentTarget();
    const SlotState* a = m_s.activeState();
    const DownloadPlan::Target rules{target.model, target.version, a ? a->optionWord : 0};
    const QString line = lineName ? lineName() : QString();
    return QStringLiteral("Write %1 items to %2%3?")
        .arg(DownloadPlan::Items(m_s.ParamUploadBuffer, rules).size())
        .arg(MonitorLink::TargetText(target),
             line.isEmpty() ? QString() : QStringLiteral(" on ") + line);
}

QString ParamTransfer::BroadcastQuestion() const
{
    // Every controller on the line takes the writes: name them, and say
    // which hold other parameters at these registers.
    const MonitorLinkState& s = m_s;
    const Family model = s.activeFamily();
    QStringList reached, others;
    for (int i = 0; i < MonitorSlots; ++i) {
        if (!s.slotConnected[i])
            continue;
        const JobTarget t{i, s.slotAddress[i], s.slotState[i].slotFamily, s.slotState[i].firmwareVersion};
        reached << MonitorLink::TargetText(t);
        if (t.model != model)
            others << MonitorLink::TargetText(t);
    }
    QString text = msg::MsgWriteAllConfirm + QStringLiteral("\nThe %1 rules are used; it reaches every controller on the line: %2.")
                                                 .arg(MonitorLink::FamilyName(model), reached.join(QStringLiteral(", ")));
    if (!others.isEmpty())
        text += QStringLiteral("\nOf another family (they hold other parameters at these registers): %1.")
                    .arg(others.join(QStringLiteral(", ")));
    return text;
}

// Leaves one of three results: a write pending, an unlock pending, or the download finished.
void ParamTransfer::BuildDownloadItem()
{
    MonitorLinkState& s = m_s;
    const SlotState* a = s.activeState();
    if (!a || !s.job.running()) {
        FinishDownload();
        return;
    }
    // The rules of the controller the download started on.
    const DownloadPlan::Target target{s.job.target.model, s.job.target.version, a->optionWord};
    const DownloadItem item = DownloadPlan::Build(s.ParamUploadBuffer, target, s.downloadIndex);
    // Build may skip items and return a later index than it was given. Storing it keeps the count
    // right: if 10 goes in and 12 comes back, AdvanceDownload moves on to 13.
    s.downloadIndex = item.index;
    if (item.index >= DownloadPlan::Total(target.model)) {
        FinishDownload();
        return;
    }
    // The index does not move here, so the next call builds the same item again and, with
    // unlockDone set, writes it.
    if (item.stream && !s.unlockDone) {
        // The dump stream takes a byte only right after the unlock word.
        s.unlockPending = true;
        return;
    }
    s.pendingRegister = item.reg;
    s.pendingValue = item.value;
    s.writePending = true;
}

void ParamTransfer::AdvanceDownload()
{
    MonitorLinkState& s = m_s;
    if (s.broadcast && s.unlockPending) {
        // A broadcast unlock ends by its time-out like every broadcast write;
        // it opens the stream write of the same item, which comes next.
        s.unlockPending = false;
        s.unlockDone = true;
        return;
    }
    // A broadcast write ends by its time-out, so its pending flag is cleared here; for a single
    // controller this method leaves the flag alone.
    if (s.broadcast)
        s.writePending = false;
    const int total = DownloadTotal();
    ++s.downloadIndex;
    if (s.downloadIndex < total) {
        // The bar runs in thousandths, rounded down: 27 of 108 items gives 250. The multiplication
        // must come first, as 27 / 108 is 0 in integers.
        m_view->setProgress(s.downloadIndex * 1000 / total);
        if (onProgress)
            onProgress(s.downloadIndex, total);
        return;
    }
    FinishDownload();
}

void ParamTransfer::JobEnded(const JobReport& report)
{
    if (onJobEnded)
        onJobEnded(report);
}

void ParamTransfer::FinishDownload()
{
    MonitorLinkState& s = m_s;
    const int total = DownloadTotal();
    // The flags are cleared before the observers run, so a callback finds the download over.
    // unlockDone stays as it is until StartDownload clears it.
    s.downloadActive = false;
    s.broadcast = false;
    s.writePending = false;
    s.unlockPending = false;
    s.pageRefreshPending = true;
    m_view->setProgress(0);
    m_view->hideProgress();
    if (onProgress)
        onProgress(total, total);
    if (onDownloadEnded)
        onDownloadEnded();
}

// ---------------------------------------------------------------- files

bool ParamTransfer::LoadFile(const QString& path)
{
    QString text, caption;
    if (!ParamFile::Load(path, m_s.ParamUploadBuffer, &text, &caption)) {
        // A refused file leaves the buffer and the commands as they were.
        m_prompts.message(text, caption);
        return false;
    }
    m_hasBuffer = true;
    m_suggestedName = QFileInfo(path).completeBaseName();
    EnableBufferCommands(true);
    m_prompts.message(ParamFile::HeaderText(m_s.ParamUploadBuffer) + msg::MsgLoadDone, msg::CapDone);
    return true;
}

bool ParamTransfer::OpenFile()
{
    const QString path = m_prompts.openFileName(msg::TxtParFilter);
    // An empty path means that no file was chosen; it returns false without a message.
    return !path.isEmpty() && LoadFile(path);
}

bool ParamTransfer::WriteTo(const QString& path)
{
    // Save replaces the target by a rename, so after a failure the previous file is still whole.
    if (!ParamFile::Save(path, m_s.ParamUploadBuffer)) {
        m_prompts.message(msg::MsgSaveFail);
        return false;
    }
    m_prompts.message(ParamFile::HeaderText(m_s.ParamUploadBuffer) + msg::MsgSaveDone, msg::CapDone);
    return true;
}

bool ParamTransfer::SaveAsFile()
{
    if (!hasBuffer())
        return false;
    const QString path = m_prompts.saveFileName(msg::TxtParFilter, {}, m_suggestedName);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists() && !m_prompts.confirm(msg::MsgOverwriteFile + info.fileName()))
        return false;
    if (!WriteTo(path))
        return false;  // the current file stays what it was
    m_currentFile = path;
    m_fileNameKnown = true;
    m_view->setMenuEnabled(MonitorMenu::Save, true);
    return true;
}

bool ParamTransfer::SaveFile()
{
    if (!m_fileNameKnown || !hasBuffer())
        return false;
    // No overwrite question here: SaveAsFile has already written to this path.
    return WriteTo(m_currentFile);
}

}  // namespace kx
