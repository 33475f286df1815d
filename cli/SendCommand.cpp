#include "Commands.h"
#include "LineOptions.h"
#include "Operands.h"

#include "StderrPrompts.h"
#include "tester/TesterLink.h"
#include "serial/PortMap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

namespace kx::cli {


int RunSend(const QStringList& args)
{
    LineArgs lineArgs;
    QStringList pos;
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, pos))
            break;
        const QString& a = args[i];
        QString error;
        const LineArgs::Take taken = lineArgs.take(args, i, error);
        if (taken == LineArgs::Take::Bad)
            return UsageError("send", error);
        if (taken == LineArgs::Take::Taken)
            continue;
        if (a.startsWith(QLatin1String("--"))) {
            return UsageError("send", QStringLiteral("unknown option %1").arg(a));
        } else {
            pos << a;
        }
    }
    if (pos.size() != 1 || pos[0].isEmpty())
        return UsageError("send", QStringLiteral("one FRAME is required (RTU frames begin with a blank)"));
    // The tester's send box is upper-case only.
    const QString frame = pos[0].toUpper();

    const PortMap map = PortMap::Discover();
    CommSettings settings;
    if (!lineArgs.resolve("send", map, &settings))
        return ExitFailure;
    const std::unique_ptr<SerialPort> serial = lineArgs.makePort(map);
    LinkTiming timing;
    StderrPrompts prompts;
    TesterLink link(*serial, settings, timing, prompts);
    QEventLoop loop;
    int result = ExitNoReply;
    QObject::connect(&link, &TesterLink::exchangeFinished, &loop, [&](bool replied) {
        result = replied ? ExitOk : ExitNoReply;
        loop.quit();
    });
    // The message is on stderr already (the tester's error box).
    QObject::connect(&link, &TesterLink::portLost, &loop, [&] {
        result = ExitAllLost;
        loop.quit();
    });
    {
        // One exchange is bounded by its time-out: Ctrl+C waits for it, so
        // the request never stays on the wire with the port closed under it.
        InterruptGuard interrupt;
        if (!link.sendClicked(frame))
            return ExitFailure;  // the reason is already on stderr
        loop.exec();
    }
    // A line that went away brought no reply: stdout stays empty rather
    // than hold a blank line a script would take for one.
    if (result == ExitAllLost)
        return result;
    std::printf("%s\n", qPrintable(link.rcvText()));
    if (result == ExitNoReply)
        Notice("send", "no_reply", QStringLiteral("no reply on %1").arg(lineArgs.lineName(map, settings.PortNumber)));
    return result;
}

}  // namespace kx::cli
