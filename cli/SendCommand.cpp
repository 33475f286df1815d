#include "Commands.h"
#include "LineOptions.h"

#include "StderrPrompts.h"
#include "app/TesterLink.h"
#include "serial/PortMap.h"
#include "serial/QtSerialPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

namespace kx::cli {


int RunSend(const QStringList& args)
{
    int port = -1;
    int word = -1;
    QStringList pos;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--port")) {
            if (++i >= args.size() || !ParseInt(args[i], 1, 12, port))
                return UsageError("send", QStringLiteral("--port needs a COM number from 1 to 12"));
        } else if (a == QLatin1String("--settings")) {
            if (++i >= args.size() || !ParseInt(args[i], 0, 0xFFFF, word))
                return UsageError("send", QStringLiteral("--settings needs a settings word from 0 to 65535"));
        } else if (a.startsWith(QLatin1String("--"))) {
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
    QString problem;
    CommSettings settings = SettingsFor(word, port, map, &problem);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "kxctl send: %s\n", qPrintable(problem));
        return ExitFailure;
    }

    QtSerialPort serial([&map](int com) { return map.deviceFor(com); });
    LinkTiming timing;
    StderrPrompts prompts;
    TesterLink link(serial, settings, timing, prompts);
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
    if (!link.sendClicked(frame))
        return ExitFailure;  // the reason is already on stderr
    loop.exec();
    std::printf("%s\n", qPrintable(link.rcvText()));
    return result;
}

}  // namespace kx::cli
