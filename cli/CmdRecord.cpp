// kxctl record: the recorder's acquisition without its window. Samples up to
// ten controllers at the recorder's period, prints one line per sample and
// writes the record file when --out is given; each record is on disk before
// the next sample, so Ctrl+C or a kill leaves a file of whole records.
#include "Commands.h"
#include "LineOptions.h"
#include "Operands.h"

#include "line/SecondLink.h"
#include "recorder/RecordWriter.h"
#include "recorder/RecorderEngine.h"
#include "serial/Clock.h"
#include "serial/PortMap.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace kx::cli {

namespace {
// "0.5" or a whole number of seconds 1..99 -> the recorder's SampleTime.
bool ParsePeriod(const QString& text, int& sampleTime)
{
    // Half a second is the one period that is no whole number, and sampleTime carries it as 0. The
    // text "0" does not reach that value, because the range below starts at 1.
    if (text == QLatin1String("0.5") || text == QLatin1String(".5")) {
        sampleTime = 0;
        return true;
    }
    return ParseInt(text, 1, 99, sampleTime);
}
}  // namespace

int RunRecord(const QStringList& args)
{
    LineArgs lineArgs;
    int samples = 0;
    int sampleTime = 1;
    QString out;
    std::array<int, rec::SlotCount> addresses {};
    int count = 0;
    QStringList operands;
    for (int i = 0; i < args.size(); ++i) {
        if (TakeEndOfOptions(args, i, operands))
            break;
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        QString error;
        const LineArgs::Take taken = lineArgs.take(args, i, error);
        if (taken == LineArgs::Take::Bad)
            return UsageError("record", error);
        if (taken == LineArgs::Take::Taken)
            continue;
        if (a == QLatin1String("--samples")) {
            if (!hasValue || !ParseInt(args[++i], 1, 1000000000, samples))
                return UsageError("record", QStringLiteral("--samples needs a positive number"));
        } else if (a == QLatin1String("--period")) {
            if (!hasValue || !ParsePeriod(args[++i], sampleTime))
                return UsageError("record", QStringLiteral("--period is 0.5 or a whole number of seconds from 1 to 99"));
        } else if (a == QLatin1String("--out")) {
            if (!hasValue || args[i + 1].isEmpty())
                return UsageError("record", QStringLiteral("--out needs a file name"));
            out = args[++i];
        } else if (a == QLatin1String("--address")) {
            if (!hasValue)
                return UsageError("record", QStringLiteral("--address needs one to ten station addresses"));
            // One address per slot in order; 0 leaves a slot empty, as the
            // recorder window and its file allow.
            for (const QString& part : args[++i].split(u',')) {
                int address = 0;
                if (!ParseInt(part.trimmed(), 0, 247, address))
                    return UsageError("record", QStringLiteral("'%1' is not a station address from 1 to 247 "
                                                               "(or 0 for an empty slot)")
                                                    .arg(part));
                if (count == rec::SlotCount)
                    return UsageError("record", QStringLiteral("at most ten addresses can be recorded at once"));
                addresses[count++] = address;
            }
        } else {
            return UsageError("record", QStringLiteral("unknown argument %1").arg(a));
        }
    }
    if (!operands.isEmpty())
        return UsageError("record", QStringLiteral("unexpected argument %1").arg(operands.first()));
    // The sample lines go to standard output; the record file cannot go there too.
    if (IsStdout(out))
        return UsageError("record", QStringLiteral("--out - is not offered here: the sample lines go to stdout"));
    if (count == 0)
        return UsageError("record", QStringLiteral("--address is required"));
    if (std::all_of(addresses.begin(), addresses.end(), [](int a) { return a == 0; }))
        return UsageError("record", QStringLiteral("--address needs at least one station address from 1 to 247"));

    const PortMap map = PortMap::Discover();
    CommSettings settings;
    if (!lineArgs.resolve("record", map, &settings))
        return ExitFailure;
    const std::unique_ptr<SerialPort> serial = lineArgs.makePort(map);
    LinkTiming timing;
    SecondLink link(*serial, settings, timing);
    SampleStore store;
    RecorderEngine engine(link, SystemClock::instance(), store);

    RecordHeader header;
    for (int i = 0; i < rec::SlotCount; ++i)
        header.addresses[i] = uint8_t(addresses[i]);
    header.sampleTime = sampleTime;
    RecordWriter writer;
    QEventLoop loop;
    bool allDropped = false;
    bool fileFailed = false;
    QObject::connect(&engine, &RecorderEngine::errorText, [](const QString& text) {
        if (!text.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    std::array<int, rec::SlotCount> droppedAt;
    droppedAt.fill(-1);
    QObject::connect(&engine, &RecorderEngine::slotDropped, [&](int s) {
        droppedAt[s] = engine.SampleCounter;
        std::fprintf(stderr, "%s (address %d) dropped after three failures in a row\n",
                     qPrintable(rec::SlotCaption(s)), addresses[s]);
    });
    QObject::connect(&engine, &RecorderEngine::sampleCompleted, [&](int n) {
        // The record keeps the milliseconds mod 256; a line on the terminal
        // has room for the real ones.
        const QTime t = QDateTime::fromMSecsSinceEpoch(engine.lastSampleMs()).time();
        QString line = QString::number(n) + QLatin1Char('\t') + t.toString(QStringLiteral("HH:mm:ss.zzz"));
        for (int i = 0; i < rec::SlotCount; ++i) {
            if (addresses[i] == 0)
                continue;
            const int v = store.value(i, n);
            line += QLatin1Char('\t');
            line += engine.Slots[i].FailedAt != -1 ? QStringLiteral("Err") : rec::TenthsText(v);
        }
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    QObject::connect(&engine, &RecorderEngine::counterChanged, [&](int taken) {
        if (samples > 0 && taken >= samples)
            loop.quit();
    });
    QObject::connect(&engine, &RecorderEngine::fileError, [&](const QString& text) {
        fileFailed = true;
        std::fprintf(stderr, "kxctl record: %s\n", qPrintable(text));
    });
    bool lost = false;
    QObject::connect(&engine, &RecorderEngine::portLost, [&](const QString& text) {
        lost = true;
        std::fprintf(stderr, "kxctl record: %s\n", qPrintable(text));
    });
    QObject::connect(&engine, &RecorderEngine::stopped, [&](bool all) {
        allDropped = all;
        loop.quit();
    });

    QString heading = QStringLiteral("sample\ttime");
    for (int i = 0; i < count; ++i)
        if (addresses[i] != 0)
            heading += QStringLiteral("\t%1 (address %2)").arg(rec::SlotCaption(i)).arg(addresses[i]);
    std::printf("%s\n", qPrintable(heading));
    std::fflush(stdout);

    // The port first: a port that cannot be opened must not cost the file
    // that --out names. The record file is written aside and replaces an
    // older one only once its first record is in.
    const auto started = engine.start(addresses, sampleTime);
    if (started == RecorderEngine::StartResult::PortError) {
        std::fprintf(stderr, "kxctl record: %s\n", qPrintable(engine.portError()));
        return ExitFailure;
    }
    if (!out.isEmpty()) {
        if (!writer.create(out, header)) {
            engine.stop();
            link.closeAndWait();
            std::fprintf(stderr, "kxctl record: %s\n", qPrintable(writer.errorText()));
            return ExitNoReply;
        }
        engine.setRecordWriter(&writer);
    }
    {
        InterruptGuard interrupt;
        QTimer period;
        QObject::connect(&period, &QTimer::timeout, &engine, &RecorderEngine::timerTick);
        period.setTimerType(Qt::PreciseTimer);
        // Tests run long recordings on a fast line with a shorter tick; the
        // file keeps the period --period gave.
        const int testPeriod = qEnvironmentVariableIntValue("KX_RECORD_TICK_MS");
        period.start(testPeriod > 0 ? testPeriod : engine.periodMs());
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (InterruptGuard::Interrupted())
                loop.quit();
        });
        watch.start(100);
        if (engine.Acquiring)
            loop.exec();
    }
    if (engine.Acquiring)
        engine.stop();
    // The reply in flight is in before the port closes (at most its time-out).
    link.closeAndWait();
    writer.close();
    // What each controller gave: readings, failed exchanges, dropped or kept.
    for (int i = 0; i < count; ++i) {
        if (addresses[i] == 0)
            continue;
        const RecorderSlot& slot = engine.Slots[i];
        const QString fate = droppedAt[i] >= 0 ? QStringLiteral("dropped at sample %1").arg(droppedAt[i])
                                               : QStringLiteral("not dropped");
        std::fprintf(stderr, "%s (address %d): %d samples, %d failures, %s\n", qPrintable(rec::SlotCaption(i)),
                     addresses[i], slot.Readings, slot.Failures, qPrintable(fate));
    }
    if (lost)
        return ExitAllLost;
    if (fileFailed)
        return ExitNoReply;
    if (allDropped)
        return ErrorExit("record",
                         QStringLiteral("no controller answers any more on %1")
                             .arg(lineArgs.lineName(map, settings.PortNumber)),
                         ExitAllLost);
    return ExitOk;
}

}  // namespace kx::cli
