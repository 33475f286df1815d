// kxcomm: the program's windows. `kxcomm --screenshot DIR` saves pictures of
// the main windows instead of running.
#include "app/ui/KxApplication.h"

#include <QStringList>
#include <csignal>

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write (EFBIG), which is reported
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
