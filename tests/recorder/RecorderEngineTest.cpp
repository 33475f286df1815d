/*
 * Tests the engine that polls up to ten stations in turn and makes one sample of their answers.
 * The frame and reply checks call its static functions directly; the cycle tests run a whole
 * engine on a fake port and a manual clock. Starting asks the first slot at once, each answer
 * leads on to the next slot, and a timer tick begins the next sample or repeats a failed request.
 * Tests that use rig.start() and rig.tick() have the responder answer until the cycle rests. Those
 * that call engine.start() or timerTick() directly inject the replies by hand, to look at the
 * state between a request and its answer.
 */
#include "RecorderRig.h"

#include "codec/Messages.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

using namespace kx;
using namespace kx::test;

namespace {
// Lists the stations in the order their requests went out, retries included. addressOf() decodes
// by the rig's present framing, so the line must not be switched between the run and this call.
QList<int> AddressesAsked(const FakeSerialPort& port, const RecorderRig& rig)
{
    QList<int> out;
    for (const QByteArray& w : port.written)
        out << rig.addressOf(w);
    return out;
}
}  // namespace

// Both framings carry the same six bytes and differ in the check. For station 1 the ASCII bytes
// add up to 4D, and its two's complement B3 is the check; RTU appends a CRC-16, low byte first.
TEST(RecorderRequest, FramesInBothFramings)
{
    EXPECT_EQ(RecorderEngine::RequestFrame(1, false), QByteArray(":010347000002B3\r\n"));
    EXPECT_EQ(RecorderEngine::RequestFrame(1, true), QByteArray::fromHex("010347000002d0bf"));
    EXPECT_EQ(RecorderEngine::RequestFrame(5, true), QByteArray::fromHex("050347000002d13b"));
}

TEST(RecorderRequest, ReplyChecks)
{
    // A code of 0 accepts the reply, and only then is value compared. An exception reply hands on
    // its own code, so 83 02 gives 2. The reading is a signed word: 00C8 is 200 and FF38 is -200,
    // while 8002 is reported as a fault with code 33.
    struct Case { const char* name; bool rtu; QByteArray reply; int code; int value; };
    const Case cases[] = {
        {"ascii 20.0", false, ":01030400C8000030\r\n", 0, 200},
        {"ascii -20.0", false, ":010304FF380000C1\r\n", 0, -200},
        {"ascii sensor fault", false, ":0103048002000076\r\n", 33, 0},
        {"ascii other station", false, ":02030400C800002F\r\n", 30, 0},
        {"ascii bad lrc", false, ":01030400C80000FF\r\n", 32, 0},
        {"ascii exception", false, ":0183027A\r\n", 2, 0},
        {"ascii no colon", false, "01030400C80000\r\n", 30, 0},
        {"ascii not hex", false, ":01030400C8ZZ0030\r\n", 30, 0},
        {"rtu 20.0", true, QByteArray::fromHex("01030400c800007bcd"), 0, 200},
        {"rtu bad crc", true, QByteArray::fromHex("01030400c800007bce"), 32, 0},
        {"rtu too short", true, QByteArray::fromHex("0103"), 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int v = 0;
        EXPECT_EQ(RecorderEngine::CheckReply(c.reply, 1, c.rtu, v), c.code);
        if (c.code == 0)
            EXPECT_EQ(v, c.value);
    }
    // Built replies: an exception and another station in RTU.
    int v = 0;
    EXPECT_EQ(RecorderEngine::CheckReply(BuildRtuFrame(QByteArray::fromHex("018304")), 1, true, v), 4);
    // The CRC is right here, so the reply is refused for its address alone.
    EXPECT_EQ(RecorderEngine::CheckReply(BuildRtuFrame(QByteArray::fromHex("02030400c80000")), 1, true, v), 30);
}

TEST(RecorderEngineCycle, AsksEachSampledSlotInOrderAndTakesOneSamplePerTick)
{
    RecorderRig rig;
    QList<int> samples;
    // Connected before the start, because rig.start() already completes sample 0.
    QObject::connect(&rig.engine, &RecorderEngine::sampleCompleted, [&](int n) { samples << n; });
    ASSERT_TRUE(rig.start({1, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rig.timing.PortOwner, OwnerRecorder);
    EXPECT_EQ(rig.engine.periodMs(), 1000);
    rig.tick();
    rig.tick();
    // Two slots asked three times: once by the start and once by each tick. Slots with address 0
    // are passed over.
    EXPECT_EQ(AddressesAsked(rig.port, rig), (QList<int>{1, 5, 1, 5, 1, 5}));
    EXPECT_EQ(samples, (QList<int>{0, 1, 2}));
    EXPECT_EQ(rig.engine.SampleCounter, 3);
    EXPECT_EQ(rig.store.value(0, 2), 201);
    // The store is indexed by slot and sample, not by station: station 5 sits in slot 2 and
    // answers 200 + 5.
    EXPECT_EQ(rig.store.value(2, 2), 205);
    rig.engine.stop();
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
    EXPECT_FALSE(rig.port.isOpen());

    // Nothing to sample: nothing starts.
    EXPECT_EQ(rig.engine.start({}, 1), RecorderEngine::StartResult::NothingToSample);
    EXPECT_FALSE(rig.engine.Acquiring);
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
    // A sample time of 0 stands for half a second, not for no wait.
    rig.engine.SampleTime = 0;
    EXPECT_EQ(rig.engine.periodMs(), 500);
}

TEST(RecorderEngineCycle, RtuWaitsTheGapBetweenStationsWithoutBlocking)
{
    RecorderRig rig(true);
    // The engine is started directly because rig.start() would answer the requests and run the
    // clock through the gap.
    ASSERT_EQ(rig.engine.start({1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 1), RecorderEngine::StartResult::Started);
    EXPECT_EQ(rig.timing.RecorderTimeoutTicks, 2);
    rig.port.inject(rig.reply(1, 100));
    EXPECT_EQ(rig.port.written.size(), 1);  // slot 2 waits for the gap
    rig.engine.timerTick();                  // a tick in the gap sends nothing either
    // Exactly the gap is not yet enough; the request goes out one millisecond later, from the
    // clock's advance and without another tick.
    rig.clock.advance(RecorderEngine::RtuGapMs);
    EXPECT_EQ(rig.port.written.size(), 1);
    rig.clock.advance(1);
    ASSERT_EQ(rig.port.written.size(), 2);
    EXPECT_EQ(rig.port.written[1], RecorderEngine::RequestFrame(2, true));
}

// What a line carries around a reply is no reason to drop a controller:
// each reading is recorded as the controller sent it.
TEST(RecorderEngineCycle, RepliesWithNoiseOrGluedBytesAreRecorded)
{
    struct Case {
        const char* name;
        std::function<QByteArray(const QByteArray& reply, bool rtu)> line;
    } cases[] = {
        {"noise before the reply", [](const QByteArray& r, bool) { return QByteArray::fromHex("0023FF") + r; }},
        {"trailing bytes", [](const QByteArray& r, bool rtu) { return r + (rtu ? QByteArray(1, '\0') : "\r\n"); }},
        {"two glued replies", [](const QByteArray& r, bool) { return r + r; }},
    };
    for (bool rtu : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rtu ? " RTU" : " ASCII"));
            RecorderRig rig(rtu);
            // Each reading differs by station and by call, such as 210 for the first answer of
            // station 1 and 222 for the third of station 2. A leftover copy taken for a later
            // answer would therefore show up as a wrong value.
            rig.responder = [&](int address, int call) {
                return std::optional<QByteArray>(c.line(rig.reply(address, 200 + 10 * address + call), rtu));
            };
            ASSERT_TRUE(rig.start({1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
            rig.tick();
            rig.tick();
            EXPECT_EQ(rig.engine.SampleCounter, 3);
            for (int n = 0; n < 3; ++n) {
                EXPECT_EQ(rig.store.value(0, n), 210 + n);
                EXPECT_EQ(rig.store.value(1, n), 220 + n);
            }
            EXPECT_EQ(rig.engine.Slots[0].Failures + rig.engine.Slots[1].Failures, 0);
            // The single empty text is all the engine reports in the whole run; a failure would
            // add an entry.
            EXPECT_EQ(rig.errors, QStringList{QString()});
            rig.engine.stop();
        }
    }
}

TEST(RecorderEngineCycle, StopWaitsForTheReplyInFlightAndAQuickRestartGoesOn)
{
    RecorderRig rig;
    ASSERT_EQ(rig.engine.start({1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 1), RecorderEngine::StartResult::Started);
    rig.port.inject(rig.reply(1, 100));
    ASSERT_EQ(rig.port.written.size(), 2);  // station 2 is asked
    // Station 2's reply is still due, so the port stays open and owned. Letting go of it now would
    // leave that reply to whoever uses the line next.
    rig.engine.stop();
    EXPECT_TRUE(rig.port.isOpen());
    EXPECT_EQ(rig.timing.PortOwner, OwnerRecorder);
    // Started again before station 2 answered: its answer belongs to the run
    // that ended and is not the new run's reading of station 1.
    ASSERT_EQ(rig.engine.start({1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 1), RecorderEngine::StartResult::Started);
    // The late reply only frees the line: the new run's first request goes out after it, and the
    // value 102 is stored nowhere.
    rig.port.inject(rig.reply(2, 102));
    ASSERT_EQ(rig.port.written.size(), 3);
    EXPECT_EQ(rig.addressOf(rig.port.written[2]), 1);
    rig.port.inject(rig.reply(1, 111));
    rig.port.inject(rig.reply(2, 112));
    EXPECT_EQ(rig.engine.SampleCounter, 1);
    EXPECT_EQ(rig.store.value(0, 0), 111);
    EXPECT_EQ(rig.store.value(1, 0), 112);
    // The restart took over the port that was still open instead of opening it again.
    EXPECT_EQ(rig.port.openCount, 1);
    // Nothing is in flight this time, so the port closes within the call.
    rig.engine.stop();
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
}

TEST(RecorderEngineCycle, ErrorTextsCarryTheSlotNumberAndTheOddBlanks)
{
    RecorderRig rig;
    // Station 4 stays silent, station 2 sends the fault word 8002, and station 1 reads FF38, which
    // is -200.
    rig.responder = [&](int address, int) -> std::optional<QByteArray> {
        if (address == 4)
            return std::nullopt;
        if (address == 2)
            return rig.reply(2, 0x8002);
        return rig.reply(address, 0xFF38);
    };
    ASSERT_TRUE(rig.start({1, 2, 0, 4, 0, 0, 0, 0, 0, 0}));
    // A failed slot ends the cycle until the next tick, so the start stops at slot 2 and slot 4
    // has not been asked yet. The assertion guards the index below.
    ASSERT_GE(rig.errors.size(), 2);
    EXPECT_EQ(rig.errors[1], QString("DEVICE  2 Input unstable or Device fail"));
    rig.tick();  // slot 2 again: its second failure
    rig.tick();  // third: dropped; slot 4 is asked at the next tick
    rig.tick();
    EXPECT_EQ(rig.errors.last(), QString("DEVICE  4 Received data time out error"));
    EXPECT_EQ(rig.store.value(0, 0), -200);
    // Each failed exchange is also marked on the port, for the traffic
    // window: a refused reply by the recorder, a time-out by the link.
    const QString unstable = QStringLiteral("DEVICE  2 Input unstable or Device fail");
    // Three refusals of slot 2 and then one silence of slot 4, in the order they happened. The
    // link's text names no slot.
    EXPECT_EQ(rig.port.replyErrors, (QStringList{unstable, unstable, unstable, msg::MsgRxTimeoutError}));
}

TEST(RecorderEngineCycle, OnlyThreeFailuresInARowDropASlotAndTheOthersGoOn)
{
    QTemporaryDir dir;
    RecordWriter writer;  // outlives the engine that writes to it
    RecorderRig rig;
    QList<int> dropped, failed;
    QObject::connect(&rig.engine, &RecorderEngine::slotDropped, [&](int s) { dropped << s; });
    QObject::connect(&rig.engine, &RecorderEngine::exchangeFailed, [&](int s) { failed << s; });
    // Station 1 loses a reply at samples 3, 40 and 90 (each retry answers:
    // its calls shift by one after every failure); station 2 stops
    // answering at sample 10 for good.
    rig.responder = [&](int address, int call) -> std::optional<QByteArray> {
        // Calls count from 0 and include retries. Sample 40 comes at call 41 because one retry
        // went before it, and sample 90 at call 92 because two did.
        if (address == 1 && (call == 3 || call == 41 || call == 92))
            return std::nullopt;
        if (address == 2 && call >= 10)
            return std::nullopt;
        return rig.reply(address, 300 + call);
    };
    ASSERT_TRUE(writer.create(dir.filePath("run.rec"), {}));
    rig.engine.setRecordWriter(&writer);
    // A sample is on disk by the time it is announced: a recording killed
    // right after a shown sample still holds it.
    QList<qint64> sizesWhenShown;
    // The size is asked from the file system at each signal, so bytes still held in the writer's
    // buffer would be missing from it.
    QObject::connect(&rig.engine, &RecorderEngine::sampleCompleted,
                     [&](int) { sizesWhenShown << QFileInfo(dir.filePath("run.rec")).size(); });
    ASSERT_TRUE(rig.start({1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Failed tries use up ticks without completing a sample, so the loop counts samples; the guard
    // ends it if the engine hangs.
    for (int guard = 0; guard < 200 && rig.engine.SampleCounter < 100; ++guard)
        rig.tick();
    ASSERT_EQ(rig.engine.SampleCounter, 100);
    EXPECT_TRUE(rig.engine.Acquiring);
    // The signal carries the slot index, so 1 means station 2.
    EXPECT_EQ(dropped, QList<int>{1});
    // FailedAt is the sample at which a slot was dropped, or -1 while it is still asked. Three
    // failures spread over the run leave slot 0 in, since each retry succeeded.
    EXPECT_EQ(rig.engine.Slots[0].FailedAt, -1);
    EXPECT_EQ(rig.engine.Slots[0].Readings, 100);
    EXPECT_EQ(rig.engine.Slots[0].Failures, 3);
    EXPECT_EQ(rig.engine.Slots[1].FailedAt, 10);  // three ticks in a row held sample 10
    // Samples 0 to 9; the tries for sample 10 brought no reading.
    EXPECT_EQ(rig.engine.Slots[1].Readings, 10);
    EXPECT_EQ(rig.engine.Slots[1].Failures, 3);
    EXPECT_EQ(failed.count(0), 3);
    // The samples that waited for a retry are marked for the chart.
    for (int n : {2, 3, 4, 39, 40, 41, 89, 90, 91})
        EXPECT_EQ(rig.store.retried(0, n), n == 3 || n == 40 || n == 90) << n;
    EXPECT_EQ(rig.store.value(0, 3), 300 + 4);  // the retry's reading, not sample 2's
    rig.engine.stop();

    RecordFile file;
    ASSERT_TRUE(file.open(dir.filePath("run.rec")));
    std::vector<SampleRecordData> records;
    ASSERT_TRUE(file.read(0, 1000, records));
    ASSERT_EQ(records.size(), 100u);  // one record per sample, none twice
    for (int n = 0; n < 100; ++n) {
        SCOPED_TRACE(n);
        // Each comparison adds 1 for a retry already made. Sample 50 follows two of them and holds
        // 300 + 50 + 2 = 352, the answer to call 52.
        EXPECT_EQ(records[n].values[0], 300 + n + (n >= 3) + (n >= 40) + (n >= 90));
        // From the sample that dropped it onwards, the slot is written with a marker, so a reader
        // can tell a missing value from a measured one.
        if (n < 10)
            EXPECT_EQ(records[n].values[1], 300 + n);
        else
            EXPECT_EQ(records[n].values[1], RecordFile::DroppedMarker);
    }
    EXPECT_EQ(sizesWhenShown.size(), 100);
    // The first signal already finds the header and one whole record, 37 bytes.
    EXPECT_EQ(sizesWhenShown.first(), 12 + 25);
    EXPECT_EQ(sizesWhenShown.last(), 12 + 100 * 25);

    // Stop then Start: the counts begin again.
    rig.asked.clear();
    rig.responder = [&](int address, int call) -> std::optional<QByteArray> {
        if (address == 2 && call == 0)
            return std::nullopt;
        return rig.reply(address, 300);
    };
    ASSERT_TRUE(rig.start({1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The start leaves sample 0 open: slot 0 has its reading and slot 1 waits for the next tick to
    // be asked again.
    EXPECT_EQ(rig.engine.Slots[1].ErrorCount, 1);
    EXPECT_EQ(rig.engine.Slots[1].Failures, 1);
    EXPECT_EQ(rig.engine.Slots[0].Readings, 1);
    EXPECT_EQ(rig.engine.Slots[1].FailedAt, -1);
    rig.tick();  // a good reply resets the count in a row, not the run's total
    EXPECT_EQ(rig.engine.Slots[1].ErrorCount, 0);
    EXPECT_EQ(rig.engine.Slots[1].Failures, 1);
}

TEST(RecorderEngineCycle, WhenEverySlotIsDroppedTheSampleCompletesAndAcquisitionStops)
{
    RecorderRig rig;
    rig.responder = [](int, int) { return std::optional<QByteArray>(); };
    QList<int> samples;
    QObject::connect(&rig.engine, &RecorderEngine::sampleCompleted, [&](int n) { samples << n; });
    ASSERT_TRUE(rig.start({7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The start was the first failure; these two ticks bring the second and third, which drop the
    // only slot.
    rig.tick();
    rig.tick();
    EXPECT_EQ(samples, QList<int>{0});
    // The flag is true when the run ended because no slot was left; a lost port gives false.
    EXPECT_EQ(rig.stops, QList<bool>{true});
    EXPECT_FALSE(rig.engine.Acquiring);
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
}

TEST(RecorderEngineCycle, APortThatCannotBeOpenedStartsNothing)
{
    RecorderRig rig;
    rig.port.failNextOpen("Permission denied");
    EXPECT_EQ(rig.engine.start({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1), RecorderEngine::StartResult::PortError);
    // The port's own words are kept for the caller, and the line has no owner after the failed
    // start.
    EXPECT_EQ(rig.engine.portError(), QString("Permission denied"));
    EXPECT_FALSE(rig.engine.Acquiring);
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
}

TEST(RecorderEngineCycle, AFullDiskStopsRecordingAndKeepsWhatWasWritten)
{
    QTemporaryDir dir;
    RecordWriter writer;
    RecorderRig rig;
    const QString path = dir.filePath("full.rec");
    QStringList fileErrors;
    QObject::connect(&rig.engine, &RecorderEngine::fileError, [&](const QString& t) { fileErrors << t; });
    // The file may not grow beyond the header and two records.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the whole process, so the old one is kept and put back after the run.
    // Only the soft limit is lowered, which an ordinary process may raise again. With SIGXFSZ
    // ignored, a write beyond the limit fails with an error instead of ending the process.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 12 + 2 * 25 = 62 bytes, so the limit falls exactly between the second and the third record.
    small.rlim_cur = RecordFile::HeaderSize + 2 * RecordFile::RecordSize;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_TRUE(writer.create(path, {}));
    rig.engine.setRecordWriter(&writer);
    ASSERT_TRUE(rig.start({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The start wrote the first record and this tick writes the second; the tick after it meets
    // the limit.
    rig.tick();
    rig.tick();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);

    // The failed write is reported once and ends the run; there is no further try.
    ASSERT_EQ(fileErrors.size(), 1);
    EXPECT_TRUE(fileErrors[0].startsWith("Data can not save !!! Disc full or protected.")) << fileErrors[0].toStdString();
    EXPECT_FALSE(rig.engine.Acquiring);
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
    RecordFile file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(file.recordCount(), 2);
    // No part of the third record is left behind, so the file opens without a notice.
    EXPECT_EQ(file.unreadBytes(), 0);
}

TEST(RecorderEngineCycle, ALostPortEndsTheRunAtOnceKeepsTheFileWholeAndAFreshStartWorks)
{
    QTemporaryDir dir;
    RecordWriter writer;
    RecorderRig rig;
    const QString path = dir.filePath("lost.rec");
    QStringList lost;
    // The handler looks at the engine while the signal is being sent, which tests the order of the
    // two events and not just the final state.
    QObject::connect(&rig.engine, &RecorderEngine::portLost, [&](const QString& t) {
        // The run is over before anyone hears of the loss.
        EXPECT_FALSE(rig.engine.Acquiring);
        lost << t;
    });
    ASSERT_TRUE(writer.create(path, {}));
    rig.engine.setRecordWriter(&writer);
    ASSERT_TRUE(rig.start({1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    rig.tick();
    // The device goes while the third cycle waits for station 2's answer.
    rig.engine.timerTick();
    // The reply is injected by hand because rig.tick() would answer station 2 as well and finish
    // the cycle.
    rig.port.inject(rig.reply(1, 201));
    ASSERT_TRUE(rig.link.RecorderWaiting);
    // Kept to show below that nothing more is sent once the device is gone.
    const int sent = int(rig.port.written.size());
    rig.port.loseDevice("COM3 (/dev/ttyUSB0) was lost");

    EXPECT_EQ(lost, QStringList {"COM3 (/dev/ttyUSB0) was lost"});
    EXPECT_EQ(rig.stops, QList<bool> {false});
    EXPECT_FALSE(rig.engine.Acquiring);
    EXPECT_EQ(rig.engine.portError(), QString("COM3 (/dev/ttyUSB0) was lost"));
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
    EXPECT_FALSE(writer.isOpen());
    // No time-out, no retry, no slot dropped one by one afterwards.
    rig.port.advanceTicks(1000);
    // A tick that comes late, after the run has ended, must do nothing.
    rig.engine.timerTick();
    EXPECT_EQ(rig.port.written.size(), sent);
    EXPECT_TRUE(rig.errors.filter("time out").isEmpty()) << rig.errors.join('|').toStdString();
    EXPECT_EQ(rig.stops.size(), 1);

    RecordFile file;
    ASSERT_TRUE(file.open(path));
    // The start and one tick completed two samples. The third had only station 1's reading and is
    // not written.
    EXPECT_EQ(file.recordCount(), 2);
    EXPECT_EQ(file.unreadBytes(), 0);

    // The device is back: the next start opens the port again.
    ASSERT_TRUE(rig.start({1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rig.port.openCount, 2);
    // The count began again, and the start has already taken the new run's first sample.
    EXPECT_EQ(rig.engine.SampleCounter, 1);
    rig.engine.stop();
}
