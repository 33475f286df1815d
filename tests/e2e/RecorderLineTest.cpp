// kxctl record and rec against kxsim over a pseudo-terminal: a run of four
// controllers to a record file, its CSV and its picture, a controller whose
// sensor fails, a line that loses replies now and then, a recording killed
// without warning, one whose port goes, one whose port is held elsewhere,
// and one that meets a file size limit.
#include "KxsimProcess.h"

#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using kx::test::ToolRun;

// Runs kxctl as a separate process and judges it from outside, by its exit status, its two output
// streams and the bytes of the record file. The recording tests start the simulator first and then
// the recording; the export test builds its files by hand. The checks share one file layout: a
// 12-byte header and 25 bytes for each sample, so n samples take 12 + 25n bytes. They also tell
// the exit statuses apart: 1 for a file that cannot be saved or read, 2 for a held port or a
// missing argument, 3 when no controller answers or the port is lost.
class RecorderLine : public kx::test::KxsimProcess {
protected:
    // The settings words given to --settings; the second adds up to 194. Each must describe the
    // same line as the text given to the simulator, or the two ends could not talk.
    static constexpr int Ascii9600_7E1 = 36;
    static constexpr int Rtu38400_8N1 = 4 * 16 + 2 + 128;

    // Empty parts are skipped, so the newline that ends the output adds no entry and the list's
    // size is the number of lines that hold text.
    static QStringList Lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }
};

TEST_F(RecorderLine, FourControllersToAFileThenCsv)
{
    // The same run over both protocols must give the same rows and the same file layout.
    for (int word : {Ascii9600_7E1, Rtu38400_8N1}) {
        SCOPED_TRACE(word);
        const QString line = word == Ascii9600_7E1 ? QStringLiteral("9600-7E1-ASCII") : QStringLiteral("38400-8N1-RTU");
        startSim({"1:KXA:" + line, "2:KXB:" + line, "3:KXC:" + line, "4:KX3:" + line},
                 {QStringLiteral("--faults"), QStringLiteral("sensor@3=2")});
        const QString rec = m_dir.filePath(QStringLiteral("run.rec"));
        // Slot 4 left empty: the fourth controller records as Device 5.
        const ToolRun run = kxctl({"record", "--settings", Word(word), "--address", "1,2,3,0,4", "--period", "0.5",
                                   "--samples", "3", "--out", rec});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList out = Lines(run.out);
        // The heading and three samples. The empty slot 4 gets no column, so the fourth controller
        // follows Device 3 directly but keeps its slot number, 5.
        ASSERT_EQ(out.size(), 4) << run.out.toStdString();
        EXPECT_EQ(out[0], QStringLiteral("sample\ttime\tDevice 1 (address 1)\tDevice 2 (address 2)\t"
                                         "Device 3 (address 3)\tDevice 5 (address 4)"));
        // Station 3 reports a failed sensor: dropped at its third failure,
        // which holds the first cycle over three ticks.
        EXPECT_TRUE(run.err.contains(QStringLiteral("DEVICE  3 Input unstable or Device fail"))) << run.err.toStdString();
        const QStringList first = out[1].split(u'\t');
        // Sample number, time and four controllers. Field 2 is therefore Device 1 and field 4 is
        // Device 3, the one with the failed sensor.
        ASSERT_EQ(first.size(), 6);
        EXPECT_EQ(first[0], QStringLiteral("0"));
        EXPECT_EQ(first[4], QStringLiteral("Err"));
        EXPECT_TRUE(first[2].contains(u'.'));

        QFile f(rec);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // 12 + 3 * 25 = 87 bytes: a controller dropped during the run does not make the records
        // shorter.
        EXPECT_EQ(f.size(), 12 + 3 * 25);
        // The header begins with the address of each slot in order, 1, 2, 3, 0, 4, with 0 for the
        // slot left empty.
        EXPECT_EQ(f.read(12), QByteArray::fromHex("010203000400000000000000"));
        f.close();

        const QString csvPath = m_dir.filePath(QStringLiteral("run.csv"));
        const ToolRun csv = kxctl({"rec", "export", rec, "--out", csvPath});
        ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
        QFile c(csvPath);
        ASSERT_TRUE(c.open(QIODevice::ReadOnly));
        const QStringList rows = Lines(QString::fromUtf8(c.readAll()));
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[0], QStringLiteral("sample,time,Device 1 (address 1),Device 2 (address 2),"
                                          "Device 3 (address 3),Device 5 (address 4)"));
        // The last of the three samples, numbered 2 because the count starts at 0. Device 3 is an
        // empty cell here, where the printed table shows Err.
        const QStringList cells = rows[3].split(u',');
        ASSERT_EQ(cells.size(), 6);
        EXPECT_EQ(cells[0], QStringLiteral("2"));
        EXPECT_EQ(cells[1].size(), 12);  // HH:MM:SS.mmm
        EXPECT_TRUE(cells[4].isEmpty());  // dropped
        EXPECT_TRUE(cells[2].contains(u'.')) << cells[2].toStdString();
        // The next pass starts a simulator with other line settings, so this one has to go first.
        stopSim();
    }
}

TEST_F(RecorderLine, ALineThatLosesThreePercentOfRepliesDropsNobody)
{
    // ASCII's long time-out keeps a loaded machine from turning slow
    // replies into failures; the short tick keeps 200 samples quick.
    startSim({"1:KXB:9600-7E1-ASCII", "2:KXC:9600-7E1-ASCII"},
             {QStringLiteral("--faults"), QStringLiteral("drop=0.03"), QStringLiteral("--seed"), QStringLiteral("11")});
    const QString rec = m_dir.filePath(QStringLiteral("lossy.rec"));
    // Set in the test's own environment, from which kxctl inherits it, and removed after the run
    // so that later tests in this process keep the normal tick.
    qputenv("KX_RECORD_TICK_MS", "20");
    const ToolRun run = kxctl({"record", "--settings", Word(Ascii9600_7E1), "--address", "1,2", "--period", "0.5",
                               "--samples", "200", "--out", rec},
                              180000);
    qunsetenv("KX_RECORD_TICK_MS");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = Lines(run.out);
    EXPECT_EQ(lines.size(), 1 + 200);
    // Each sample's time with its real milliseconds: never backwards (but
    // over midnight).
    for (qsizetype n = 2; n < lines.size(); ++n) {
        const QString before = lines[n - 1].section(u'\t', 1, 1), now = lines[n].section(u'\t', 1, 1);
        ASSERT_EQ(now.size(), 12) << now.toStdString();
        EXPECT_TRUE(now >= before || now.startsWith(QStringLiteral("00:"))) << before.toStdString() << " then "
                                                                           << now.toStdString();
    }
    EXPECT_FALSE(run.err.contains(QStringLiteral("dropped after"))) << run.err.toStdString();
    // The summary: every sample has both readings, and the line did lose some.
    int failures = 0;
    // Takes the failure count out of each controller's summary line. After the head is cut off, a
    // line might leave "6 failures, not dropped", whose first word gives 6.
    for (int slot = 1; slot <= 2; ++slot) {
        const QString head = QStringLiteral("Device %1 (address %1): 200 samples, ").arg(slot);
        // indexOf gives -1 when the summary is missing; the check after it stops the test before
        // that could be used as a position.
        const int at = int(run.err.indexOf(head));
        ASSERT_GE(at, 0) << run.err.toStdString();
        const QString rest = run.err.mid(at + head.size()).section(u'\n', 0, 0);
        EXPECT_TRUE(rest.endsWith(QStringLiteral(" failures, not dropped"))) << rest.toStdString();
        failures += rest.section(u' ', 0, 0).toInt();
    }
    // Without at least one lost reply the run would show nothing about how losses are handled, so
    // a count of zero fails the test.
    EXPECT_GT(failures, 0) << run.err.toStdString();

    QFile f(rec);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 12 + 200 * 25);
    // Each slot's reading is two bytes, in slot order from the start of the record: for n = 1 and
    // slot = 1 they lie at 12 + 25 + 2 = 39. None may hold the bytes 80a5.
    for (int n = 0; n < 200; ++n)
        for (int slot = 0; slot < 2; ++slot)
            ASSERT_NE(bytes.mid(12 + 25 * n + 2 * slot, 2), QByteArray::fromHex("80a5")) << n;
}

// What a line may carry around each reply costs no reading; an exception
// is a failure of its own station only, ended at its length.
TEST_F(RecorderLine, NoiseGluedBytesAndExceptionsAroundEachReply)
{
    // Slots count from 1, so a failing value of 0 matches neither station and both must then
    // deliver all their samples.
    const struct {
        const char* faults;
        int failing;  // the station whose every exchange fails, or 0
    } cases[] = {
        {"garbage=1", 0},
        {"trailing=1", 0},
        {"glue=1", 0},
        {"garbage=1,trailing=1,glue=1", 0},
        {"exception@2=1", 2},
        {"wrongaddr@2=1", 2},  // another station's reply is no reading of station 2
    };
    for (int word : {Ascii9600_7E1, Rtu38400_8N1}) {
        const QString line = word == Ascii9600_7E1 ? QStringLiteral("9600-7E1-ASCII") : QStringLiteral("38400-8N1-RTU");
        for (const auto& c : cases) {
            SCOPED_TRACE(line.toStdString() + " " + c.faults);
            startSim({"1:KXB:" + line, "2:KXC:" + line}, {QStringLiteral("--faults"), QString::fromLatin1(c.faults)});
            const ToolRun run = kxctl({"record", "--settings", Word(word), "--address", "1,2", "--period", "0.5",
                                       "--samples", "4"});
            // Status 0 also when one of the two stations is dropped: the other still answers, and
            // the run goes on to its full four samples.
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            const QStringList out = Lines(run.out);
            ASSERT_EQ(out.size(), 1 + 4) << run.out.toStdString();
            for (int slot = 1; slot <= 2; ++slot) {
                const bool failing = slot == c.failing;
                // The failing station is dropped at its third failure, before sample 0 is
                // complete, so it has no samples at all. The healthy one must show no failure, not
                // merely few.
                const QString summary = failing ? QStringLiteral("Device %1 (address %1): 0 samples, 3 failures, dropped at sample 0")
                                                : QStringLiteral("Device %1 (address %1): 4 samples, 0 failures, not dropped");
                EXPECT_TRUE(run.err.contains(summary.arg(slot))) << run.err.toStdString();
                // Slot 1 is field 2, after the sample number and the time. The comparison works
                // both ways: the failing station must read Err in all four rows, the healthy one
                // in none.
                for (int n = 1; n <= 4; ++n)
                    EXPECT_EQ(out[n].split(u'\t').value(1 + slot) == QStringLiteral("Err"), failing) << out[n].toStdString();
            }
            stopSim();
        }
    }
}

// A device on the line that never stops sending: every wait is bounded, so
// the recording takes its samples (or drops the controllers) and ends.
TEST_F(RecorderLine, ADeviceThatNeverStopsSendingLetsTheRecordingEnd)
{
    for (const char* babble : {"babble=200", "babble=0"}) {
        SCOPED_TRACE(babble);
        startSim({"1:KXB:38400-8N1-RTU"}, {QStringLiteral("--faults"), QString::fromLatin1(babble)});
        const ToolRun run = kxctl({"record", "--settings", Word(Rtu38400_8N1), "--address", "1", "--period", "0.5",
                                   "--samples", "3"},
                                  60000);
        // Either end is accepted: 0 when the samples were taken, 3 when the only controller was
        // dropped. What counts is that kxctl ends by itself and, as checked next, still prints the
        // summary.
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.exitCode << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Device 1 (address 1): "))) << run.err.toStdString();
        stopSim();
    }
}

TEST_F(RecorderLine, APortHeldElsewhereLeavesAnOlderRecordFileAsItWas)
{
    startSim({QStringLiteral("1:KXB")});
    QProcess holder;
    // Started without --samples, so it keeps the port until it is terminated below.
    startKxctl(holder, {"record", "--settings", Word(Ascii9600_7E1), "--address", "1", "--period", "0.5"});
    ASSERT_TRUE(holder.waitForStarted(5000));
    // The row of sample 0 shows that the holder has the port open and is reading. Starting the
    // second recording earlier could let it win the port.
    ASSERT_TRUE(ReadUntil(holder, "\n0\t").contains("\n0\t"));

    const QString prev = m_dir.filePath(QStringLiteral("prev.rec"));
    // One whole record after a header: 12 + 24 + 1 = 37 bytes, with the Z that ends a record.
    const QByteArray old = QByteArray::fromHex("010000000000000000000100") + QByteArray(24, '\x11') + 'Z';
    {
        // The inner block closes the file, so the bytes are written out before kxctl is given its
        // name.
        QFile f(prev);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const ToolRun run = kxctl({"record", "--settings", Word(Ascii9600_7E1), "--address", "1", "--period", "0.5",
                               "--samples", "2", "--out", prev});
    // Ended before the checks, so that a failed one does not leave the holder on the port.
    holder.terminate();
    holder.waitForFinished(5000);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    // Compared byte for byte: a recording that cannot open its port must not have emptied or
    // replaced the file named by --out.
    QFile f(prev);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    // Nothing written aside is left behind either.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("prev.rec*")}, QDir::Files),
              QStringList {QStringLiteral("prev.rec")});
}

TEST_F(RecorderLine, AFileSizeLimitEndsTheRecordingWithTheSaveMessage)
{
    startSim({QStringLiteral("1:KXB")});
    const QString rec = m_dir.filePath(QStringLiteral("limited.rec"));
    QProcess p;
    // The limit as a shell's ulimit sets it, with the signal's default
    // action: kxctl itself must keep the signal from killing it.
    // (Room for 20 records; smaller would also stop the port's lock file.)
    constexpr int Limit = 12 + 20 * 25;
    // Runs in the child between fork and exec, so the limit and the signal action apply to kxctl
    // and not to the test process. The lambda needs no capture for Limit because it is a constant
    // expression.
    p.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_DFL);
        // Soft and hard limit alike, so the child cannot raise it again without privileges. 40
        // samples would need 12 + 40 * 25 = 1012 bytes, and the limit of 512 is met after the
        // twentieth.
        rlimit small {Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    qputenv("KX_RECORD_TICK_MS", "20");
    startKxctl(p, {"record", "--settings", Word(Ascii9600_7E1), "--address", "1", "--period", "0.5", "--samples",
                   "40", "--out", rec});
    qunsetenv("KX_RECORD_TICK_MS");
    ASSERT_TRUE(p.waitForFinished(60000));
    // Death by SIGXFSZ would show as CrashExit in the next check; a normal exit with status 1
    // means that kxctl saw the write fail and reported it.
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Data can not save !!! Disc full or protected."))) << err.toStdString();
    QFile f(rec);
    // The limit falls on the end of a record, so the 20 samples saved before the failure must
    // still be there in full.
    EXPECT_EQ(f.size(), Limit);
}

TEST_F(RecorderLine, NobodyAnsweringEndsWithStatusThree)
{
    startSim({QStringLiteral("9:KXB")});
    // Only station 9 is on the line and station 5 is asked. No --samples is given, so the
    // recording has to end by itself once no controller is left. The message names the slot, 1,
    // not the address.
    const ToolRun run = kxctl({"record", "--settings", Word(Ascii9600_7E1), "--address", "5", "--period", "0.5"});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("DEVICE  1 Received data time out error")));
}

TEST_F(RecorderLine, AKilledRecordingLeavesEveryWholeRecordReadable)
{
    startSim({QStringLiteral("1:KXB"), QStringLiteral("2:KXC")});
    const QString rec = m_dir.filePath(QStringLiteral("killed.rec"));
    QProcess p;
    startKxctl(p, {"record", "--settings", Word(Ascii9600_7E1), "--address", "1,2", "--period", "0.5", "--out", rec});
    ASSERT_TRUE(p.waitForStarted(5000));
    QString out;
    // Waits at most 200 * 100 ms, or 20 seconds, for five lines: the heading and four samples.
    for (int i = 0; i < 200 && Lines(out).size() < 5; ++i) {
        p.waitForReadyRead(100);
        out += QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    ASSERT_GE(Lines(out).size(), 5) << out.toStdString();
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(5000);

    QFile f(rec);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The division leaves out a record cut short by the kill: 122 bytes give 110 / 25 = 4. SIGKILL
    // cannot be caught, so kxctl has no chance to flush anything at the end; the four samples
    // already printed must be in the file by then.
    const qint64 records = (f.size() - 12) / 25;
    EXPECT_GE(records, 4);
    const ToolRun csv = kxctl({"rec", "export", rec});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    EXPECT_EQ(Lines(csv.out).size(), 1 + records);
}

TEST_F(RecorderLine, APortGoneUnderARecordingEndsWithStatusThreeAndAWholeFile)
{
    startSim({QStringLiteral("1:KXB"), QStringLiteral("2:KXC")});
    const QString rec = m_dir.filePath(QStringLiteral("lost.rec"));
    QProcess p;
    startKxctl(p, {"record", "--settings", Word(Ascii9600_7E1), "--address", "1,2", "--period", "0.5", "--out", rec});
    ASSERT_TRUE(p.waitForStarted(5000));
    // The row of sample 2 is the third sample, which is why at least three records are expected
    // below.
    const QByteArray out = ReadUntil(p, "\n2\t");
    ASSERT_TRUE(out.contains("\n2\t")) << out.toStdString();

    const QString err = expectEndsOnLostPort(p, QStringLiteral("kxctl record: COM6 ("));
    ASSERT_FALSE(err.isEmpty());
    // A lost port must be reported as such and not as controllers that failed to answer.
    EXPECT_FALSE(err.contains(QStringLiteral("time out"))) << err.toStdString();

    QFile f(rec);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Stricter than after a kill: here kxctl ends by its own code, so no part of a record may be
    // left at the end.
    EXPECT_EQ((f.size() - 12) % 25, 0);
    const qint64 records = (f.size() - 12) / 25;
    EXPECT_GE(records, 3);
    const ToolRun csv = kxctl({"rec", "export", rec});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    EXPECT_EQ(Lines(csv.out).size(), 1 + records);
}

TEST_F(RecorderLine, ExportSaysWhatIsWrongWithAFile)
{
    const QString partial = m_dir.filePath(QStringLiteral("partial.rec"));
    QFile f(partial);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray record(25, '\0');
    // A reading is stored high byte first, in tenths: bytes 0 and 1 are 0 and 200, which the
    // export shows as 20.0. The remaining zeros give the time 00:00:00.000.
    record[1] = char(200);
    record[24] = 'Z';
    // 12 + 25 + 25 + 10 bytes. The two whole records are exported with status 0, and the ten bytes
    // left over are only mentioned on standard error.
    f.write(QByteArray::fromHex("050000000000000000000100") + record + record + record.left(10));
    f.close();
    const ToolRun csv = kxctl({"rec", "export", partial});
    EXPECT_EQ(csv.exitCode, 0);
    EXPECT_EQ(Lines(csv.out).size(), 3);
    EXPECT_TRUE(csv.err.contains(QStringLiteral("partial record"))) << csv.err.toStdString();
    EXPECT_EQ(Lines(csv.out)[1], QStringLiteral("0,00:00:00.000,20.0"));

    // An unusual header and garbage after two good records: the two are
    // exported, the rest is named and left out.
    const QString odd = m_dir.filePath(QStringLiteral("odd.rec"));
    QFile o(odd);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    // The filler is forty blocks of record size, none ending in Z. The first of them is record 3,
    // where reading must stop. The first header byte, fa, is the address 250 in the heading.
    o.write(QByteArray::fromHex("fa00000000000000000078ff") + record + record + QByteArray(25 * 40, '\xc2'));
    o.close();
    const ToolRun oddCsv = kxctl({"rec", "export", odd});
    EXPECT_EQ(oddCsv.exitCode, 0) << oddCsv.err.toStdString();
    ASSERT_EQ(Lines(oddCsv.out).size(), 3) << oddCsv.out.toStdString();
    EXPECT_EQ(Lines(oddCsv.out)[0], QStringLiteral("sample,time,Device 1 (address 250)"));
    EXPECT_TRUE(oddCsv.err.contains(QStringLiteral("record 3 does not end as a record must; 2 records were read")))
        << oddCsv.err.toStdString();

    const QString text = m_dir.filePath(QStringLiteral("notes.rec"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // 33 bytes: after 12 for a header only 21 remain, less than one record. With nothing to export
    // the status is 1, unlike the damaged files above.
    t.write("these are notes, not a recording\n");
    t.close();
    const ToolRun bad = kxctl({"rec", "export", text});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("no record could be read"))) << bad.err.toStdString();
    EXPECT_EQ(kxctl({"rec", "export"}).exitCode, 2);
}

}  // namespace
