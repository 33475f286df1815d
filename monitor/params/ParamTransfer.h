// The parameter buffer's commands and jobs: UPLOAD, OPEN, SAVE, SAVE AS,
// WRITE TO SELECTED DEVICE and WRITE TO ALL CONNECTED DEVICE. The engine
// runs the requests; this class starts the jobs, builds each download item,
// counts the progress, keeps the current file and says which commands are
// usable. The monitor window, kxctl and the ramp/soak window (whose
// 8-pattern read chains an upload) all drive it.
#pragma once

#include "monitor/params/DownloadPlan.h"
#include "monitor/link/MonitorCallbacks.h"
#include "monitor/link/MonitorLinkState.h"
#include "monitor/params/ParamFile.h"

#include <functional>

namespace kx {

class UserPrompts;

class ParamTransfer : public ParamTransferHooks {
public:
    ParamTransfer(MonitorLinkState& state, UserPrompts& prompts);

    // Who shows the progress bar and the menu enabling (the engine's view).
    void setView(MonitorView* view);

    // Optional observers.
    std::function<void(int done, int total)> onProgress;     // upload replies, download items
    std::function<void(bool forRampWindow)> onUploadEnded;   // after the buffer is complete
    std::function<void()> onDownloadEnded;                   // every item written
    // Every upload, download or broadcast ends here: completed, or with
    // what it did before it stopped (the buffer is then as it was).
    std::function<void(const JobReport&)> onJobEnded;
    // The line the monitor's controllers are on ("COM5"), for the question
    // before a download; empty: the question names no line.
    std::function<QString()> lineName;
    // Whether WRITE TO SELECTED DEVICE asks before every download (the
    // window), or only when the buffer is of another family (kxctl, whose
    // command line already says what goes where).
    bool askBeforeDownload = false;

    // UPLOAD of the active slot. False when nothing started (no connected
    // controller, or the KXA's COM write is off: its message was shown).
    // With `forRampWindow` no message ends it (the ramp/soak window chains
    // its own read and shows the progress on its bar).
    bool StartUpload(bool forRampWindow = false);
    // Items the running upload reads in all (256, or 108 for a KX3).
    int UploadTotal() const;

    // WRITE TO SELECTED DEVICE (`broadcast` false) or WRITE TO ALL CONNECTED
    // DEVICE. Asks the questions through the prompts; false when nothing
    // started.
    bool StartDownload(bool broadcast);
    // Items of the running download's family.
    int DownloadTotal() const { return DownloadPlan::Total(m_s.activeFamily()); }

    // OPEN with the open dialog; LoadFile does the same for a known path.
    bool OpenFile();
    bool LoadFile(const QString& path);
    // SAVE AS with the save dialog (and the overwrite question), SAVE to the
    // current file. False when nothing was saved.
    bool SaveAsFile();
    bool SaveFile();

    // The buffer holds an upload or a loaded file.
    // (The engine's reset clears the buffer's model letter.)
    bool hasBuffer() const { return m_hasBuffer && m_s.ParamUploadBuffer[256] != 0; }
    bool fileNameKnown() const { return m_fileNameKnown; }
    QString currentFile() const { return m_currentFile; }
    ParamImage& buffer() { return m_s.ParamUploadBuffer; }
    // The monitor was reset: no buffer, no current file, the four commands off.
    void Reset();

    // ParamTransferHooks
    void BuildDownloadItem() override;
    void AdvanceDownload() override;
    void UploadEnded(bool forRampWindow) override;
    void UploadProgress(int count, int total) override;
    void JobEnded(const JobReport& report) override;

    // The selected controller as a job would record it.
    JobTarget CurrentTarget() const;
    // The WRITE TO ALL CONNECTED DEVICE question: the family whose rules
    // are used, every controller reached, and those of other families.
    QString BroadcastQuestion() const;
    // The name SAVE AS offers for a buffer: the controller's family and
    // address it was uploaded from ("KXB_02H"), or the file it came from.
    QString suggestedFileName() const { return m_suggestedName; }
    static QString SuggestedName(const JobTarget& target);
    // The same for the selected controller; empty unless it is connected
    // and identified.
    static QString SuggestedName(const MonitorLinkState& state);
    // The WRITE TO SELECTED DEVICE question: how many items go to which
    // controller on which line.
    QString DownloadQuestion() const;

private:
    void FinishDownload();
    bool WriteTo(const QString& path);
    void EnableBufferCommands(bool on);

    MonitorLinkState& m_s;
    UserPrompts& m_prompts;
    MonitorView* m_view;
    bool m_hasBuffer = false;
    bool m_fileNameKnown = false;
    QString m_currentFile;
    QString m_suggestedName;
};

}  // namespace kx
