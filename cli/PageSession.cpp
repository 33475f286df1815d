#include "PageSession.h"
#include "Operands.h"

#include "CloseLine.h"
#include "Commands.h"
#include "LineOptions.h"

#include "serial/Clock.h"
#include "serial/PortMap.h"

#include <QTimer>

namespace kx::cli {

QString PageSession::ParseOptions(const QStringList& args, Options& out)
{
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, out.rest))
            break;
        const QString& a = args[i];
        auto value = [&](int min, int max, int& target) {
            return ++i < args.size() && ParseInt(args[i], min, max, target);
        };
        QString error;
        const LineArgs::Take taken = out.line.take(args, i, error);
        if (taken == LineArgs::Take::Bad)
            return error;
        if (taken == LineArgs::Take::Taken)
            continue;
        if (a == QLatin1String("--address")) {
            if (!value(1, 247, out.address))
                return QStringLiteral("--address needs a station address from 1 to 247");
        } else if (a == QLatin1String("--timeout")) {
            if (!value(1, 3600, out.timeoutSeconds))
                return QStringLiteral("--timeout needs a number of seconds from 1 to 3600");
        } else if (a.startsWith(QLatin1String("--"))) {
            return QStringLiteral("unknown option %1").arg(a);
        } else {
            out.rest << a;
        }
    }
    if (out.address == 0)
        return QStringLiteral("--address is required");
    return {};
}

PageSession::PageSession(const Options& options, UserPrompts& prompts) : m_options(options)
{
    const PortMap map = PortMap::Discover();
    m_settings = options.line.settings(map, &m_settingsProblem);
    m_serial = options.line.makePort(map);
    m_lineName = options.line.lineName(map, m_settings.PortNumber);
    m_link = std::make_unique<MonitorLink>(*m_serial, SystemClock::instance(), m_settings, m_timing, m_state);
    m_model = std::make_unique<ParamPageModel>(m_state, prompts);
    m_model->setView(this);
    m_link->setView(this);
    m_link->setPageRoutes(&m_model->decoder);
    m_link->ResetMonitorState();
}

PageSession::~PageSession()
{
    Stop();
}

bool PageSession::Start()
{
    if (!m_settingsProblem.isEmpty()) {
        m_error = m_settingsProblem;
        return false;
    }
    m_link->SetSlotAddress(0, m_options.address);
    if (!m_link->ConnectSlot(0)) {
        // A text already stored, as portOpenFailed() does, is kept in preference to the link's
        // own.
        if (m_error.isEmpty())
            m_error = m_link->errorText();
        return false;
    }
    return true;
}

void PageSession::Stop()
{
    if (!m_link)
        return;
    m_link->setView(nullptr);
    m_link->setPageRoutes(nullptr);
    CloseAfterReply(*m_link);
}

bool PageSession::RunUntil(const std::function<bool()>& done, const char* what)
{
    InterruptGuard interrupt;
    bool timedOut = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &m_loop, [&] {
        if (InterruptGuard::Interrupted() || done() || m_lost)
            m_loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &m_loop, [&] {
        timedOut = true;
        m_loop.quit();
    });
    watch.start(20);
    limit.start(m_options.timeoutSeconds * 1000);
    if (!done() && !m_lost)
        m_loop.exec();
    if (done())
        return true;
    if (!m_portLostText.isEmpty() && m_pageReads == 0)
        // Before a job could start: say how far it got, so nobody looks for
        // a half-written controller.
        m_error = m_portLostText + QStringLiteral(" during the first read of the controller's page; nothing was "
                                                  "read or written");
    else if (!m_portLostText.isEmpty())
        m_error = m_portLostText;
    else if (m_lost)
        m_error = QStringLiteral("the controller at address %1 on %2 does not answer")
                      .arg(m_options.address)
                      .arg(m_lineName);
    else if (timedOut)
        m_error = QStringLiteral("no complete %1 within %2 s from the controller at address %3 on %4")
                      .arg(QLatin1String(what))
                      .arg(m_options.timeoutSeconds)
                      .arg(m_options.address)
                      .arg(m_lineName);
    else
        m_error = QStringLiteral("interrupted");
    if (!m_lastEngineError.isEmpty() && m_lost && m_portLostText.isEmpty())
        m_error += QStringLiteral(" (") + m_lastEngineError + u')';
    return false;
}

int PageSession::RunJob(const std::function<void()>& progress)
{
    m_jobEnded = false;
    m_report = JobReport{};
    if (!m_state.job.running()) {
        m_error = QStringLiteral("no job was started");
        return ExitNoReply;
    }
    InterruptGuard interrupt;
    bool cancelled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &m_loop, [&] {
        if (progress)
            progress();
        if (InterruptGuard::Interrupted() && !cancelled) {
            // Stop after the exchange in flight; the job's report follows.
            cancelled = true;
            m_link->CancelJob();
        }
        if (m_jobEnded || !m_state.job.running())
            m_loop.quit();
    });
    watch.start(20);
    if (!m_jobEnded && m_state.job.running())
        m_loop.exec();
    watch.stop();
    if (!m_portLostText.isEmpty() || (m_jobEnded && m_report.end == JobEnd::PortLost)) {
        // The report says how far the job got before the line went (it
        // ends with the port's own words).
        if (m_jobEnded && !m_report.text.isEmpty())
            m_error = m_report.text;
        else
            m_error = m_portLostText.isEmpty() ? m_report.reason : m_portLostText;
        return ExitAllLost;
    }
    if (m_jobEnded && m_report.completed())
        return ExitOk;
    m_error = m_report.text.isEmpty() ? QStringLiteral("the job did not complete") : m_report.text;
    // A controller that went silent: say on which line.
    if (m_error.endsWith(QLatin1String(" does not answer."))) {
        m_error.chop(1);
        m_error += QStringLiteral(" on %1.").arg(m_lineName);
    }
    return ExitNoReply;
}

void PageSession::jobEnded(const JobReport& report)
{
    m_report = report;
    m_jobEnded = true;
}

bool PageSession::WaitForPageRead()
{
    // Counts from now: with 3 reads finished the wait ends at 4, so an earlier read is not taken
    // for a new one.
    const int target = m_pageReads + 1;
    return RunUntil([&] { return m_pageReads >= target; }, "page read");
}

// The write must end during this wait. writeFinished() ignores registers other than the one named
// here, and an earlier result is cleared below.
bool PageSession::WaitForWrite(int reg)
{
    m_writeReg = reg;
    m_writeResult = -1;
    const bool ok = RunUntil([&] {
        if (m_writeResult < 0)
            return false;
        // An error ends the wait at once. After a success the rereads are counted: a write that
        // ended at 4 reads and needs 2 more waits until 6.
        return m_writeResult != ErrNone || m_pageReads >= m_pageReadsAtWrite + m_pageReadsAfterWrite;
    }, "page read");
    if (!ok)
        return false;
    if (m_writeResult != ErrNone) {
        m_error = m_lastEngineError.isEmpty() ? QStringLiteral("the write was refused") : m_lastEngineError;
        return false;
    }
    return true;
}

void PageSession::showErrorMessage(const QString& text, bool)
{
    m_lastEngineError = text;
}

void PageSession::pageReadCompleted()
{
    ++m_pageReads;
}

void PageSession::writeFinished(int reg, int errorState)
{
    // Drops results for other registers and a second result for this one, so the read counts below
    // are captured once per wait.
    if (reg != m_writeReg || m_writeResult >= 0)
        return;
    m_writeResult = errorState;
    // A page read under way when the write ends still holds groups read
    // before it; the read that shows the controller's answer follows it.
    m_pageReadsAtWrite = m_pageReads;
    m_pageReadsAfterWrite = (m_state.requestKind >= 15) ? 2 : 1;
}

void PageSession::monitoringStopped()
{
    m_lost = true;
}

void PageSession::portOpenFailed(const QString& text)
{
    m_error = text;
}

void PageSession::portLost(const QString& text)
{
    m_portLostText = text;
    m_lost = true;
}

int PageSession::failureCode() const
{
    return m_portLostText.isEmpty() ? ExitNoReply : ExitAllLost;
}

QString PageSession::ValueText(const ParamPage& page, const QString& name)
{
    const PageControl& c = page.control(name);
    if (c.kind == PageControlKind::OptionPanel)
        return c.on ? QStringLiteral("on") : QStringLiteral("off");
    return page.shownText(name);
}

QStringList PageSession::PageLines(const ParamPage& page)
{
    QStringList lines;
    for (const QString& name : page.names()) {
        const PageControl& c = page.control(name);
        // PassEdit is left out even when it is shown.
        if (c.parent.isEmpty() || name == QLatin1String("PassEdit") || !page.isShown(name))
            continue;
        // Inside this switch, break goes on to print the line, while continue moves to the next
        // control.
        switch (c.kind) {
        case PageControlKind::ValueBox:
        case PageControlKind::List:
        case PageControlKind::RadioGroup:
        case PageControlKind::OptionPanel:
            break;
        case PageControlKind::Label:
            if (c.text.isEmpty())
                continue;  // a caption, not a value
            break;
        default:
            continue;
        }
        lines << name + QStringLiteral(" = ") + ValueText(page, name);
    }
    return lines;
}

}  // namespace kx::cli
