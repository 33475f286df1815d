// kxsim: a bus of simulated KX controllers on a virtual COM port.
#include "sim/FirmwareMaker.h"
#include "sim/PortLink.h"
#include "sim/PtyLine.h"
#include "sim/SerialDeviceLine.h"
#include "sim/TcpListenLine.h"
#include "serial/NetworkAddress.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"
#include "serial/PortMap.h"
#include "codec/FrameTrace.h"
#include "packaging/ProgramVersion.h"

#include <QCoreApplication>
#include <QTime>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Both ends hold -1 until main makes the pipe. The handlers that use them are installed only after
// that, so OnSignal finds a real descriptor.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls and stdio are not allowed but write() is. It sends one
// byte, and the event loop does the quitting when the notifier in main sees it.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Flushes after each line, so that a program reading the output through a pipe gets it at once and
// not when the buffer fills.
void Print(FILE* f, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (!args.isEmpty() && args.first() == QLatin1String("--make-firmware"))
        return kx::FirmwareMaker::Run(args.mid(1));  // where --version is the firmware's
    // Matches only when --version is the sole argument; next to others it goes to
    // SimOptions::Parse.
    if (args == QStringList{QStringLiteral("--version")}) {
        Print(stdout, QString::fromStdString(kx::VersionLine("kxsim")));
        return 0;
    }
    kx::SimOptions opt;
    QString error;
    // Bad arguments end with code 2, a failure to set up the line, link or pipe with 1.
    if (!kx::SimOptions::Parse(args, &opt, &error)) {
        Print(stderr, QStringLiteral("kxsim: ") + error);
        Print(stderr, kx::SimOptions::Usage());
        return 2;
    }
    if (opt.help) {
        Print(stdout, kx::SimOptions::Usage());
        return 0;
    }

    // Declared before the line that is built on it, so it is destroyed after the line.
    kx::SimBus bus;
    bus.setWireTime(opt.wireTime);
    bus.setTurnaroundMs(opt.turnaroundMs);
    bus.faults().reseed(opt.seed);
    if (!opt.faults.isEmpty())
        bus.faults().parse(opt.faults);
    for (const kx::SimControllerConfig& c : opt.controllers)
        bus.addController(c);

    // A listen address wins over a serial device, and with neither a pseudo-terminal is opened.
    // The first two take their line settings from the first controller, so the controller list
    // must not be empty.
    std::unique_ptr<kx::SimLineServer> line;
    if (!opt.listen.isEmpty()) {
        const QString text = opt.listen.trimmed();
        const int colon = text.lastIndexOf(QLatin1Char(':'));
        QString host = text.mid(6, colon - 6);  // after "tcp://"
        if (host.startsWith(QLatin1Char('[')))
            host = host.mid(1, host.size() - 2);
        line = std::make_unique<kx::TcpListenLine>(bus, host, quint16(text.mid(colon + 1).toUInt()),
                                                   opt.controllers.first().line);
    } else if (opt.serialDevice.isEmpty())
        line = std::make_unique<kx::PtyLine>(bus);
    else
        line = std::make_unique<kx::SerialDeviceLine>(bus, opt.serialDevice, opt.controllers.first().line);
    if (!line->start(&error)) {
        Print(stderr, QStringLiteral("kxsim: ") + error);
        return 1;
    }
    if (bus.faults().babblePeriodMs() >= 0)
        line->startBabble(bus.faults().babblePeriodMs());

    if (opt.verbose) {
        bus.onTraffic = [](char dir, const QByteArray& frame, int) {
            Print(stderr, kx::FrameTraceLine(QTime::currentTime(),
                                             dir == '>' ? kx::FrameDirection::ToControllers
                                                        : kx::FrameDirection::FromControllers,
                                             frame));
        };
    }

    kx::PortLink link;
    int com = opt.com;
    if (opt.serialDevice.isEmpty() && opt.listen.isEmpty()) {
        const QString dir = opt.portsDir.isEmpty() ? kx::PortMap::DefaultPortsDir() : opt.portsDir;
        if (!link.create(dir, com, line->devicePath(), &error)) {
            Print(stderr, QStringLiteral("kxsim: ") + error);
            return 1;
        }
    } else {
        // 0 means that there is no COM number to announce below.
        com = 0;
    }

    if (::pipe(g_signalPipe) != 0) {
        Print(stderr, QStringLiteral("kxsim: cannot create the signal pipe"));
        return 1;
    }
    // The byte is not read back: the first activation already quits.
    QSocketNotifier sigNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&sigNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // Printed once the link and the handlers are in place, so a script waiting for this line can
    // open the port or send SIGTERM.
    if (com)
        Print(stdout, QStringLiteral("kxsim: serving COM%1 at %2").arg(com).arg(line->devicePath()));
    else
        Print(stdout, QStringLiteral("kxsim: serving %1").arg(line->devicePath()));
    for (int i = 0; i < bus.controllerCount(); ++i) {
        kx::SimController& c = bus.controller(i);
        // The version's high byte is printed in decimal and its low byte as two hex digits: 0x0205
        // gives "V2.05".
        Print(stdout, QStringLiteral("kxsim: controller %1 %2 V%3.%4 %5%6")
                          .arg(c.address())
                          .arg(kx::SimFamilyName(c.family()))
                          .arg(c.firmwareVersion() >> 8)
                          .arg(c.firmwareVersion() & 0xFF, 2, 16, QChar(u'0'))
                          .arg(c.config().line.text())
                          .arg(c.inBootLoader() ? QStringLiteral(" (boot loader)") : QString()));
    }

    const int rc = app.exec();
    // The link goes first, so that it does not point at a line already stopped. This also runs
    // when no link was created.
    link.remove();
    line->stop();
    return rc;
}
