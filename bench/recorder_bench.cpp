// The recorder: cycle time over ten simulated controllers with wire timing
// (next to what the bytes need on the wire), and replay and seeking in a
// record file of one million records (time to the first drawn column after a
// seek, and memory, which must not grow with the file).
#include "line/SecondLink.h"
#include "recorder/RecorderEngine.h"
#include "recorder/ImageReplay.h"
#include "sim/SimBus.h"
#include "sim/SimLineSettings.h"
#include "sim/SimSerialPort.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <random>

using namespace kx;

namespace {
constexpr int TurnaroundMs = 3;

// Resident memory in kB from the VmRSS line: the six characters of the label are cut off, and the
// first word after the blanks is the number. Gives -1 where the file or the line is missing.
long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// charBits must fit lineText, since it is not derived from it. It is 10 for 7E1 (1 start, 7 data,
// 1 parity, 1 stop) and for 8N1 (1 start, 8 data, 1 stop).
void Cycle(const QString& lineText, int charBits)
{
    SimLineSettings ls;
    SimLineSettings::Parse(lineText, &ls);
    SimBus bus;
    bus.setWireTime(true);
    bus.setTurnaroundMs(TurnaroundMs);
    for (int a = 1; a <= 10; ++a) {
        SimControllerConfig c;
        c.address = a;
        c.family = SimFamily::KXB;
        c.line = ls;
        bus.addController(c);
    }
    SimSerialPort port(bus);
    CommSettings settings = ls.programSettings(3);
    LinkTiming timing;
    SecondLink link(port, settings, timing);
    SampleStore store;
    RecorderEngine engine(link, SystemClock::instance(), store);
    constexpr int Samples = 20;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 firstEnd = 0, lastEnd = 0;
    // The first count only marks the start, which keeps start-up out of the figure. Counts 2 to 21
    // then close 20 full cycles: with the first at 300 ms and the last at 10,300 ms, a cycle is
    // 500 ms.
    QObject::connect(&engine, &RecorderEngine::counterChanged, [&](int n) {
        if (n == 1)
            firstEnd = clock.elapsed();
        lastEnd = clock.elapsed();
        if (n == Samples + 1)
            loop.quit();
        else
            engine.timerTick();  // the next cycle at once: measures the cycle, not the period
    });
    clock.start();
    engine.start({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0);
    // Ends the wait after 60 s if the counter never gets to 21.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    engine.stop();
    const double cycle = double(lastEnd - firstEnd) / Samples;
    // Request and reply on the wire for each station, the turnaround, and in
    // RTU the 20 ms gap before each request after the first.
    const int reqChars = settings.RtuMode ? 8 : 17, repChars = settings.RtuMode ? 9 : 19;
    // ASCII at 9600: 10 stations x 36 characters x 10 bits take 375 ms, and with 30 ms of
    // turnaround the bound is 405 ms. RTU at 38400: 170 characters take 44.3 ms, and 30 ms and 189
    // ms of gaps bring it to 263.3 ms.
    const double wire = 10 * (reqChars + repChars) * charBits * 1000.0 / settings.BaudRate;
    const double bound = wire + 10 * TurnaroundMs + (settings.RtuMode ? 9 * 21 : 0);
    std::printf("cycle of 10 controllers at %-15s %7.1f ms   bound %7.1f ms   ratio %.2f   0.5 s period %s\n",
                qPrintable(lineText), cycle, bound, cycle / bound, cycle <= 500 ? "holds" : "does not hold");
}

void Replay()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("million.rec"));
    constexpr int Records = 1000000;
    {
        RecordHeader h;
        h.addresses = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block = RecordFile::HeaderBytes(h);
        for (int n = 0; n < Records; ++n) {
            SampleRecordData r;
            // Each channel is a sawtooth that rises by one every 7 records, set apart by 100 per
            // channel and shifted by 13. Record 0 has 313 in channel 1; the largest value, 1189,
            // fits the 16 bits.
            for (int i = 0; i < 10; ++i)
                r.values[i] = int16_t(200 + 100 * i + (n / 7 + i * 13) % 90);
            r.second = uint8_t(n % 60);
            block += RecordFile::RecordBytes(r);
            // Written out in pieces of about 1 MiB, so the whole file is never held in memory.
            if (block.size() > (1 << 20)) {
                f.write(block);
                block.clear();
            }
        }
        // The rest that did not fill a piece. The file closes at the end of this scope, before the
        // replay opens it.
        f.write(block);
    }
    // Taken after the write buffer is gone and before the replay exists, as the base for the
    // memory line at the end.
    const long rssBefore = RssKb();
    ImageReplay plot;
    RecordReplay& replay = plot.replay;
    QElapsedTimer t;
    t.start();
    replay.open(path);
    const double openMs = t.nsecsElapsed() / 1e6;
    // The fixed seed gives the same seek targets on every run, so runs can be compared.
    std::mt19937 rng(7);
    double worst = 0, sum = 0;
    constexpr int Seeks = 20;
    for (int i = 0; i < Seeks; ++i) {
        const qint64 target = std::uniform_int_distribution<qint64>(0, Records)(rng);
        t.restart();
        replay.seek(target);
        replay.playOne();  // the first column after the seek
        const double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        sum += ms;
    }
    t.restart();
    replay.seek(0);
    int played = 0;
    // Stops early when playOne reports no further record, so the average divides by the number
    // really played. The seek back to the start is inside the timed span.
    while (played < 20000 && replay.playOne())
        ++played;
    const double perRecord = t.nsecsElapsed() / 1e3 / played;
    std::printf("record file of %d records (%lld MB): open %.1f ms\n", Records,
                (12 + 25LL * Records) >> 20, openMs);
    std::printf("seek anywhere and draw the chart up to it: mean %.1f ms, worst %.1f ms (aim 50 ms)\n",
                sum / Seeks, worst);
    std::printf("replay: %.1f us per record drawn (the replay timer gives 20000 us)\n", perRecord);
    std::printf("memory: %ld kB before opening, %ld kB after %d seeks and %d records played\n", rssBefore, RssKb(),
                Seeks, played);
}
}  // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which chooses its platform when it is built. The
    // chart can then be drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Cycle(QStringLiteral("9600-7E1-ASCII"), 10);
    Cycle(QStringLiteral("38400-8N1-RTU"), 10);
    Replay();
    return 0;
}
