// kxsim_bench: the simulator's own figures over a real pseudo-terminal.
//  1. Wire time: a 17-character ASCII request and its 19-character reply at
//     9600 7E1 need (17 + 19) x 10 / 9600 s = 37.5 ms on the wire, plus the
//     turnaround; the measured exchange time is printed next to that bound.
//  2. Throughput with wire time off: requests answered per second.
#include "codec/FrameCodec.h"
#include "sim/PtyLine.h"
#include "sim/SimBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Times a blocking client against the simulator's bus through a pseudo-terminal. Each run builds a
// bus with one controller, puts a line in front of it and starts a client thread that opens the
// device and repeats one request, while the main thread runs the Qt event loop. The client fills
// the shared figures and then ends the loop; they are read only after the join, so they need no
// lock. The first run compares latency with the wire bound, the second counts requests per second.
int OpenMaster(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    // Must follow cfmakeraw, which selects 8 data bits and no parity. Clearing PARODD makes the
    // parity even, giving 7E1.
    t.c_cflag = (t.c_cflag & ~(CSIZE | CSTOPB | PARODD)) | CS7 | PARENB | CREAD | CLOCAL;
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// One exchange: write the request, read until LF. Returns false on time-out.
bool Exchange(int fd, const QByteArray& request)
{
    if (::write(fd, request.constData(), size_t(request.size())) != request.size())
        return false;
    char buf[256];
    int got = 0;
    while (true) {
        pollfd p {fd, POLLIN, 0};
        // The 1000 ms limit restarts at each wait for bytes; it does not cap the whole reply.
        if (::poll(&p, 1, 1000) <= 0)
            return false;
        const ssize_t n = ::read(fd, buf + got, sizeof buf - size_t(got));
        if (n <= 0)
            return false;
        got += int(n);
        // LF is looked for only as the last byte received, which works because one request is
        // outstanding at a time.
        if (buf[got - 1] == '\n')
            return true;
        if (got >= int(sizeof buf))
            return false;
    }
}

struct Figures {
    double meanMs = 0, minMs = 0, maxMs = 0;
    double perSecond = 0;
    int failures = 0;
};

// A positive exchanges count ends the run and seconds is ignored; with 0, the elapsed time ends
// it.
Figures Run(bool wireTime, int turnaround, int exchanges, int seconds)
{
    kx::SimBus bus;
    bus.setWireTime(wireTime);
    bus.setTurnaroundMs(turnaround);
    kx::SimControllerConfig c;
    c.address = 1;
    c.family = kx::SimFamily::KXB;
    bus.addController(c);
    kx::PtyLine line(bus);
    QString error;
    if (!line.start(&error)) {
        std::fprintf(stderr, "kxsim_bench: %s\n", qPrintable(error));
        std::exit(1);
    }
    Figures f;
    // Six bytes become 12 hex digits; with the colon, two LRC digits and CR LF that makes 17
    // characters.
    const QByteArray request = kx::BuildAsciiFrame(QByteArray::fromHex("010347000002"));
    std::thread client([&] {
        const int fd = OpenMaster(line.devicePath());
        std::vector<double> times;
        QElapsedTimer total;
        total.start();
        int done = 0;
        while (fd >= 0) {
            QElapsedTimer t;
            t.start();
            if (!Exchange(fd, request))
                ++f.failures;
            // Failed exchanges are timed too: one 1000 ms time-out in 100 exchanges adds about 10
            // ms to the mean.
            times.push_back(t.nsecsElapsed() / 1e6);
            ++done;
            if (exchanges > 0 ? done >= exchanges : total.elapsed() >= seconds * 1000)
                break;
        }
        if (!times.empty()) {
            double sum = 0;
            for (double x : times)
                sum += x;
            f.meanMs = sum / double(times.size());
            f.minMs = *std::min_element(times.begin(), times.end());
            f.maxMs = *std::max_element(times.begin(), times.end());
            f.perSecond = done * 1000.0 / std::max<qint64>(1, total.elapsed());
        }
        if (fd >= 0)
            ::close(fd);
        // Queued so that quit runs inside the main thread's loop, even if the client finishes
        // before exec starts.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    client.join();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int turnaround = 3;
    const Figures wire = Run(true, turnaround, 100, 0);
    const double bound = (17 + 19) * 10 * 1000.0 / 9600;
    std::printf("wire time, 17 + 19 characters at 9600 7E1: mean %.2f ms (min %.2f, max %.2f); "
                "bound %.2f ms + %d ms turnaround = %.2f ms; ratio %.3f; failures %d\n",
                wire.meanMs, wire.minMs, wire.maxMs, bound, turnaround, bound + turnaround,
                wire.meanMs / (bound + turnaround), wire.failures);
    const Figures fast = Run(false, 0, 0, 3);
    std::printf("wire time off: %.0f requests/s (goal 5000), mean %.3f ms per exchange; failures %d\n",
                fast.perSecond, fast.meanMs, fast.failures);
    return (wire.failures || fast.failures) ? 1 : 0;
}
