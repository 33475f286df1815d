// kxctl set-line: gives a KXC controller a new station address and line
// settings as SET KXC does, optionally followed by the synchronise command.
#include "Commands.h"
#include "LineOptions.h"

#include "codec/Messages.h"
#include "comset/KxcProtocolChange.h"
#include "serial/PortMap.h"
#include "serial/QtSerialPort.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace kx::cli {

namespace {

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
    int port = -1;
    int word = -1;
    int oldAddress = 0, newAddress = 0;
    QString lineText, newLineText;
    bool sync = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--port")) {
            if (!hasValue || !ParseInt(args[++i], 1, 12, port))
                return UsageError("set-line", QStringLiteral("--port needs a COM number from 1 to 12"));
        } else if (a == QLatin1String("--settings")) {
            if (!hasValue || !ParseInt(args[++i], 0, 0xFFFF, word))
                return UsageError("set-line", QStringLiteral("--settings needs a settings word from 0 to 65535"));
        } else if (a == QLatin1String("--address") || a == QLatin1String("--new-address")) {
            int& target = a == QLatin1String("--address") ? oldAddress : newAddress;
            if (!hasValue || !ParseAddress(args[++i], target))
                return UsageError("set-line", QStringLiteral("%1 needs a station address from 1 to 255").arg(a));
        } else if (a == QLatin1String("--line") || a == QLatin1String("--new-line")) {
            if (!hasValue)
                return UsageError("set-line", QStringLiteral("%1 needs a line like 9600-7E1-ASCII").arg(a));
            (a == QLatin1String("--line") ? lineText : newLineText) = args[++i];
        } else if (a == QLatin1String("--sync")) {
            sync = true;
        } else {
            return UsageError("set-line", QStringLiteral("unknown argument %1").arg(a));
        }
    }
    if (oldAddress == 0)
        return UsageError("set-line", QStringLiteral("--address is required"));

    const PortMap map = PortMap::Discover();
    const CommSettings settings = SettingsFor(word, port, map);
    QString why;
    DetectionPresets current;
    if (lineText.isEmpty())
        lineText = settings.LineText();
    if (!ParseLine("--line", lineText, current, &why))
        return UsageError("set-line", why);
    DetectionPresets after = current;
    if (!newLineText.isEmpty() && !ParseLine("--new-line", newLineText, after, &why))
        return UsageError("set-line", why);
    if (newAddress == 0)
        newAddress = oldAddress;

    QtSerialPort serial([&map](int com) { return map.deviceFor(com); });
    LinkTiming timing;
    KxcProtocolChange change(serial, timing);
    change.setMessageHook([](int kind, std::function<void()> proceed) {
        const bool changing = kind == KxcProtocolChange::MessageChanging;
        std::fprintf(stderr, "%s\n%s\n", qPrintable(changing ? msg::TxtChangingProtocol : msg::TxtSyncSuccess),
                     qPrintable(changing ? msg::TxtPleaseWait : msg::TxtRepowerSync));
        // The controller takes its new settings meanwhile; the final message
        // needs no wait.
        QTimer::singleShot(changing ? KxcProtocolChange::MessageShowMs(kind) : 0, std::move(proceed));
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
    std::printf("%s\n", qPrintable(change.statusText()));
    return ok ? ExitOk : ExitNoReply;
}

}  // namespace kx::cli
