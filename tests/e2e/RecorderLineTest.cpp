// kxctl record and rec against kxsim over a pseudo-terminal: a run of four
// controllers to a record file, its CSV and its picture, a controller whose
// sensor fails, a recording killed without warning, and one whose port goes.
#include "KxsimProcess.h"

#include <QFile>
#include <csignal>

namespace {

using kx::test::ToolRun;

class RecorderLine : public kx::test::KxsimProcess {
protected:
    static constexpr int Ascii9600_7E1 = 36;
    static constexpr int Rtu38400_8N1 = 4 * 16 + 2 + 128;

    static QStringList Lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }
};

TEST_F(RecorderLine, FourControllersToAFileThenCsv)
{
    for (int word : {Ascii9600_7E1, Rtu38400_8N1}) {
        SCOPED_TRACE(word);
        const QString line = word == Ascii9600_7E1 ? QStringLiteral("9600-7E1-ASCII") : QStringLiteral("38400-8N1-RTU");
        startSim({"1:KXA:" + line, "2:KXB:" + line, "3:KXC:" + line, "4:KX3:" + line},
                 {QStringLiteral("--faults"), QStringLiteral("sensor@3=2")});
        const QString rec = m_dir.filePath(QStringLiteral("run.rec"));
        const ToolRun run = kxctl({"record", "--settings", Word(word), "--address", "1,2,3,4", "--period", "0.5",
                                   "--samples", "3", "--out", rec});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList out = Lines(run.out);
        ASSERT_EQ(out.size(), 4) << run.out.toStdString();
        EXPECT_EQ(out[0], QStringLiteral("sample\ttime\tDevice 1 (address 1)\tDevice 2 (address 2)\t"
                                         "Device 3 (address 3)\tDevice 4 (address 4)"));
        // Station 3 reports a failed sensor: dropped at its third failure,
        // which holds the first cycle over three ticks.
        EXPECT_TRUE(run.err.contains(QStringLiteral("DEVICE  3 Input unstable or Device fail"))) << run.err.toStdString();
        const QStringList first = out[1].split(u'\t');
        ASSERT_EQ(first.size(), 6);
        EXPECT_EQ(first[0], QStringLiteral("0"));
        EXPECT_EQ(first[4], QStringLiteral("Err"));
        EXPECT_TRUE(first[2].contains(u'.'));

        QFile f(rec);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.size(), 12 + 3 * 25);
        EXPECT_EQ(f.read(12), QByteArray::fromHex("010203040000000000000000"));
        f.close();

        const QString csvPath = m_dir.filePath(QStringLiteral("run.csv"));
        const ToolRun csv = kxctl({"rec", "export", rec, "--out", csvPath});
        ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
        QFile c(csvPath);
        ASSERT_TRUE(c.open(QIODevice::ReadOnly));
        const QStringList rows = Lines(QString::fromUtf8(c.readAll()));
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[0], QStringLiteral("sample,time,Device 1 (address 1),Device 2 (address 2),"
                                          "Device 3 (address 3),Device 4 (address 4)"));
        const QStringList cells = rows[3].split(u',');
        ASSERT_EQ(cells.size(), 6);
        EXPECT_EQ(cells[0], QStringLiteral("2"));
        EXPECT_EQ(cells[1].size(), 12);  // HH:MM:SS.mmm
        EXPECT_TRUE(cells[4].isEmpty());  // dropped
        EXPECT_TRUE(cells[2].contains(u'.')) << cells[2].toStdString();
        stopSim();
    }
}

TEST_F(RecorderLine, NobodyAnsweringEndsWithStatusThree)
{
    startSim({QStringLiteral("9:KXB")});
    const ToolRun run = kxctl({"record", "--settings", Word(Ascii9600_7E1), "--address", "5", "--period", "0.5"});
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("DEVICE  1Received data time out error")));
}

TEST_F(RecorderLine, AKilledRecordingLeavesEveryWholeRecordReadable)
{
    startSim({QStringLiteral("1:KXB"), QStringLiteral("2:KXC")});
    const QString rec = m_dir.filePath(QStringLiteral("killed.rec"));
    QProcess p;
    startKxctl(p, {"record", "--settings", Word(Ascii9600_7E1), "--address", "1,2", "--period", "0.5", "--out", rec});
    ASSERT_TRUE(p.waitForStarted(5000));
    QString out;
    for (int i = 0; i < 200 && Lines(out).size() < 5; ++i) {
        p.waitForReadyRead(100);
        out += QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    ASSERT_GE(Lines(out).size(), 5) << out.toStdString();
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(5000);

    QFile f(rec);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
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
    const QByteArray out = ReadUntil(p, "\n2\t");
    ASSERT_TRUE(out.contains("\n2\t")) << out.toStdString();

    const QString err = expectEndsOnLostPort(p, QStringLiteral("kxctl record: COM6 ("));
    ASSERT_FALSE(err.isEmpty());
    EXPECT_FALSE(err.contains(QStringLiteral("time out"))) << err.toStdString();

    QFile f(rec);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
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
    record[1] = char(200);
    record[24] = 'Z';
    f.write(QByteArray::fromHex("050000000000000000000100") + record + record + record.left(10));
    f.close();
    const ToolRun csv = kxctl({"rec", "export", partial});
    EXPECT_EQ(csv.exitCode, 0);
    EXPECT_EQ(Lines(csv.out).size(), 3);
    EXPECT_TRUE(csv.err.contains(QStringLiteral("partial record"))) << csv.err.toStdString();
    EXPECT_EQ(Lines(csv.out)[1], QStringLiteral("0,00:00:00.000,20.0"));

    const QString text = m_dir.filePath(QStringLiteral("notes.rec"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("these are notes, not a recording\n");
    t.close();
    const ToolRun bad = kxctl({"rec", "export", text});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("not a record file"))) << bad.err.toStdString();
    EXPECT_EQ(kxctl({"rec", "export"}).exitCode, 2);
}

}  // namespace
