// One controller connected through the monitor's engine with the parameter
// page plugged in, for kxctl params and kxctl set: the same decoders and edit
// handlers as the window, printed instead of drawn.
#pragma once

#include "LineOptions.h"

#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"
#include "codec/UserPrompts.h"
#include "monitor/link/MonitorLink.h"
#include "monitor/page/ParamPageModel.h"

#include <QEventLoop>
#include <QStringList>
#include <functional>
#include <memory>

namespace kx::cli {

class PageSession : public MonitorView {
public:
    struct Options {
        int address = 0;
        LineArgs line;
        int timeoutSeconds = 30;
        QStringList rest;  // arguments that are not options
    };
    // Parses --address, --timeout and the line options; other arguments
    // go to `rest`. Returns an error text, empty when all is well.
    static QString ParseOptions(const QStringList& args, Options& out);

    PageSession(const Options& options, UserPrompts& prompts);
    ~PageSession() override;

    // Connects the controller; false (with errorText()) when the port cannot
    // be opened.
    bool Start();
    // Runs the event loop until the next complete page read. False when the
    // controller stopped answering or the time ran out (errorText() says).
    bool WaitForPageRead();
    // Runs until the single write to `reg` ends and the page has been read
    // again. False with the engine's error text when it was refused.
    bool WaitForWrite(int reg);
    void Stop();
    // Runs the event loop until `done` holds. False when the controller
    // stopped answering, the time ran out or Ctrl+C came (errorText() says,
    // naming `what` for the time-out).
    bool RunUntil(const std::function<bool()>& done, const char* what);

    // Runs the event loop while the job just started runs; Ctrl+C cancels
    // it after the exchange in flight. `progress` is called on each turn.
    // Returns the exit status: 0 when the job completed, 3 when the port's
    // device went away, 1 for any other end; errorText() then holds the
    // job's report (what was done, and why it stopped).
    int RunJob(const std::function<void()>& progress);
    const JobReport& lastReport() const { return m_report; }

    QString errorText() const { return m_error; }
    ParamPageModel& model() { return *m_model; }
    const MonitorLinkView& view() const;
    MonitorLink& link() { return *m_link; }
    const CommSettings& settings() const { return m_settings; }

    // The page's shown controls that carry a value, as "name = text" lines.
    static QStringList PageLines(const ParamPage& page);
    // The value text kxctl prints for one control.
    static QString ValueText(const ParamPage& page, const QString& name);

    // MonitorView
    void showErrorMessage(const QString& text, bool red) override;
    void pageReadCompleted() override;
    void writeFinished(int reg, int errorState) override;
    void monitoringStopped() override;
    void portOpenFailed(const QString& text) override;
    void portLost(const QString& text) override;
    void jobEnded(const JobReport& report) override;

    // Exit status for a failed wait: the port's device went away (3) or
    // the controller did not answer (1).
    int failureCode() const;

private:

    Options m_options;
    CommSettings m_settings;
    LinkTiming m_timing;
    std::unique_ptr<SerialPort> m_serial;
    std::unique_ptr<MonitorLink> m_link;
    std::unique_ptr<ParamPageModel> m_model;
    QEventLoop m_loop;
    QString m_error;
    QString m_lastEngineError;
    int m_pageReads = 0;
    bool m_lost = false;
    QString m_portLostText;  // set when the port's device went away
    QString m_settingsProblem;  // SETKX.$$$ names a port that is not there
    QString m_lineName;         // "COM10 (tcp://10.0.0.5:4002)", for time-out messages
    JobReport m_report;
    bool m_jobEnded = false;
    int m_writeReg = -1;
    int m_writeResult = -1;
    int m_pageReadsAtWrite = 0;
    int m_pageReadsAfterWrite = 1;
};

}  // namespace kx::cli
