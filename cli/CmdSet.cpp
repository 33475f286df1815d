// kxctl set: applies a text to one control of the parameter page exactly as
// its handler in the monitor would, waits for the write and the page read
// that follows, and prints the control's text as read back.
#include "Commands.h"
#include "PageSession.h"
#include "StderrPrompts.h"

#include <cstdio>

namespace kx::cli {

namespace {

// Restoring defaults and clearing the PV adjustment ask first; on the
// command line the text "yes" is the answer.
class AnswerPrompts : public StderrPrompts {
public:
    explicit AnswerPrompts(bool yes) : m_yes(yes) {}
    bool confirm(const QString&, const QString& = {}) override { return m_yes; }

private:
    bool m_yes;
};

int Fail(const QString& text, int code = ExitNoReply)
{
    std::fprintf(stderr, "kxctl set: %s\n", qPrintable(text));
    return code;
}

}  // namespace

int RunSet(const QStringList& args)
{
    PageSession::Options options;
    const QString problem = PageSession::ParseOptions(args, options);
    if (!problem.isEmpty())
        return UsageError("set", problem);
    if (options.rest.size() != 2)
        return UsageError("set", QStringLiteral("NAME and TEXT are required"));
    const QString name = options.rest[0];
    const QString text = options.rest[1];

    AnswerPrompts prompts(text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0);
    PageSession session(options, prompts);
    ParamPage& page = session.model().page;
    if (!page.has(name) || page.control(name).parent.isEmpty())
        return UsageError("set", QStringLiteral("the page has no control named %1").arg(name));
    if (!session.Start())
        return Fail(session.errorText(), ExitFailure);
    if (!session.WaitForPageRead())
        return Fail(session.errorText(), session.failureCode());

    // Only what the user could reach on the page.
    if (!page.isShown(name))
        return Fail(QStringLiteral("%1 is not shown on this controller's page").arg(name));
    if (!page.isUsable(name))
        return Fail(QStringLiteral("%1 is disabled on this controller's page").arg(name));

    const ParamPageEditor::Outcome outcome = session.model().editor.Apply(name, text);
    switch (outcome.kind) {
    case ParamPageEditor::Outcome::Refused:
    case ParamPageEditor::Outcome::Invalid:
        // Refused before anything was sent; say whose page and range it was.
        return Fail(QStringLiteral("%1: %2").arg(MonitorLink::TargetText(session.view().activeTarget()),
                                                 outcome.message));
    case ParamPageEditor::Outcome::Ignored:
        break;
    case ParamPageEditor::Outcome::Local:
        if (!session.WaitForPageRead())
            return Fail(session.errorText(), session.failureCode());
        break;
    case ParamPageEditor::Outcome::Queued:
        // The write went to one controller: the message says which.
        if (!session.WaitForWrite(outcome.reg))
            return Fail(QStringLiteral("%1: %2").arg(MonitorLink::TargetText(session.view().activeTarget()),
                                                     session.errorText()),
                        session.failureCode());
        break;
    }
    std::printf("%s\n", qPrintable(PageSession::ValueText(page, name)));
    std::fflush(stdout);
    return ExitOk;
}

}  // namespace kx::cli
