// kxctl ramp: a controller's ramp/soak program read into a file, a file
// written to a controller (checked as the window's Read File checks it),
// a file printed as text, and a file drawn as a PNG by the window's curve.
#include "Commands.h"
#include "JsonOutput.h"
#include "LineOptions.h"
#include "Operands.h"
#include "PageSession.h"
#include "TransferSession.h"

#include "ramp/RampCurve.h"
#include "ramp/RampProgramFile.h"
#include "ramp/RampTexts.h"
#include "ramp/RampTransfer.h"

#include "codec/Messages.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace kx::cli {

namespace {

// The first word of the command line picks the action: read and write share Transfer, which talks
// to a controller, while show and plot work from a program file alone. A program file comes in
// through ReadProgramFile, whose layout (8 or 16 patterns) then governs how the bytes are decoded
// and how steps are indexed. Arguments and input files are checked before a session starts, so a
// bad command costs no time on the line. Failures return an exit code through Fail or UsageError.
const char* const Name = "ramp";

int Fail(int code, const QString& text)
{
    return ErrorExit(Name, text, code);
}

QString LayoutName(const RampLayout& layout)
{
    return layout.sixteen ? QStringLiteral("16 patterns of 16 steps") : QStringLiteral("8 patterns of 8 steps");
}

// Reads a program file whole; the layout it holds, or the refusal.
bool ReadProgramFile(const QString& path, QByteArray& bytes, RampLayout& layout, QString& error)
{
    // The two refusals differ: a file that cannot be read gets the open error, one whose bytes fit
    // no layout gets the content error.
    if (!RampProgramFile::ReadHead(path, bytes)) {
        error = QStringLiteral("%1: %2").arg(path, msg::MsgFileOpenError);
        return false;
    }
    const auto found = RampProgramFile::LayoutOf(bytes);
    if (!found) {
        error = QStringLiteral("%1: %2").arg(path, msg::MsgFileContentError);
        return false;
    }
    // Set only after both checks, so a refused file leaves the caller's layout as it was.
    layout = *found;
    return true;
}

// Connects the controller and runs one transfer job to its end.
int Transfer(const QStringList& args, bool write, const QString& out)
{
    PageSession::Options options;
    options.timeoutSeconds = 900;  // a program at 2400 baud takes minutes
    const QString problem = PageSession::ParseOptions(args, options);
    if (!problem.isEmpty())
        return UsageError(Name, problem);
    // write: the program file is the one argument that is not an option.
    QString path = out;
    // Taking the operand out of `rest` leaves it empty for a write, so the check for unexpected
    // arguments below matters to a read. Two operands already fail here, because the size must be
    // exactly 1.
    if (write && options.rest.size() == 1)
        path = options.rest.takeFirst();
    else if (write)
        return UsageError(Name, QStringLiteral("write needs one program file"));
    if (write)
        if (const int rc = CheckInputFile(Name, path))
            return rc;
    if (!options.rest.isEmpty())
        return UsageError(Name, QStringLiteral("unexpected argument %1").arg(options.rest.first()));

    QByteArray bytes;
    RampLayout fileLayout;
    QString error;
    // Done before the session starts: an unreadable program file is refused without touching the
    // controller. For a read, `bytes` and `fileLayout` stay unused.
    if (write && !ReadProgramFile(path, bytes, fileLayout, error))
        return Fail(ExitNoReply, error);

    // The monitor's parameter jobs plugged in: an 8-pattern read starts
    // with their upload. Start() reads the page once, which tells the model
    // and, on a KX3, the start pattern and step the read takes from the poll.
    CollectingPrompts prompts;
    TransferSession jobs(options, prompts);
    if (!jobs.Start())
        return Fail(jobs.startFailureCode(), jobs.errorText());
    // `session` and `state` are references obtained through `jobs`, so they are good only while
    // `jobs` lives.
    PageSession& session = jobs.session();
    MonitorLinkState& state = session.state();
    // The family is known only after Start(), so this refusal cannot come earlier.
    if (state.activeFamily() == Family::KXA)
        return Fail(ExitNoReply, QStringLiteral("the KXA at address %1 has no ramp/soak program").arg(options.address));

    RampSoakProgram program;
    RampTransfer transfer(state, program, session.settings());
    const RampLayout layout = transfer.layout();
    if (write) {
        // The controller's layout decides. A 16-pattern file for an 8-pattern controller stops
        // here, before StartWrite(), so nothing of the program has been sent.
        if (fileLayout.sixteen != layout.sixteen)
            return Fail(ExitNoReply, QStringLiteral("%1: %2 (the file holds %3, the controller takes %4)")
                                         .arg(path, msg::MsgFileContentError, LayoutName(fileLayout),
                                              LayoutName(layout)));
        // `transfer` was built on this same `program` object, so the file's contents must be in it
        // before StartWrite(). A read uses it the other way round: the result is taken from it
        // after the job.
        program = RampProgramFile::fromBytes(bytes, layout, program).program;
    }

    ProgressLine progress(write ? "ramp write" : "ramp read");
    int position = 0;
    // Only the first event is used. It stores the position, and the RunJob callback draws it
    // against 1000, so 250 shows as a quarter done.
    transfer.setEvents({[&](int p) { position = p; }, {}, {}, {}, {}});
    transfer.setUploadStarter([&] { return jobs.transfer().StartUpload(true); });
    session.link().setRampHooks(&transfer);
    if (!(write ? transfer.StartWrite() : transfer.StartRead()))
        return Fail(ExitNoReply, transfer.refusal().isEmpty() ? QStringLiteral("the controller is not connected")
                                                              : transfer.refusal());
    const int status = session.RunJob([&] { progress.show(position, 1000); });
    progress.finish();
    // Removed before the status is looked at, so a finished job, good or failed, leaves the link
    // without a pointer to the local `transfer`.
    session.link().setRampHooks(nullptr);
    if (status != ExitOk)
        return Fail(status, session.errorText());
    // Goes to stderr because with "--out -" standard output carries the program's bytes.
    std::fprintf(stderr, "%s\n", qPrintable(session.lastReport().text));
    if (write) {
        std::printf("wrote %d items (%s) to address %d\n", layout.writeRequests(), qPrintable(LayoutName(layout)),
                    options.address);
        return ExitOk;
    }
    const QByteArray image = RampProgramFile::toBytes(program, layout);
    // For a read, `path` is still the --out value. Either way of saving puts its reason in
    // `error`.
    if (!(IsStdout(path) ? WriteStdout(image, &error) : RampProgramFile::Save(path, image, &error)))
        return Fail(ExitNoReply, QStringLiteral("%1: %2").arg(path, error));
    std::fprintf(ReportStream(path), "read %s from address %d into %s\n", qPrintable(LayoutName(layout)), options.address,
                qPrintable(path));
    return ExitOk;
}

int Show(const QString& path)
{
    QByteArray bytes;
    RampLayout layout;
    QString error;
    if (!ReadProgramFile(path, bytes, layout, error))
        return Fail(ExitNoReply, error);
    const RampSoakProgram p = RampProgramFile::fromBytes(bytes, layout, RampSoakProgram{}).program;
    if (JsonWanted()) {
        PrintRampJson(p, layout, LayoutName(layout));
        return ExitOk;
    }
    // The patterns the program really runs through. The others are still listed below, marked
    // "(not reached)", so that nothing stored in the file is hidden.
    const std::vector<int> chain = p.Chain(layout);
    QStringList out;
    out << QStringLiteral("%1 program").arg(LayoutName(layout));
    if (layout.sixteen)
        out << QStringLiteral("start pattern %1, step %2").arg(p.StartPattern).arg(p.StartStep);
    else
        out << QStringLiteral("start pattern %1").arg(p.StartPattern);
    for (int pat = 0; pat < layout.patterns(); ++pat) {
        const bool reached = std::find(chain.begin(), chain.end(), pat) != chain.end();
        out << QStringLiteral("pattern %1: step max %2, loop count %3, link %4%5")
                   .arg(pat)
                   .arg(p.StepMax[pat])
                   .arg(p.LoopCount[pat])
                   .arg(ramp::LinkText(p.LinkPattern[pat], layout), reached ? QString() : QStringLiteral(" (not reached)"));
        // The bound is inclusive: a step max of 3 prints steps 0 to 3, four lines. The heading
        // shows the stored StepMax, while the loop asks stepMaxOf for its limit.
        for (int s = 0; s <= p.stepMaxOf(pat, layout); ++s) {
            // Set values and times lie in flat arrays, so pattern and step must be turned into one
            // index by the file's own layout.
            const int k = layout.entry(pat, s);
            out << QStringLiteral("  step %1: %2 %3").arg(s, 2).arg(ramp::SvText(p.StepSV[k]), 7).arg(ramp::TimeText(p.StepTime[k]));
        }
    }
    std::printf("%s\n", qPrintable(out.join(u'\n')));
    return ExitOk;
}

int Plot(QStringList args)
{
    QString out, width, height;
    // An option that is not given leaves its string empty: a missing --out is refused below, a
    // missing width or height keeps its default.
    if (!TakeValue(args, "--out", out) || !TakeValue(args, "--width", width) || !TakeValue(args, "--height", height))
        return UsageError(Name, QStringLiteral("--out, --width and --height need a value"));
    args = WithoutEndOfOptions(args);
    if (args.size() != 1 || out.isEmpty())
        return UsageError(Name, QStringLiteral("plot needs a program file and --out PICTURE.png"));
    if (const int rc = CheckInputFile(Name, args[0]))
        return rc;
    QByteArray bytes;
    RampLayout layout;
    QString error;
    if (!ReadProgramFile(args[0], bytes, layout, error))
        return Fail(ExitNoReply, error);
    // The default width depends on the layout, so sizes are parsed only after the file is read.
    // With --width 800 alone, an 8-pattern file gives 800 by RampCurve::Height instead of 560.
    int w = layout.sixteen ? 1000 : 560, h = RampCurve::Height;
    if ((!width.isEmpty() && !ParseInt(width, 40, 8000, w)) || (!height.isEmpty() && !ParseInt(height, 10, 4000, h)))
        return UsageError(Name, QStringLiteral("--width takes 40 to 8000 pixels, --height 10 to 4000"));
    const RampSoakProgram p = RampProgramFile::fromBytes(bytes, layout, RampSoakProgram{}).program;
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the background must be filled before the curve is
    // drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    const bool drawn = RampCurve::Draw(painter, p, layout, w, h);
    // Ends the painting before the image is saved, while `painter` is still in scope.
    painter.end();
    QFile toStdout;
    // The format is named, so the picture is a PNG whatever the file name ends in. On standard
    // output flush() counts too, since a write error may show only when the buffer is emptied.
    const bool saved = IsStdout(out) ? toStdout.open(stdout, QIODevice::WriteOnly) && image.save(&toStdout, "PNG")
                                           && toStdout.flush()
                                     : image.save(out, "PNG");
    if (!saved)
        return Fail(ExitNoReply, QStringLiteral("%1: cannot write the picture").arg(out));
    // A chain without duration is no failure: the picture is already saved, and the exit status
    // stays ExitOk.
    if (!drawn)
        std::fprintf(stderr, "kxctl ramp: the program's chain takes no time; only the frame is drawn\n");
    return ExitOk;
}

}  // namespace

int RunRamp(const QStringList& all)
{
    QStringList args = all;
    if (args.isEmpty())
        return UsageError(Name, QStringLiteral("read, write, show or plot?"));
    const QString what = args.takeFirst();
    if (what == QLatin1String("read")) {
        QString out;
        // --out is taken out here, so the option parsing in Transfer does not meet it.
        if (!TakeValue(args, "--out", out) || out.isEmpty())
            return UsageError(Name, QStringLiteral("read needs --out FILE"));
        return Transfer(args, false, out);
    }
    // A write passes no output name; Transfer finds the program file among the operands.
    if (what == QLatin1String("write"))
        return Transfer(args, true, {});
    if (what == QLatin1String("show")) {
        args = WithoutEndOfOptions(args);
        if (args.size() != 1)
            return UsageError(Name, QStringLiteral("show needs one program file"));
        if (const int rc = CheckInputFile(Name, args[0]))
            return rc;
        return Show(args[0]);
    }
    if (what == QLatin1String("plot"))
        return Plot(args);
    return UsageError(Name, QStringLiteral("unknown ramp command %1").arg(what));
}

}  // namespace kx::cli
