// kxctl upload, download and par: the parameter buffer of the monitor as
// commands — back a controller up to a .par file, write a file back (to one
// controller or, by broadcast, to the whole line), show a file's download
// items and compare two sets of parameters.
#include "Commands.h"
#include "JsonOutput.h"
#include "LineOptions.h"
#include "Operands.h"
#include "TransferSession.h"

#include "codec/Messages.h"
#include "monitor/link/SlotState.h"
#include "monitor/params/ParamShown.h"

#include <QMap>
#include <cstdio>

namespace kx::cli {

namespace {

// Removes a flag from `args`; true when it was there.
bool TakeFlag(QStringList& args, const char* flag)
{
    bool found = false;
    for (int i = OptionsEnd(args) - 1; i >= 0; --i) {
        if (args[i] == QLatin1String(flag)) {
            args.removeAt(i);
            found = true;
        }
    }
    return found;
}

void Fail(const char* command, const QString& text, int code = ExitNoReply)
{
    ErrorExit(command, text, code);
}

// Long jobs: a larger time limit than a page read unless --timeout says.
PageSession::Options JobOptions()
{
    PageSession::Options o;
    o.timeoutSeconds = 900;
    return o;
}

// Gives an item the name it is listed and compared by. The register is padded to four hex digits,
// so sorting the names as text also sorts by register: 0x1A becomes 001A and stands before 0100. A
// stream item carries its image index above the low byte of value: 0x0305 adds [3] to the name,
// and the callers show the low byte, 5, as the item's value.
QString RegisterText(const DownloadItem& item)
{
    QString s = QStringLiteral("%1").arg(item.reg, 4, 16, QLatin1Char('0')).toUpper();
    if (item.stream)
        s += QStringLiteral("[%1]").arg(item.value >> 8);
    return s;
}

int ItemWord(const DownloadItem& i)
{
    return i.stream ? (i.value & 0xFF) : i.value;
}

// The download items of a buffer by register (stream items by image index):
// the word and what the page shows for it.
QMap<QString, ParValue> ItemMap(const ParamImage& b, const DownloadPlan::Target& t, std::optional<int> decimals)
{
    QMap<QString, ParValue> m;
    for (const DownloadItem& i : DownloadPlan::Items(b, t))
        m.insert(RegisterText(i), ParValue{ItemWord(i), ParamShown::Value(t.model, i, decimals)});
    return m;
}

// The family a file names, with the file's own letter for one this program
// does not serve.
QString FileFamilyName(Family model)
{
    return model == Family::KX3 ? QStringLiteral("KX3") : QStringLiteral("KX") + QChar(FamilyLetter(model));
}

// A file has no controller to ask, so the target is built from the image itself: the model as
// ParamFile reads it and a 16-bit number from bytes 257 and 258, high byte first. Bytes 1 and 44
// give 1 * 256 + 44 = 300.
DownloadPlan::Target FileTarget(const ParamImage& b)
{
    return {ParamFile::Model(b), b[257] << 8 | b[258], 0};
}

}  // namespace

int RunUpload(const QStringList& argsIn)
{
    QStringList args = argsIn;
    QString out;
    if (!TakeValue(args, "--out", out) || out.isEmpty())
        return UsageError("upload", QStringLiteral("--out FILE is required"));
    PageSession::Options options = JobOptions();
    const QString problem = PageSession::ParseOptions(args, options);
    if (!problem.isEmpty())
        return UsageError("upload", problem);
    if (!options.rest.isEmpty())
        return UsageError("upload", QStringLiteral("unexpected argument %1").arg(options.rest.first()));

    CollectingPrompts prompts;
    TransferSession job(options, prompts);
    if (!job.Start()) {
        const int code = job.startFailureCode();
        Fail("upload", job.errorText(), code);
        return code;
    }
    if (!job.Upload()) {
        const int code = job.exitCode() == ExitAllLost ? ExitAllLost : ExitNoReply;
        Fail("upload", job.errorText(), code);
        return code;
    }
    QString reason;
    const bool saved = IsStdout(out) ? WriteStdout(ParamFile::ToBytes(job.transfer().buffer()), &reason)
                                     : ParamFile::Save(out, job.transfer().buffer(), &reason);
    if (!saved) {
        Fail("upload", msg::MsgSaveFail + QStringLiteral(": ") + out + QStringLiteral(": ") + reason);
        return ExitNoReply;
    }
    std::fprintf(ReportStream(out), "%s\n",
                 qPrintable(ParamFile::HeaderText(job.transfer().buffer()) + msg::MsgUploadDone));
    return ExitOk;
}

int RunDownload(const QStringList& argsIn)
{
    QStringList args = argsIn;
    const bool broadcast = TakeFlag(args, "--broadcast");
    const bool yes = TakeFlag(args, "--yes");
    PageSession::Options options = JobOptions();
    const QString problem = PageSession::ParseOptions(args, options);
    if (!problem.isEmpty())
        return UsageError("download", problem);
    if (options.rest.size() != 1)
        return UsageError("download", QStringLiteral("one parameter file is needed"));

    // The file's checks come first: a refused file never opens the port.
    if (const int rc = CheckInputFile("download", options.rest.first()))
        return rc;
    ParamImage file{};
    QString text;
    if (!ParamFile::Load(options.rest.first(), file, &text)) {
        Fail("download", text);
        return ExitNoReply;
    }
    CollectingPrompts prompts;
    prompts.yes = yes;
    TransferSession job(options, prompts);
    if (!job.Start()) {
        const int code = job.startFailureCode();
        Fail("download", job.errorText(), code);
        return code;
    }
    if (!job.Load(options.rest.first())) {
        Fail("download", job.errorText());
        return ExitNoReply;
    }
    if (!job.Download(broadcast)) {
        const int code = job.exitCode() == ExitAllLost ? ExitAllLost : ExitNoReply;
        Fail("download", job.errorText(), code);
        return code;
    }
    std::printf("%s written to %s\n", qPrintable(ParamFile::HeaderText(file)),
                broadcast ? "every controller of the line" : qPrintable(QStringLiteral("address %1").arg(options.address)));
    std::printf("%s\n", qPrintable(job.report().text));
    return ExitOk;
}

namespace {

// A .par file, or "@ADDRESS" for the live controller (uploaded first).
struct Source {
    ParamImage image{};
    DownloadPlan::Target target;
    std::optional<int> decimals;  // the controller's own, when known
};

// `code` is the exit status of a failure: 3 when the port went away while
// a live controller was read, 2 for anything else (1 is taken: it means the
// two sources differ).
bool LoadSource(const QString& spec, const PageSession::Options& base, Source& out, QString& error, int& code)
{
    code = ExitFailure;
    if (!spec.startsWith(u'@')) {
        if (!ParamFile::Load(spec, out.image, &error))
            return false;
        out.target = FileTarget(out.image);
        out.decimals = ParamShown::Decimals(out.image, out.target.model);
        return true;
    }
    PageSession::Options options = base;
    bool ok = false;
    options.address = spec.mid(1).toInt(&ok);
    if (!ok || options.address < 1 || options.address > 247) {
        error = QStringLiteral("%1: a station address from 1 to 247 is needed after @").arg(spec);
        return false;
    }
    CollectingPrompts prompts;
    TransferSession job(options, prompts);
    const bool started = job.Start();
    if (!started || !job.Upload()) {
        error = spec + QStringLiteral(": ") + job.errorText();
        if ((started ? job.exitCode() : job.startFailureCode()) == ExitAllLost)
            code = ExitAllLost;
        return false;
    }
    out.image = job.transfer().buffer();
    out.target = job.target();
    const MonitorLinkState& s = job.session().state();
    out.decimals = s.slotState[s.validSlot(s.activeSlot) ? s.activeSlot : 0].slotDecimals;
    return true;
}

int ParShow(const QStringList& args)
{
    const QStringList rest = WithoutEndOfOptions(args);
    if (rest.size() != 1)
        return UsageError("par", QStringLiteral("show needs one parameter file"));
    if (const int rc = CheckInputFile("par", rest.first()))
        return rc;
    ParamImage b{};
    QString text;
    if (!ParamFile::Load(rest.first(), b, &text)) {
        Fail("par", text);
        return ExitNoReply;
    }
    if (JsonWanted()) {
        const std::optional<int> decimals = ParamShown::Decimals(b, ParamFile::Model(b));
        QList<std::pair<QString, ParValue>> items;
        for (const DownloadItem& i : DownloadPlan::Items(b, FileTarget(b)))
            items.append({RegisterText(i), ParValue{ItemWord(i), ParamShown::Value(ParamFile::Model(b), i, decimals)}});
        PrintParShowJson(ParamFile::HeaderText(b), ParamFile::Model(b), items);
        return ExitOk;
    }
    std::printf("%s\n", qPrintable(ParamFile::HeaderText(b)));
    if (DownloadPlan::Total(ParamFile::Model(b)) == 0)
        std::printf("(no download items for model letter %c)\n", FamilyLetter(ParamFile::Model(b)));
    for (const DownloadItem& i : DownloadPlan::Items(b, FileTarget(b)))
        std::printf("%s = %d\n", qPrintable(RegisterText(i)), ItemWord(i));
    return ExitOk;
}

// The differences of two buffers: item by item within one family, byte by
// byte across families, whose items are not the same registers. The text
// and the --json output both print this one list.
QList<ParDifference> Differences(const Source& a, const Source& b, bool& byBytes)
{
    QList<ParDifference> differences;
    byBytes = a.target.model != b.target.model;
    if (byBytes) {
        for (int i = 0; i < ParamFile::Size; ++i)
            if (a.image[i] != b.image[i])
                differences.append({QString::number(i), ParValue{a.image[i], double(a.image[i])},
                                    ParValue{b.image[i], double(b.image[i])}});
        return differences;
    }
    const QMap<QString, ParValue> ma = ItemMap(a.image, a.target, a.decimals);
    const QMap<QString, ParValue> mb = ItemMap(b.image, b.target, b.decimals);
    QStringList keys = ma.keys() + mb.keys();
    keys.removeDuplicates();
    std::sort(keys.begin(), keys.end());
    for (const QString& k : keys) {
        const std::optional<ParValue> va = ma.contains(k) ? std::optional<ParValue>(ma[k]) : std::nullopt;
        const std::optional<ParValue> vb = mb.contains(k) ? std::optional<ParValue>(mb[k]) : std::nullopt;
        // Compared by word: the same word is the same setting on both sides.
        if (va.has_value() != vb.has_value() || (va && va->raw != vb->raw))
            differences.append({k, va, vb});
    }
    return differences;
}

int ParDiff(const QStringList& args)
{
    PageSession::Options options = JobOptions();
    options.address = 1;  // each @ADDRESS names its own
    const QString problem = PageSession::ParseOptions(args, options);
    if (!problem.isEmpty())
        return UsageError("par", problem);
    if (options.rest.size() != 2)
        return UsageError("par", QStringLiteral("diff needs two sources (FILE or @ADDRESS)"));
    for (const QString& spec : options.rest)
        if (!spec.startsWith(u'@'))
            if (const int rc = CheckInputFile("par", spec))
                return rc;
    Source a, b;
    QString error;
    int code = ExitFailure;
    for (auto [spec, src] : {std::pair{options.rest[0], &a}, std::pair{options.rest[1], &b}}) {
        if (!LoadSource(spec, options, *src, error, code)) {
            Fail("par", error, code);
            return code;
        }
    }
    bool byBytes = false;
    const QList<ParDifference> differences = Differences(a, b, byBytes);
    if (JsonWanted()) {
        PrintParDiffJson(a.target.model, b.target.model, byBytes, differences);
    } else {
        if (byBytes)
            std::printf("different families (%s, %s): comparing bytes\n", qPrintable(FileFamilyName(a.target.model)),
                        qPrintable(FileFamilyName(b.target.model)));
        auto text = [](const std::optional<ParValue>& v) {
            return v ? QString::number(v->raw) : QStringLiteral("(not written)");
        };
        for (const ParDifference& d : differences)
            std::printf(byBytes ? "byte %s: %s -> %s\n" : "%s: %s -> %s\n", qPrintable(d.key), qPrintable(text(d.a)),
                        qPrintable(text(d.b)));
    }
    return differences.isEmpty() ? ExitOk : ExitNoReply;
}

}  // namespace

int RunPar(const QStringList& args)
{
    if (args.isEmpty())
        return UsageError("par", QStringLiteral("show or diff?"));
    if (args.first() == QLatin1String("show"))
        return ParShow(args.mid(1));
    if (args.first() == QLatin1String("diff"))
        return ParDiff(args.mid(1));
    return UsageError("par", QStringLiteral("unknown action %1").arg(args.first()));
}

}  // namespace kx::cli
