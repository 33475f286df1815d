// kxcomm: the program's windows. `kxcomm --screenshot DIR` saves pictures of
// the main windows instead of running.
#include "app/ui/KxApplication.h"
#include "packaging/ProgramVersion.h"

#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char* const Help =
    "usage: kxcomm [--screenshot DIR] [Qt options]\n"
    "       kxcomm --version | --help\n"
    "\n"
    "Sets up, watches and services KX-series digital temperature controllers\n"
    "(KXA, KXB, KXC, KX3) over a serial line: Modbus ASCII and RTU on an RS-485\n"
    "bus, plus the controllers' identification function and boot loader. The\n"
    "main window opens the monitor and parameter editor, the single-command\n"
    "tester, the PC port settings and the other tools.\n"
    "\n"
    "options:\n"
    "  --screenshot DIR  save pictures of the main windows into DIR and end\n"
    "  --version         print the version and end\n"
    "  --help            print this help and end\n"
    "  --                end of the options (kxcomm takes no other arguments)\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n"
    "\n"
    "files:\n"
    "  SETKX.$$$         the communication settings word, in the working directory;\n"
    "                    while it does not exist the PC port dialog opens at start\n"
    "\n"
    "\n"
    "exit status:\n"
    "  0  the main window was closed (or --help, --version)\n"
    "  2  a bad argument\n"
    "\n"
    "environment:\n"
    "  KX_PORTS_DIR      the ports directory, whose links COM1 ... COM12 pin COM\n"
    "                    numbers to devices (default ~/.config/kxcomm/ports)\n"
    "  KX_REPLY_TIMEOUT_MS\n"
    "                    the reply time-out the PC port settings start with\n"
    "                    (10..60000 ms; unset: each window's own time-outs)\n"
    "  KX_FACTORY_CODE   the code the monitor's password field takes for factory\n"
    "                    calibration mode\n";

// Qt's own options, which the application takes out of the command line:
// those that take a value (also written -name=value) and the flags.
const char* const QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                      "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "session", "style",
                                      "stylesheet", "display", "name", "visual", "qmljsdebugger"};
const char* const QtFlags[] = {"reverse", "testability", "widgetcount", "nograb", "dograb", "sync"};

// 0: not Qt's; 1: a flag or -name=value; 2: takes the next argument too.
int QtOptionWidth(const char* arg)
{
    if (arg[0] != '-')
        return 0;
    const char* name = arg + (arg[1] == '-' ? 2 : 1);  // Qt takes -platform and --platform alike
    for (const char* o : QtFlags)
        if (std::strcmp(name, o) == 0)
            return 1;
    for (const char* o : QtValueOptions) {
        const size_t n = std::strlen(o);
        if (std::strncmp(name, o, n) == 0 && (name[n] == '\0' || name[n] == '='))
            return name[n] == '=' ? 1 : 2;
    }
    return 0;
}

int Refuse(const char* why, const char* arg)
{
    std::fprintf(stderr, "kxcomm: %s '%s'\n\n", why, arg);
    std::fputs(Help, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write (EFBIG), which is reported
    // The command line is checked before the application exists, so that
    // --help, --version and a mistyped option need no display.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool version = std::strcmp(a, "--version") == 0;
        if (version || std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            if (argc != 2)
                return Refuse(version ? "--version takes no other arguments, got" : "--help takes no other arguments, got",
                              argv[i == 1 ? 2 : 1]);
            if (version)
                std::printf("%s\n", kx::VersionLine("kxcomm").c_str());
            else
                std::fputs(Help, stdout);
            return 0;
        }
        if (std::strcmp(a, "--") == 0) {
            if (i + 1 < argc)
                return Refuse("unexpected argument", argv[i + 1]);
            argc = i;  // Qt never sees it
            argv[i] = nullptr;
            break;
        }
        if (std::strcmp(a, "--screenshot") == 0) {
            if (i + 1 >= argc)
                return Refuse("a folder is needed after", a);
            ++i;
            continue;
        }
        const int width = QtOptionWidth(a);
        if (width == 2 && i + 1 >= argc)
            return Refuse("a value is needed after", a);
        if (width == 0)
            return Refuse(a[0] == '-' ? "unknown option" : "unexpected argument", a);
        i += width - 1;
    }
    kx::KxApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int i = int(args.indexOf(QStringLiteral("--screenshot")));
    if (i >= 0) {
        return app.screenshots(args[i + 1]);
    }
    return app.run();
}
