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
    "usage: kxcomm [--screenshot DIR]\n"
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
    "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n"
    "\n"
    "files:\n"
    "  SETKX.$$$         the communication settings word, in the working directory;\n"
    "                    while it does not exist the PC port dialog opens at start\n"
    "\n"
    "environment:\n"
    "  KX_PORTS_DIR      the ports directory, whose links COM1 ... COM12 pin COM\n"
    "                    numbers to devices (default ~/.config/kxcomm/ports)\n";

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write (EFBIG), which is reported
    // Answered before the application exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", kx::VersionLine("kxcomm").c_str());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Help, stdout);
            return 0;
        }
    }
    kx::KxApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int i = int(args.indexOf(QStringLiteral("--screenshot")));
    if (i >= 0) {
        if (i + 1 >= args.size()) {
            qCritical("usage: kxcomm --screenshot DIR");
            return 2;
        }
        return app.screenshots(args[i + 1]);
    }
    return app.run();
}
