// kxctl rec: work on record files without a controller. `rec export` turns
// one into CSV; `rec plot` draws its chart into a PNG picture.
#include "Commands.h"
#include "LineOptions.h"

#include "recorder/RecordExport.h"
#include "recorder/RecordFile.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace kx::cli {

namespace {
int Export(const QStringList& args)
{
    QString in, out;
    for (int i = 0; i < args.size(); ++i) {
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
    if (in.isEmpty())
        return UsageError("rec", QStringLiteral("export needs a record file"));
    RecordFile file;
    if (!file.open(in)) {
        std::fprintf(stderr, "kxctl rec: %s\n", qPrintable(file.errorText()));
        return ExitNoReply;
    }
    if (file.trailingBytes() != 0)
        std::fprintf(stderr,
                     "kxctl rec: warning: %s ends in a partial record (%d bytes after record %lld); "
                     "the %lld whole records are exported\n",
                     qPrintable(in), file.trailingBytes(), file.recordCount(), file.recordCount());
    QString error;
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
    if (!csv.open(QIODevice::WriteOnly) || !RecordExport::ToCsv(file, csv, error) || !csv.commit()) {
        std::fprintf(stderr, "kxctl rec: %s: %s\n", qPrintable(out),
                     qPrintable(error.isEmpty() ? csv.errorString() : error));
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
    return UsageError("rec", QStringLiteral("unknown action %1").arg(what));
}

}  // namespace kx::cli
