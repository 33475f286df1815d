// One controller connected through the monitor's engine with the parameter
// buffer's jobs plugged in, for kxctl upload, download and par diff: the same
// job code as the monitor window, with a progress line instead of a bar.
#pragma once

#include "PageSession.h"

#include "codec/UserPrompts.h"
#include "monitor/params/ParamTransfer.h"

namespace kx::cli {

// Answers the jobs' questions from --yes and keeps their messages for the
// command to print where they belong.
class CollectingPrompts : public UserPrompts {
public:
    bool yes = false;
    QStringList messages;   // message boxes, in order
    QStringList questions;  // questions asked
    void message(const QString& text, const QString& = {}) override { messages << text; }
    void error(const QString& text) override { messages << text; }
    bool confirm(const QString& text, const QString& = {}) override
    {
        questions << text;
        return yes;
    }

protected:
    // No file dialogs from a shell: the command line names the files.
    QString askOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString askSaveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

// Prints "label  NN%  done/total" over itself on stderr when stderr is a
// terminal; prints nothing otherwise.
class ProgressLine {
public:
    explicit ProgressLine(const char* label);
    ~ProgressLine();
    void show(int done, int total);
    void finish();

private:
    const char* m_label;
    bool m_tty;
    bool m_shown = false;
    int m_last = -1;
};

class TransferSession {
public:
    TransferSession(const PageSession::Options& options, CollectingPrompts& prompts);

    // Connects and reads the page once (family, COM write, SV control).
    // False with errorText(); portError() tells a port that did not open
    // from a controller that did not answer.
    bool Start();
    bool portError() const { return m_portError; }
    // Exit status after a failed Start(): 2 the port did not open, 3 it
    // was lost during the first exchanges, 1 the controller did not answer.
    int startFailureCode() const;
    // Uploads into the buffer. False with errorText() when it did not end.
    bool Upload();
    // Loads `path` into the buffer (the checks of OPEN); false with the
    // refusal in errorText().
    bool Load(const QString& path);
    // Writes the buffer; false with errorText() when it did not start or end.
    bool Download(bool broadcast);

    QString errorText() const { return m_error; }
    // Exit status of the last job: 0 done, 1 not done, 3 port lost.
    int exitCode() const { return m_exit; }
    // The last job's report ("Download done: 99 items written to ...").
    const JobReport& report() const { return m_session.lastReport(); }
    ParamTransfer& transfer() { return m_transfer; }
    PageSession& session() { return m_session; }
    DownloadPlan::Target target();

private:
    bool RunJob(const char* label);

    CollectingPrompts& m_prompts;
    PageSession m_session;
    ParamTransfer m_transfer;
    QString m_error;
    bool m_portError = false;
    bool m_uploaded = false;
    bool m_downloaded = false;
    int m_done = 0, m_total = 0;
    int m_exit = 0;
};

}  // namespace kx::cli
