// kxctl set-line: gives a KXC controller a new station address and line
// settings as SET KXC does, optionally followed by the synchronise command.
#include "Commands.h"
#include "LineOptions.h"
#include "Operands.h"

#include "codec/Messages.h"
#include "comset/KxcProtocolChange.h"
#include "serial/PortMap.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace kx::cli {

namespace {

// The number goes to v first, so a refused text leaves out as it was.
bool ParseAddress(const QString& text, int& out)
{
    int v = 0;
    if (text.isEmpty() || !KxcProtocolChange::AcceptAddressText(text, &v))
        return false;
    out = v;
    return true;
}

// A complete line the controllers take, from --line/--new-line.
bool ParseLine(const char* option, const QString& text, DetectionPresets& out, QString* why)
{
    if (!DetectionPresets::Parse(text, false, &out, why)) {
        *why = QStringLiteral("%1: %2").arg(QLatin1String(option), *why);
        return false;
    }
    // A well-formed line can still be a combination the controllers lack. The rules are applied to
    // a copy; when the copy comes out different, the line broke a rule and is refused instead of
    // being changed silently. By the rule in the message, 8E2 is such a line. Since out is already
    // filled at this point, callers may use it only after true.
    DetectionPresets ruled = out;
    ruled.applyRules();
    if (!ruled.sameLine(out)) {
        *why = QStringLiteral("%1: %2 is not a setting of the controllers (8 data bits with parity use "
                              "1 stop bit, 7 without parity use 2)")
                   .arg(QLatin1String(option), text);
        return false;
    }
    return true;
}

}  // namespace

int RunSetLine(const QStringList& args)
{
    LineArgs lineArgs;
    int oldAddress = 0, newAddress = 0;
    QString newLineText;
    bool sync = false;
    QStringList operands;
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, operands))
            break;
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        QString error;
        const LineArgs::Take taken = lineArgs.take(args, i, error);
        if (taken == LineArgs::Take::Bad)
            return UsageError("set-line", error);
        if (taken == LineArgs::Take::Taken)
            continue;
        if (a == QLatin1String("--address") || a == QLatin1String("--new-address")) {
            int& target = a == QLatin1String("--address") ? oldAddress : newAddress;
            if (!hasValue || !ParseAddress(args[++i], target))
                return UsageError("set-line", QStringLiteral("%1 needs a station address from 1 to 255").arg(a));
        } else if (a == QLatin1String("--new-line")) {
            if (!hasValue)
                return UsageError("set-line", QStringLiteral("--new-line needs a line like 9600-7E1-ASCII"));
            newLineText = args[++i];
        } else if (a == QLatin1String("--sync")) {
            sync = true;
        } else {
            return UsageError("set-line", QStringLiteral("unknown argument %1").arg(a));
        }
    }
    if (!operands.isEmpty())
        return UsageError("set-line", QStringLiteral("unexpected argument %1").arg(operands.first()));
    if (oldAddress == 0)
        return UsageError("set-line", QStringLiteral("--address is required"));

    const PortMap map = PortMap::Discover();
    CommSettings settings;
    if (!lineArgs.resolve("set-line", map, &settings))
        return ExitFailure;
    // The controller's current line: --line, --settings or SETKX.$$$.
    QString why;
    DetectionPresets current;
    const bool given = !lineArgs.line.isEmpty();
    if (!ParseLine(given ? "--line" : "--settings", given ? lineArgs.line : settings.LineText(), current, &why))
        return UsageError("set-line", why);
    DetectionPresets after = current;
    if (!newLineText.isEmpty() && !ParseLine("--new-line", newLineText, after, &why))
        return UsageError("set-line", why);
    if (newAddress == 0)
        newAddress = oldAddress;

    const std::unique_ptr<SerialPort> serial = lineArgs.makePort(map);
    LinkTiming timing;
    KxcProtocolChange change(*serial, timing);
    change.setMessageHook([](int kind, std::function<void()> proceed) {
        const UpdateMessage m = UpdateMessage::For(kind);
        std::fprintf(stderr, "%s\n%s\n", qPrintable(m.line1), qPrintable(m.line2));
        // The controller takes its new settings meanwhile; the final message
        // needs no wait.
        QTimer::singleShot(kind == MsgKindChangingProtocol ? m.closeMs : 0, std::move(proceed));
    });
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&change, &KxcProtocolChange::finished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    if (!change.set(settings.PortNumber, oldAddress, current, newAddress, after, sync)) {
        std::fprintf(stderr, "kxctl set-line: %s\n", qPrintable(change.errorString()));
        return ExitFailure;
    }
    if (change.running())
        loop.exec();
    else
        ok = change.statusText() == msg::TxtChangeSuccess;
    if (!change.portLostText().isEmpty()) {
        std::fprintf(stderr, "kxctl set-line: %s\n", qPrintable(change.portLostText()));
        return ExitAllLost;
    }
    std::printf("%s\n", qPrintable(change.statusText()));
    if (change.statusText() == msg::MsgChangeTimeout)
        Notice("set-line", "no_reply",
               QStringLiteral("no answer on %1").arg(lineArgs.lineName(map, settings.PortNumber)));
    return ok ? ExitOk : ExitNoReply;
}

}  // namespace kx::cli
