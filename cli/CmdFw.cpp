// kxctl fw: checks a firmware file as the updater window does, and runs the
// update of a KXB or KXC through its boot loader over the second link.
#include "Commands.h"
#include "JsonOutput.h"
#include "LineOptions.h"
#include "Operands.h"

#include "line/SecondLink.h"
#include "codec/Messages.h"
#include "fwupdate/FirmwareFile.h"
#include "fwupdate/FirmwareUpdate.h"
#include "codec/UpdateMessage.h"
#include "serial/PortMap.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kx::cli {

namespace {

// Runs the two fw actions on a firmware file: info checks and prints it, update also sends it to a
// controller. RunFw turns the arguments into one FwOptions, and Load reads the file, settles its
// code and prints what it found. Update begins with the same Load, so no serial port is looked up
// or opened until the file has passed. From there the work runs on an event loop: lambdas
// connected to the FirmwareUpdate print status and progress, and leave the outcome in locals that
// decide the exit code once the link is closed.
struct FwOptions {
    QString sub;
    QString file;
    int code = -1;  // -1: not given
    int codeFd = -1;  // read the code from this descriptor (0 for --code -)
    int address = 1;
    LineArgs line;
};

// Reads the code from a descriptor: its first line, digits only, so that a
// code kept in a file or piped in never stands on the command line (where
// `ps` shows it for the whole update). -1 when nothing readable came.
int ReadCodeFrom(int fd)
{
    QByteArray line;
    char c = 0;
    // Reading one byte at a time leaves whatever follows the newline in the descriptor for its
    // next reader. The 64 byte limit ends the loop on input that never sends a newline.
    while (line.size() < 64) {
        const ssize_t n = ::read(fd, &c, 1);
        // A signal that interrupts the read is no end of input, so the same byte is asked for
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // End of input closes the line just as a newline does, so a code stored without a trailing
        // newline still counts.
        if (n <= 0 || c == '\n')
            break;
        line.append(c);
    }
    // Blanks around the digits are allowed, which also covers the carriage return of a DOS line:
    // "0042\r" gives 42. Five digits, or a letter among them, give -1.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,4})\\s*$"));
    const auto m = re.match(QString::fromLatin1(line));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Asks for the code on the terminal without echo. -1 when there is no
// terminal to ask on or nothing came.
int AskCode()
{
    if (!::isatty(STDIN_FILENO))
        return -1;
    std::fputs("Code of the protected file: ", stderr);
    std::fflush(stderr);
    termios old {};
    // Without readable terminal settings the prompt still works but echo is left as it was, and
    // nothing is restored afterwards.
    const bool haveTerm = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (haveTerm) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, stdin) != nullptr;
    if (haveTerm)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The user's own Enter was not echoed, so the cursor is moved to a new line here.
    std::fputc('\n', stderr);
    if (!got)
        return -1;
    QString text = QString::fromLocal8Bit(line).trimmed();
    return FirmwareFile::CodeFromText(text);
}

// Reads and checks the file, asking for its code when needed. Prints the
// texts the window shows; returns the loaded file, or an exit code.
int Load(const char* name, const FwOptions& o, FirmwareFile::Loaded* out)
{
    const QByteArray command = QByteArrayLiteral("fw ") + name;
    // A non-zero result is already the exit code to hand back; the callers pass it on unchanged.
    if (const int rc = CheckInputFile(command.constData(), o.file))
        return rc;
    QByteArray bytes;
    QString error, caption;
    if (!FirmwareFile::Read(o.file, &bytes, &error, &caption))
        return ErrorExit(command.constData(), QStringLiteral("%1: %2").arg(o.file, error), ExitNoReply);
    int code = 0;
    // No code can open a file whose layout is not a firmware file's (a .par
    // picked by mistake, a cut-short download): say so instead of asking.
    const bool damaged = FirmwareFile::IsProtected(bytes) && [&] {
        // The probe with code 0 is there to tell two failures apart: a wrong code sets wrongCode,
        // while a bad layout gives the data error without it. Only the second makes the file
        // damaged.
        const FirmwareFile::Loaded probe = FirmwareFile::FromBytes(bytes, 0);
        return !probe.ok() && !probe.wrongCode && probe.error == msg::MsgFileDataError;
    }();
    // A damaged file skips the question and goes on with code 0, so the load below reports its
    // data error. An unprotected file takes the same way.
    if (FirmwareFile::IsProtected(bytes) && !damaged) {
        // A descriptor wins over a number: if both --code-fd and --code NNNN are given, the number
        // is not looked at.
        if (o.codeFd >= 0) {
            code = ReadCodeFrom(o.codeFd);
            if (code < 0)
                return ErrorExit(command.constData(),
                                 QStringLiteral("no code of up to four digits could be read from descriptor %1")
                                     .arg(o.codeFd),
                                 ExitFailure);
        } else {
            code = o.code >= 0 ? o.code : AskCode();
        }
        if (code < 0)
            return ErrorExit(command.constData(),
                             QStringLiteral("%1 is protected by a code: give --code NNNN (no terminal to ask on)")
                                 .arg(o.file),
                             ExitFailure);
    }
    *out = FirmwareFile::FromBytes(bytes, code);
    // JSON replaces the text for info alone; an update prints these lines as text even under
    // --json. A failed load is printed as well, and the exit code tells the difference.
    if (JsonWanted() && std::strcmp(name, "info") == 0) {
        PrintFwInfoJson(*out);
        return out->ok() ? ExitOk : ExitNoReply;
    }
    std::printf("Model    %s\nVersion  %s\n", qPrintable(out->modelText), qPrintable(out->versionText));
    if (out->ok())
        std::printf("Checksum %s\n", qPrintable(out->checksumText));
    else
        std::printf("%s\n", qPrintable(out->error));
    std::fflush(stdout);
    return out->ok() ? ExitOk : ExitNoReply;
}

int Update(const FwOptions& o)
{
    FirmwareFile::Loaded file;
    if (const int rc = Load("update", o, &file); rc != ExitOk)
        return rc;

    const PortMap map = PortMap::Discover();
    CommSettings settings;
    if (!o.line.resolve("fw update", map, &settings))
        return ExitFailure;
    // The port, the link and the update are declared in this order because each holds on to the
    // one before; destruction then runs backwards, update first.
    const std::unique_ptr<SerialPort> serial = o.line.makePort(map);
    LinkTiming timing;
    timing.FirmwareChannelActive = true;
    SecondLink link(*serial, settings, timing);
    FirmwareUpdate update(link);

    const bool terminal = ::isatty(STDERR_FILENO);
    int shown = -1;
    QObject::connect(&update, &FirmwareUpdate::statusChanged, [](const QString& text, FirmwareUpdate::Colour) {
        if (text.isEmpty())
            return;
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    });
    QObject::connect(&update, &FirmwareUpdate::progressChanged, [&](int percent) {
        // The bar is drawn for a terminal alone, and a repeated percentage is dropped so the same
        // line is not redrawn.
        if (!terminal || percent == shown)
            return;
        shown = percent;
        // The bar is 40 characters wide and the division rounds down: 50 percent gives 20 marks,
        // 99 percent gives 39. The carriage return redraws it in place, so the line is ended at
        // 100.
        const int bar = percent * 40 / 100;
        std::fprintf(stderr, "\r[%-40s] %3d%%", QByteArray(bar, '#').constData(), percent);
        if (percent == 100)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    });
    QObject::connect(&update, &FirmwareUpdate::userMessage, [](int kind) {
        const UpdateMessage m = UpdateMessage::For(kind);
        std::printf("%s\n%s\n", qPrintable(m.line1), qPrintable(m.line2));
        std::fflush(stdout);
    });
    QEventLoop loop;
    bool success = false;
    QObject::connect(&update, &FirmwareUpdate::finished, &loop, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    bool lost = false;
    // A lost port is only noted here; the loop is left through finished or an interrupt.
    QObject::connect(&update, &FirmwareUpdate::portLost, &loop, [&] { lost = true; });

    if (!update.start(file.image, o.address)) {
        // The port's own error text is added after the status when there is one.
        std::fprintf(stderr, "kxctl fw update: %s%s%s\n", qPrintable(update.status()),
                     serial->errorString().isEmpty() ? "" : " ", qPrintable(serial->errorString()));
        return ExitFailure;
    }
    bool interrupted = false;
    {
        InterruptGuard guard;
        QTimer watch;
        // The interrupt is a flag polled every 100 ms, so the loop is left from ordinary code and
        // the closing steps below still run.
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (InterruptGuard::Interrupted()) {
                interrupted = true;
                loop.quit();
            }
        });
        watch.start(100);
        // The update may already have finished inside start(). A quit() sent before exec() has no
        // effect, so entering the loop then would wait for a signal that has already gone by.
        if (update.running())
            loop.exec();
    }
    // The reply in flight is in before the port closes (at most its time-out).
    link.closeAndWait();
    // running() is asked again after the close: an update that came to its end meanwhile is
    // reported by its real result, not as interrupted.
    if (interrupted && update.running()) {
        if (terminal && shown >= 0)
            std::fputc('\n', stderr);
        std::fprintf(stderr, "kxctl fw update: interrupted; the controller waits in its boot loader, "
                             "run the update again\n");
        return ExitNoReply;
    }
    if (!success) {
        // An unfinished bar leaves the cursor in mid-line. At 100 the newline was already written,
        // and at -1 no bar was drawn.
        if (terminal && shown >= 0 && shown < 100)
            std::fputc('\n', stderr);
        QString status = update.status();
        // A time-out says on which line nothing answered.
        if (!lost && status.startsWith(msg::MsgRxTimeoutError))
            status.insert(msg::MsgRxTimeoutError.size(),
                          QStringLiteral(" on ") + o.line.lineName(map, settings.PortNumber));
        std::fprintf(stderr, "kxctl fw update: %s\n", qPrintable(status));
    }
    // Tested before success, so a port that went away decides the exit code whatever finished
    // reported.
    if (lost)
        return ExitAllLost;
    return success ? ExitOk : ExitNoReply;
}

}  // namespace

int RunFw(const QStringList& args)
{
    FwOptions o;
    QStringList pos;
    static const QRegularExpression codeRe(QStringLiteral("^\\d{1,4}$"));
    for (int i = 0; i < args.size(); ++i) {
        // The end-of-options mark is tested first, so a file name that starts with dashes can
        // follow it. Then the line options get their turn, and what they do not take is matched
        // below.
        if (TakeEndOfOptions(args, i, pos))
            break;
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        QString error;
        const LineArgs::Take taken = o.line.take(args, i, error);
        if (taken == LineArgs::Take::Bad)
            return UsageError("fw", error);
        if (taken == LineArgs::Take::Taken)
            continue;
        if (a == QLatin1String("--code")) {
            // The lone dash has to be caught before the digit check, which would refuse it.
            if (hasValue && args[i + 1] == QLatin1String("-")) {
                o.codeFd = STDIN_FILENO;
                ++i;
                continue;
            }
            if (!hasValue || !codeRe.match(args[i + 1]).hasMatch())
                return UsageError("fw", QStringLiteral("--code needs the file's code of up to four digits, "
                                                       "or - to read it from standard input"));
            o.code = args[++i].toInt();
        } else if (a == QLatin1String("--code-fd")) {
            // The range check passes numbers up to 1048576; fcntl then refuses a descriptor that
            // is not open, before any file is read.
            if (!hasValue || !ParseInt(args[++i], 0, 1 << 20, o.codeFd) || ::fcntl(o.codeFd, F_GETFD) < 0)
                return UsageError("fw", QStringLiteral("--code-fd needs an open file descriptor number"));
        } else if (a == QLatin1String("--address")) {
            if (!hasValue || !ParseInt(args[++i], 1, 247, o.address))
                return UsageError("fw", QStringLiteral("--address needs a station address from 1 to 247"));
        } else if (a.startsWith(QLatin1String("--"))) {
            // Only a double dash marks an unknown option here; a word with a single dash is kept
            // as an operand.
            return UsageError("fw", QStringLiteral("unknown option %1").arg(a));
        } else {
            pos << a;
        }
    }
    if (pos.size() != 2 || (pos[0] != QLatin1String("info") && pos[0] != QLatin1String("update")))
        return UsageError("fw", QStringLiteral("give info FILE or update FILE"));
    o.sub = pos[0];
    o.file = pos[1];
    if (o.sub == QLatin1String("info")) {
        FirmwareFile::Loaded file;
        return Load("info", o, &file);
    }
    return Update(o);
}

}  // namespace kx::cli
