// kxctl: the program's engines from a shell.
#include "Commands.h"
#include "Completion.h"
#include "JsonOutput.h"
#include "LineOptions.h"
#include "Operands.h"
#include "packaging/ProgramVersion.h"
#include "serial/Clock.h"
#include "serial/EpollDispatcher.h"
#include "ServeOptions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <csignal>
#include <memory>
#include <cstdio>
#include <cstring>

namespace {
// The command is the first word that is not --json or --.
bool IsServe(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0 || std::strcmp(argv[i], "--") == 0)
            continue;
        return std::strcmp(argv[i], "serve") == 0;
    }
    return false;
}

void PrintHelp(FILE* out)
{
    std::fprintf(out, "usage: kxctl [--json] COMMAND [ARGS...]\n       kxctl --version\n\ncommands:\n");
    for (const kx::cli::Command& c : kx::cli::Commands())
        std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
    std::fprintf(out, "\n%s", kx::cli::LineOptionsHelp);
    std::fprintf(out, "COM numbers map to devices through $KX_PORTS_DIR (see `kxctl ports`).\n");
    std::fprintf(out, "kxctl --completion-data prints what the bash and zsh completions offer.\n");
    std::fprintf(out, "\n--json: ports, params, monitor (one object per cycle, one per line), scan, par show,\n"
                      "par diff, menu show, ramp show, fw info and rec export (to stdout) print JSON\n"
                      "instead of text, with the same exit status; events and errors go to stderr as\n"
                      "JSON objects too ({\"error\": ..., \"exit\": N}).\n"
                      "\n-- ends the options: what follows is a file or a frame even when it begins\n"
                      "with -. --out - writes the file to standard output (not for record, whose\n"
                      "samples go there). Progress is shown on stderr only when it is a terminal.\n");
    std::fprintf(out, "\nexit status:\n"
                      "  0  the command did what it was asked\n"
                      "  1  the job failed: no reply, a refused file or write, not completed, or\n"
                      "     (par diff) the two sources differ\n"
                      "  2  a bad argument, an input file that cannot be opened, or a port that\n"
                      "     cannot be opened\n"
                      "  3  the port's device went away during the command; monitor and record:\n"
                      "     every controller stopped answering\n");
    std::fprintf(out, "\nenvironment:\n"
                      "  KX_PORTS_DIR     the ports directory, whose links COM1 ... COM12 pin COM\n"
                      "                   numbers to devices (default ~/.config/kxcomm/ports)\n"
                      "  KX_REPLY_TIMEOUT_MS\n"
                      "                   the default of --reply-timeout (10..60000 ms; unset: each\n"
                      "                   job's own time-outs)\n"
                      "  KX_FACTORY_CODE  the code the parameter page's password field (PassEdit)\n"
                      "                   takes for factory mode, as in the monitor window\n");
}
}  // namespace

int main(int argc, char** argv)
{
    // A file size limit must not kill us mid-write without a word: ignored,
    // the write fails with EFBIG and the command says it could not save.
    std::signal(SIGXFSZ, SIG_IGN);
    // Drawing pictures (rec plot, ramp plot) needs fonts, so a GUI application without a
    // display; everything else runs on the core application alone.
    const bool draws = argc > 2 && (std::strcmp(argv[1], "rec") == 0 || std::strcmp(argv[1], "ramp") == 0)
                       && std::strcmp(argv[2], "plot") == 0;
    if (draws && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing off screen needs no session runtime folder, so a shell
    // without one (root, cron, ssh) gets no word about it; every other
    // message goes through as before.
    static QtMessageHandler previousHandler = nullptr;
    if (draws && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                                    const QString& text) {
            if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
                return;
            previousHandler(type, context, text);
        });
    // The gateway wakes about a hundred times a second per line, over every
    // line's port, timers and clients: its loop watches them in an epoll set.
    if (IsServe(argc, argv)) {
        auto* loop = new kx::EpollDispatcher;
        if (loop->isValid())
            QCoreApplication::setEventDispatcher(loop);
        else
            delete loop;
    }
    std::unique_ptr<QCoreApplication> application =
        draws ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    kx::SystemClock::SharpenTimers();
    QStringList args = app.arguments().mid(1);
    kx::cli::SetJsonWanted(kx::cli::TakeJsonOption(args));
    if (args.isEmpty()) {
        PrintHelp(stderr);
        return kx::cli::ExitFailure;
    }
    // "kxctl -- COMMAND": the command's name is never taken for an option.
    const bool named = args.first() == kx::cli::EndOfOptionsMark;
    if (named && args.size() > 1)
        args.removeFirst();
    const QString name = args.takeFirst();
    const bool help = name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help");
    if (!named && (help || name == QLatin1String("--version"))) {
        // Anything after them is a mistake worth saying, not a thing to ignore.
        if (!args.isEmpty()) {
            std::fprintf(stderr, "kxctl: %s takes no arguments (got '%s')\n\n", qPrintable(name),
                         qPrintable(args.first()));
            PrintHelp(stderr);
            return kx::cli::ExitFailure;
        }
        if (help)
            PrintHelp(stdout);
        else
            std::printf("%s\n", kx::VersionLine("kxctl").c_str());
        return kx::cli::ExitOk;
    }
    if (!named && name == QLatin1String("--completion-data")) {
        kx::cli::PrintCompletionData(stdout);
        return kx::cli::ExitOk;
    }
    for (const kx::cli::Command& c : kx::cli::Commands()) {
        if (name != QLatin1String(c.name))
            continue;
        const QStringList options = args.mid(0, kx::cli::OptionsEnd(args));
        if (options.contains(QStringLiteral("--help")) || options.contains(QStringLiteral("-h"))) {
            std::printf("usage: kxctl %s %s\n  %s\n", c.name, c.usage, c.summary);
            if (std::strstr(c.usage, "--settings"))
                std::printf("\n%s", kx::cli::LineOptionsHelp);
            if (std::strcmp(c.name, "serve") == 0)
                for (const kx::cli::ServeExtension& e : kx::cli::ServeExtensions())
                    std::printf("\n%s", qPrintable(e.help));
            return kx::cli::ExitOk;
        }
        if (kx::cli::JsonWanted() && !kx::cli::JsonOffered(name, args))
            return kx::cli::UsageError(c.name, QStringLiteral("--json: this prints no results as JSON (see kxctl --help)"));
        return c.run(args);
    }
    if (kx::cli::JsonWanted()) {
        kx::cli::PrintJsonTo(stderr, {{QStringLiteral("error"), QStringLiteral("kxctl: unknown command '%1'").arg(name)},
                                      {QStringLiteral("exit"), int(kx::cli::ExitFailure)}});
        return kx::cli::ExitFailure;
    }
    std::fprintf(stderr, "kxctl: unknown command '%s'\n\n", qPrintable(name));
    PrintHelp(stderr);
    return kx::cli::ExitFailure;
}
