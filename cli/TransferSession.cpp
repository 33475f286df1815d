#include "TransferSession.h"

#include "Commands.h"
#include "JsonOutput.h"

#include "codec/Messages.h"

#include <cstdio>
#include <unistd.h>

namespace kx::cli {

// A progress bar is for a person at a terminal; under --json stderr holds objects only.
ProgressLine::ProgressLine(const char* label)
    : m_label(label), m_tty(isatty(STDERR_FILENO) == 1 && !JsonWanted())
{
}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::show(int done, int total)
{
    if (!m_tty || total <= 0)
        return;
    const int percent = done * 100 / total;
    // Redraws only when the whole percentage changes or the job is complete: of 300 items, 3, 4
    // and 5 done all give 1, and only the first is drawn.
    if (percent == m_last && done != total)
        return;
    m_last = percent;
    std::fprintf(stderr, "\r%s %3d%%  %d/%d ", m_label, percent, done, total);
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::finish()
{
    // Clearing m_shown below makes a second call do nothing, so the destructor adds no blank line
    // after RunJob() has finished the line itself.
    if (m_shown)
        std::fprintf(stderr, "\n");
    m_shown = false;
}

TransferSession::TransferSession(const PageSession::Options& options, CollectingPrompts& prompts)
    : m_prompts(prompts), m_session(options, prompts), m_transfer(m_session.state(), prompts)
{
    m_session.link().setParamHooks(&m_transfer);
    m_transfer.onProgress = [this](int done, int total) {
        m_done = done;
        m_total = total;
    };
    m_transfer.onUploadEnded = [this](bool) { m_uploaded = true; };
    m_transfer.onDownloadEnded = [this] { m_downloaded = true; };
}

bool TransferSession::Start()
{
    if (!m_session.Start()) {
        m_portError = true;
        m_error = m_session.errorText();
        return false;
    }
    if (!m_session.WaitForPageRead()) {
        m_error = m_session.errorText();
        return false;
    }
    return true;
}

int TransferSession::startFailureCode() const
{
    return m_portError ? ExitFailure : m_session.failureCode();
}

DownloadPlan::Target TransferSession::target()
{
    const MonitorLinkState& s = m_session.state();
    const SlotState& a = s.slotState[s.validSlot(s.activeSlot) ? s.activeSlot : 0];
    return {a.slotFamily, a.firmwareVersion, a.optionWord};
}

bool TransferSession::RunJob(const char* label)
{
    ProgressLine line(label);
    m_exit = m_session.RunJob([&] { line.show(m_done, m_total); });
    line.finish();
    if (m_exit == ExitOk)
        return true;
    m_error = m_session.errorText();
    return false;
}

bool TransferSession::Upload()
{
    m_prompts.messages.clear();
    m_uploaded = false;
    // Set before the start, so that a refused job does not show the status of the one before.
    m_exit = ExitNoReply;
    if (!m_transfer.StartUpload()) {
        m_error = m_prompts.messages.value(0, QStringLiteral("no controller to upload from"));
        return false;
    }
    // The session's run must succeed and the upload must have reported its end; the mark was
    // cleared above, so an earlier upload cannot count.
    return RunJob("upload") && m_uploaded;
}

bool TransferSession::Load(const QString& path)
{
    m_prompts.messages.clear();
    if (!m_transfer.LoadFile(path)) {
        m_error = m_prompts.messages.value(0);
        return false;
    }
    return true;
}

bool TransferSession::Download(bool broadcast)
{
    m_prompts.messages.clear();
    m_downloaded = false;
    m_exit = ExitNoReply;
    if (!m_transfer.StartDownload(broadcast)) {
        if (!m_prompts.messages.isEmpty())
            m_error = m_prompts.messages.first();
        else if (!m_prompts.questions.isEmpty())
            m_error = m_prompts.questions.last() + QStringLiteral(" (answer with --yes)");
        else
            m_error = QStringLiteral("nothing to write");
        return false;
    }
    return RunJob("download") && m_downloaded;
}

}  // namespace kx::cli
