// detection_bench: the search's time per probe through a kxsim process on a
// pseudo-terminal with wire timing on, next to its bound, which is what the
// search really waits: for a silent probe its two-tick time-out, which starts
// as the probe is handed to the port and so covers the probe's wire time; for
// an answered ASCII probe the probe's wire time, the controller's turnaround
// and the answer's wire time, as the answer's line end closes it at once; an
// RTU answer has no end mark, so two ticks of silence after it follow.
// Silent probes are stations nobody holds; answered ones are stations of
// controllers at the probe's settings.
// The projected time of a full search (every setting open, 22230 probes)
// follows from the measured silent probe, next to the dialog's estimate.
#include "comset/DetectionScan.h"
#include "serial/QtSerialPort.h"
#include "sim/SimLineSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

using namespace kx;

namespace {

constexpr int BenchCom = 10;
constexpr int TurnaroundMs = 3;
constexpr int Controllers = 8;

struct Figure {
    double msPerProbe = 0;
    double boundMs = 0;
};

// Runs `rounds` searches of stations first..last at one fixed line and
// returns the time per probe. The port is opened before each round, outside
// the time taken: a real search opens it once for up to 22230 probes.
double Measure(SerialPort& port, const SimLineSettings& line, int first, int last, int rounds, int* found)
{
    DetectionPresets p;
    const QString text = line.text();
    DetectionPresets::Parse(text, false, &p, nullptr);
    LinkTiming timing;
    DetectionScan scan(port, timing);
    QEventLoop loop;
    QObject::connect(&scan, &DetectionScan::finished, &loop, &QEventLoop::quit);
    int probes = 0;
    *found = 0;
    qint64 ns = 0;
    for (int r = 0; r < rounds; ++r) {
        port.setPortNumber(BenchCom);
        port.setLineSettings(p.lineSettings());
        if (!port.open()) {
            std::fprintf(stderr, "detection_bench: %s\n", qPrintable(port.errorString()));
            return 0;
        }
        QElapsedTimer t;
        t.start();
        if (!scan.start(p, BenchCom, first, last)) {
            std::fprintf(stderr, "detection_bench: %s\n", qPrintable(scan.errorString()));
            return 0;
        }
        loop.exec();
        ns += t.nsecsElapsed();
        probes += scan.triesDone();
        *found += scan.foundCount();
    }
    return double(ns) / 1e6 / probes;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("detection: time per probe through kxsim on a pseudo-terminal (wire timing on)\n");
    std::printf("%-16s %-9s %10s %10s %6s\n", "line", "probe", "ms/probe", "bound ms", "ratio");
    double silentAscii = 0;
    for (const char* lineText : {"9600-7E1-ASCII", "38400-8N1-RTU"}) {
        SimLineSettings line;
        SimLineSettings::Parse(QString::fromLatin1(lineText), &line);
        QTemporaryDir dir;
        QProcess sim;
        QStringList args{QStringLiteral("--ports-dir"), dir.path(), QStringLiteral("--com"),
                         QString::number(BenchCom), QStringLiteral("--turnaround"), QString::number(TurnaroundMs)};
        for (int a = 1; a <= Controllers; ++a)
            args << QStringLiteral("--controller") << QStringLiteral("%1:KXB:%2").arg(a).arg(line.text());
        sim.start(QStringLiteral(KXSIM_PATH), args);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
            std::printf("%-16s kxsim did not start\n", lineText);
            continue;
        }
        QtSerialPort port([&dir](int com) {
            return com == BenchCom ? QDir(dir.path()).filePath(QStringLiteral("COM%1").arg(com)) : QString();
        });
        const double twoTicks = 2.0 * TickMs;
        const double probeWire = line.wireMs(line.rtu ? 8 : 17);
        const double answerWire = line.wireMs(line.rtu ? 7 : 15);
        int found = 0;
        const double silent = Measure(port, line, 100, 131, 2, &found);
        const double answered = Measure(port, line, 1, Controllers, 4, &found);
        const double answeredBound = probeWire + TurnaroundMs + answerWire + (line.rtu ? twoTicks : 0.0);
        const Figure rows[] = {{silent, twoTicks}, {answered, answeredBound}};
        for (int i = 0; i < 2; ++i)
            std::printf("%-16s %-9s %10.1f %10.1f %6.2f\n", lineText, i ? "answered" : "silent", rows[i].msPerProbe,
                        rows[i].boundMs, rows[i].boundMs > 0 ? rows[i].msPerProbe / rows[i].boundMs : 0.0);
        if (found != 4 * Controllers)
            std::printf("  (found %d of %d answers)\n", found, 4 * Controllers);
        if (!line.rtu)
            silentAscii = silent;
        std::fflush(stdout);
        sim.terminate();
        sim.waitForFinished(5000);
    }
    const double fullMin = 22230 * silentAscii / 60000.0;
    std::printf("full search (22230 probes, nearly all silent): projected %.1f min from the silent probe above, "
                "the dialog estimates %.1f min (183 ms a probe)\n",
                fullMin, 22230 * 0.183 / 60.0);
    return 0;
}
