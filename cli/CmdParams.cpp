// kxctl params: reads one controller's parameter page and prints it as
// "name = text" lines, the controls named as on the monitor's page.
#include "Commands.h"
#include "JsonOutput.h"
#include "PageSession.h"
#include "StderrPrompts.h"

#include <cstdio>

namespace kx::cli {

int RunParams(const QStringList& args)
{
    PageSession::Options options;
    const QString problem = PageSession::ParseOptions(args, options);
    if (!problem.isEmpty())
        return UsageError("params", problem);
    if (!options.rest.isEmpty())
        return UsageError("params", QStringLiteral("unexpected argument %1").arg(options.rest.first()));

    StderrPrompts prompts;
    PageSession session(options, prompts);
    if (!session.Start())
        return ErrorExit("params", session.errorText(), ExitFailure);
    if (!session.WaitForPageRead())
        return ErrorExit("params", session.errorText(), session.failureCode());
    if (JsonWanted())
        PrintParamsJson(options.address, PageSession::PageLines(session.model().page));
    else
        for (const QString& line : PageSession::PageLines(session.model().page))
            std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    return ExitOk;
}

}  // namespace kx::cli
