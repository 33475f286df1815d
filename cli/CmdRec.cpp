// kxctl rec: work on record files without a controller. `rec export` turns
// one into CSV; `rec plot` draws its chart into a PNG picture.
#include "Commands.h"
#include "JsonOutput.h"
#include "LineOptions.h"
#include "Operands.h"

#include "recorder/RecordExport.h"
#include "recorder/RecordFile.h"
#include "recorder/ImageReplay.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace kx::cli {

namespace {
int Export(const QStringList& args)
{
    QString in, out;
    QStringList operands;
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, operands))
            break;
        if (args[i] == QLatin1String("--out")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return UsageError("rec", QStringLiteral("--out needs a file name"));
            out = args[++i];
        } else if (in.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            in = args[i];
        } else {
            return UsageError("rec", QStringLiteral("unknown argument %1").arg(args[i]));
        }
    }
    if (in.isEmpty() && !operands.isEmpty())
        in = operands.takeFirst();
    if (!operands.isEmpty())
        return UsageError("rec", QStringLiteral("unknown argument %1").arg(operands.first()));
    if (in.isEmpty())
        return UsageError("rec", QStringLiteral("export needs a record file"));
    if (const int rc = CheckInputFile("rec", in))
        return rc;
    // "--out -" is standard output, where the export goes without --out.
    if (IsStdout(out))
        out.clear();
    RecordFile file;
    if (!file.open(in))
        return ErrorExit("rec", file.errorText(), ExitNoReply);
    // Only the records that end as records must are exported; say what was
    // left out. A file with room for records but not one good one has
    // nothing to export: that is a failure, not an empty success.
    if (!file.notice().isEmpty()) {
        if (file.recordCount() == 0)
            return ErrorExit("rec", QStringLiteral("%1: no record could be read").arg(file.notice()), ExitNoReply);
        Notice("rec", "warning", QStringLiteral("warning: %1").arg(file.notice()));
    }
    QString error;
    if (out.isEmpty() && JsonWanted()) {
        if (!PrintRecordJson(file, error))
            return ErrorExit("rec", error, ExitNoReply);
        return ExitOk;
    }
    if (out.isEmpty()) {
        QFile stdOut;
        if (!stdOut.open(stdout, QIODevice::WriteOnly) || !RecordExport::ToCsv(file, stdOut, error)) {
            std::fprintf(stderr, "kxctl rec: %s\n", qPrintable(error));
            return ExitNoReply;
        }
        return ExitOk;
    }
    // Written aside and renamed over the target: a failed export keeps an
    // older file of that name.
    QSaveFile csv(out);
    bool ok = csv.open(QIODevice::WriteOnly) && RecordExport::ToCsv(file, csv, error);
    // flush() before commit(): a buffered QSaveFile commits a file that a
    // full disk cut short, and only flush() tells.
    if (ok && !csv.flush()) {
        ok = false;
        error = QStringLiteral("not all of it could be written (is the disk full?)");
    }
    if (!ok || !csv.commit()) {
        std::fprintf(stderr, "kxctl rec: %s: %s\n", qPrintable(out),
                     qPrintable(error.isEmpty() ? csv.errorString() : error));
        return ExitNoReply;
    }
    return ExitOk;
}
int Plot(const QStringList& args)
{
    QString in, out;
    int from = 0, count = -1;
    QStringList operands;
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, operands))
            break;
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--out")) {
            if (!hasValue || args[i + 1].isEmpty())
                return UsageError("rec", QStringLiteral("--out needs a file name"));
            out = args[++i];
        } else if (args[i] == QLatin1String("--from")) {
            if (!hasValue || !ParseInt(args[++i], 0, INT32_MAX, from))
                return UsageError("rec", QStringLiteral("--from needs a sample number"));
        } else if (args[i] == QLatin1String("--count")) {
            if (!hasValue || !ParseInt(args[++i], 1, INT32_MAX, count))
                return UsageError("rec", QStringLiteral("--count needs a positive number"));
        } else if (in.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            in = args[i];
        } else {
            return UsageError("rec", QStringLiteral("unknown argument %1").arg(args[i]));
        }
    }
    if (in.isEmpty() && !operands.isEmpty())
        in = operands.takeFirst();
    if (!operands.isEmpty())
        return UsageError("rec", QStringLiteral("unknown argument %1").arg(operands.first()));
    if (in.isEmpty() || out.isEmpty())
        return UsageError("rec", QStringLiteral("plot needs a record file and --out PICTURE.png"));
    if (const int rc = CheckInputFile("rec", in))
        return rc;

    ImageReplay plot;
    RecordReplay& replay = plot.replay;
    if (!replay.open(in)) {
        std::fprintf(stderr, "kxctl rec: %s\n", qPrintable(replay.errorText()));
        return ExitNoReply;
    }
    if (!replay.notice().isEmpty())
        std::fprintf(stderr, "kxctl rec: warning: %s\n", qPrintable(replay.notice()));
    const qint64 total = replay.recordCount();
    if (from > total) {
        std::fprintf(stderr, "kxctl rec: %s holds %lld records; --from %d is beyond them\n", qPrintable(in), total,
                     from);
        return ExitFailure;
    }
    const qint64 end = count < 0 ? total : std::min<qint64>(total, qint64(from) + count);
    // The chart shows at most P samples: start drawing where they begin.
    const qint64 first = std::max<qint64>(from, end - plot.geometry().points());
    plot.chart.clearChart();
    if (!replay.seek(first)) {
        std::fprintf(stderr, "kxctl rec: %s\n", qPrintable(replay.errorText()));
        return ExitNoReply;
    }
    while (replay.SampleCounter < end && replay.playOne()) {
    }
    QFile toStdout;
    const bool saved = IsStdout(out) ? toStdout.open(stdout, QIODevice::WriteOnly)
                                           && plot.image.image().save(&toStdout, "PNG") && toStdout.flush()
                                     : plot.image.image().save(out, "PNG");
    if (!saved) {
        std::fprintf(stderr, "kxctl rec: cannot write %s\n", qPrintable(out));
        return ExitNoReply;
    }
    return ExitOk;
}
}  // namespace

int RunRec(const QStringList& args)
{
    if (args.isEmpty())
        return UsageError("rec", QStringLiteral("say export or plot"));
    const QString what = args.first();
    if (what == QLatin1String("export"))
        return Export(args.mid(1));
    if (what == QLatin1String("plot"))
        return Plot(args.mid(1));
    return UsageError("rec", QStringLiteral("unknown action %1").arg(what));
}

}  // namespace kx::cli
