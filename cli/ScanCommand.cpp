// kxctl scan: the detection panel's search without its window. Prints one
// line per controller found as the result grid shows it, then the completion
// text; progress and the time left go to stderr when it is a terminal.
#include "Commands.h"
#include "JsonOutput.h"
#include "LineOptions.h"
#include "Operands.h"

#include "comset/DetectionScan.h"
#include "comset/ScanCombination.h"
#include "serial/PortMap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace kx::cli {

namespace {

// "FIRST-LAST" (decimal stations 1..255) or one of the panel's ranges like
// "01H~10H". Sets the presets' range item or first/last.
bool ParseRange(const QString& text, DetectionPresets& presets, int& first, int& last)
{
    // Upper-cased first, so 01h~10h matches as well. No match (-1) and item 0 both fall through to
    // the numeric form.
    const int item = DetectionPresets::AddrItems().indexOf(text.trimmed().toUpper());
    if (item >= 1 && !text.trimmed().isEmpty()) {
        presets.addr = item;
        return true;
    }
    // At most three digits are accepted, so toInt() cannot overflow.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})-(\\d{1,3})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    first = m.captured(1).toInt();
    last = m.captured(2).toInt();
    // 10-20 passes, 20-10 fails on its order and 1-300 on the upper limit. Both outputs are
    // already overwritten by then, so the caller must not use them after false.
    return first >= 1 && last >= first && last <= 255;
}

// Why `value` is no range, with every form --range takes.
QString RangeFormsText(const QString& value)
{
    QStringList ranges;
    for (const QString& item : DetectionPresets::AddrItems().mid(1))
        if (!item.isEmpty())
            ranges << item;
    const QString what = value.isEmpty() ? QStringLiteral("--range needs a value")
                                         : QStringLiteral("'%1' is not a range").arg(value);
    return what + QStringLiteral(": give FIRST-LAST in decimal (1 <= FIRST <= LAST <= 255, such as 1-32) or one "
                                 "of the search panel's ranges: ")
        + ranges.join(QStringLiteral(", "));
}

}  // namespace

int RunScan(const QStringList& args)
{
    LineArgs lineArgs;
    lineArgs.openLine = true;
    DetectionPresets presets;
    int first = 0, last = 0;
    QStringList operands;
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, operands))
            break;
        const QString& a = args[i];
        QString error;
        const LineArgs::Take taken = lineArgs.take(args, i, error);
        if (taken == LineArgs::Take::Bad)
            return UsageError("scan", error);
        if (taken == LineArgs::Take::Taken)
            continue;
        if (a == QLatin1String("--range")) {
            const QString value = i + 1 < args.size() ? args[++i] : QString();
            if (!ParseRange(value, presets, first, last))
                return UsageError("scan", RangeFormsText(value));
        } else {
            return UsageError("scan", QStringLiteral("unknown argument %1").arg(a));
        }
    }
    if (!operands.isEmpty())
        return UsageError("scan", QStringLiteral("unexpected argument %1").arg(operands.first()));
    const PortMap map = PortMap::Discover();
    CommSettings settings;
    if (!lineArgs.resolve("scan", map, &settings))
        return ExitFailure;
    // --settings searches only at the word's line; without either option
    // everything is open.
    const QString lineText = !lineArgs.line.isEmpty() ? lineArgs.line
                           : lineArgs.word >= 0      ? settings.LineText()
                                                     : QStringLiteral("*-***-*");
    QString why;
    if (!DetectionPresets::Parse(lineText, true, &presets, &why))
        return UsageError("scan", why);
    const QString asked = presets.text();
    presets.applyRules();
    if (presets.text() != asked)
        Notice("scan", "searching",
               QStringLiteral("searching %1 (8 data bits with parity use 1 stop bit, 7 without "
                              "use 2, RTU uses 8 data bits)")
                   .arg(presets.text()));

    const std::unique_ptr<SerialPort> serial = lineArgs.makePort(map);
    LinkTiming timing;
    DetectionScan scan(*serial, timing);

    // The progress line is for a person at a terminal; under --json stderr
    // holds nothing but objects.
    const bool tty = isatty(STDERR_FILENO) && !JsonWanted();
    QString timeLeft;
    QObject::connect(&scan, &DetectionScan::timeLeftChanged, [&](const QString& t) { timeLeft = t; });
    QObject::connect(&scan, &DetectionScan::progress, [&](int done, int total) {
        if (tty)
            std::fprintf(stderr, "\r\033[K%s  %d/%d  %s", qPrintable(ScanCombination::Text(
                                                                 settings.PortNumber, scan.combination(), false)),
                         done, total, qPrintable(timeLeft));
    });
    QJsonArray found;  // --json prints them all at the end
    QObject::connect(&scan, &DetectionScan::controllerFound, [&](int, const DetectionScan::Found& f) {
        if (tty)
            std::fprintf(stderr, "\r\033[K");
        if (JsonWanted())
            return found.append(ScanFoundJson(f.address, f.addressText, f.protocolText));
        std::printf("%s %s\n", qPrintable(f.addressText), qPrintable(f.protocolText.trimmed()));
        std::fflush(stdout);
    });
    QEventLoop loop;
    QObject::connect(&scan, &DetectionScan::finished, &loop, &QEventLoop::quit);

    InterruptGuard guard;
    QTimer interrupt;
    QObject::connect(&interrupt, &QTimer::timeout, [&] {
        if (InterruptGuard::Interrupted())
            scan.cancel();
    });
    interrupt.start(50);
    if (!scan.start(presets, settings.PortNumber, first, last))
        return ErrorExit("scan", scan.errorString(), ExitFailure);
    loop.exec();
    // A search cut short (Ctrl+C) leaves its last probe on the wire: the
    // line's engine closes the port once that is answered or timed out.
    QElapsedTimer closing;
    closing.start();
    while (serial->isOpen() && closing.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    if (tty)
        std::fprintf(stderr, "\r\033[K");
    if (!scan.portLostText().isEmpty()) {
        // The found list is printed; the search itself did not end.
        if (JsonWanted())
            PrintScanJson(found, QString());
        return ErrorExit("scan", scan.portLostText(), ExitAllLost);
    }
    if (JsonWanted())
        PrintScanJson(found, scan.statusText());
    else
        std::printf("%s\n", qPrintable(scan.statusText()));
    return scan.foundCount() > 0 ? ExitOk : ExitNoReply;
}

}  // namespace kx::cli
