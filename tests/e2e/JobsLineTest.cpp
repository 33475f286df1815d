// kxctl's jobs against kxsim: a refused write ends the job naming the
// register, SET KXC writes nothing to a controller that is not a KXC, and a
// port lost under any job ends it with status 3.
#include "KxsimProcess.h"

#include "monitor/params/DownloadPlan.h"
#include "monitor/params/ParamFile.h"

#include <QRegularExpression>
#include <QThread>

using namespace kx::test;

namespace {

class JobsLine : public KxsimProcess {
protected:
    QString port() const { return QString::number(Com); }
    // The connection options shared by the jobs, appended after a job's own arguments. The
    // simulated stations have to be reachable with 9600-7E1-ASCII, and the address picks which of
    // them the job talks to.
    QStringList line(const char* address) const
    {
        return {QStringLiteral("--port"), port(), QStringLiteral("--line"), QStringLiteral("9600-7E1-ASCII"),
                QStringLiteral("--address"), QLatin1String(address)};
    }
};

}  // namespace

TEST_F(JobsLine, DownloadRefusedByTheControllerEndsNamingTheRegister)
{
    // A KXB image whose first directly written register the controller refuses.
    kx::ParamImage image{};
    // The image is all zero apart from its trailer. It serves only to ask the plan for its items,
    // and the file downloaded below comes from an upload instead.
    kx::ParamFile::SetTrailer(image, kx::Family::KXB, 0x0150);
    int refused = -1;
    // Taking the register from the plan keeps the test on the first direct write even if the
    // plan's order changes. Stream items are skipped, and -1 remains if there is no other item,
    // which the ASSERT below catches.
    for (const kx::DownloadItem& item : kx::DownloadPlan::Items(image, {kx::Family::KXB, 0x0150, 0}))
        if (!item.stream) {
            refused = item.reg;
            break;
        }
    ASSERT_GE(refused, 0);
    // Four upper-case digits, so 0x4B becomes 004B. The same text sets up the fault and is looked
    // for in the error message, so its form matters in both places.
    const QString hex = QStringLiteral("%1").arg(refused, 4, 16, QChar(u'0')).toUpper();
    startSim({QStringLiteral("2:KXB")}, {QStringLiteral("--faults"), QStringLiteral("refuse@2=") + hex});

    // The upload has to succeed with the fault already active, which shows that reading is
    // unaffected and that the later failure comes from writing.
    const ToolRun up = kxctl(QStringList{QStringLiteral("upload"), QStringLiteral("--out"),
                                         m_dir.filePath(QStringLiteral("b.par"))}
                             + line("2"));
    ASSERT_EQ(up.exitCode, 0) << up.err.toStdString();
    QElapsedTimer t;
    t.start();
    const ToolRun down = kxctl(QStringList{QStringLiteral("download"), QStringLiteral("--yes"),
                                           m_dir.filePath(QStringLiteral("b.par"))}
                               + line("2"), 30000);
    EXPECT_EQ(down.exitCode, 1) << down.err.toStdString();
    // The limit lies below the 30000 allowed to the run itself, so a job that hangs until it is
    // cut off cannot pass.
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_TRUE(down.err.contains(QStringLiteral("Download stopped: "))) << down.err.toStdString();
    EXPECT_TRUE(down.err.contains(QStringLiteral("Register %1H refused").arg(hex))) << down.err.toStdString();
    EXPECT_TRUE(down.err.contains(QStringLiteral("(exception 03)"))) << down.err.toStdString();
}

TEST_F(JobsLine, SetKxcRefusesAControllerOfAnotherFamilyAndWritesNothing)
{
    startSim({QStringLiteral("4:KXB")});
    const ToolRun set = kxctl(QStringList{QStringLiteral("set-line"), QStringLiteral("--trace"),
                                          QStringLiteral("--new-address"), QStringLiteral("5")}
                              + line("4"));
    EXPECT_EQ(set.exitCode, 1) << set.err.toStdString();
    EXPECT_TRUE((set.out + set.err).contains(QStringLiteral("is a KXB, not a KXC"))) << set.out.toStdString();
    // In a Modbus frame 06 is the single-register write, here to register 470B. The check depends
    // on --trace above, which puts the frames sent into the error output.
    EXPECT_FALSE(set.err.contains(QStringLiteral("06470B"))) << set.err.toStdString();
    EXPECT_FALSE(set.out.contains(QStringLiteral("Success")));
}

TEST_F(JobsLine, SendToASilentStationPrintsNoReplyWhenThePortGoesAway)
{
    startSim({QStringLiteral("2:KXB")});
    QProcess p;
    // The frame asks station 09 for one register, while the simulator only has station 2, so
    // nobody answers. Its last byte is the Modbus LRC: 09+03+01 is 0D, whose two's complement is
    // F3. No --address is given because the frame carries its own.
    startKxctl(p, {QStringLiteral("send"), QStringLiteral("--port"), port(), QStringLiteral("--line"),
                   QStringLiteral("9600-7E1-ASCII"), QStringLiteral("--reply-timeout"), QStringLiteral("5000"),
                   QStringLiteral(":090300000001F3")});
    ASSERT_TRUE(p.waitForStarted(5000));
    // Long enough for the request to go out, yet well inside the 5000 reply timeout, so the port
    // is lost while the program still waits.
    QThread::msleep(500);
    expectEndsOnLostPort(p, QStringLiteral("COM6 ("));
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
}

TEST_F(JobsLine, EveryJobEndsWithStatusThreeWhenThePortGoesAway)
{
    // A file to download, taken while the line is well.
    const QString par = m_dir.filePath(QStringLiteral("d.par"));
    // This first simulator runs without the slow fault used below, so fetching the file is quick.
    // It is stopped before the loop starts its own.
    startSim({QStringLiteral("2:KXB")});
    ASSERT_EQ(kxctl(QStringList {QStringLiteral("upload"), QStringLiteral("--out"), par} + line("2")).exitCode, 0);
    stopSim();

    struct Job {
        const char* address;
        QStringList args;
        // Null for the ramp and menu jobs, which are then checked only for the port message and
        // exit status 3.
        const char* report;  // how far the job got, said with the loss
    };
    const QList<Job> jobs{
        {"2", {QStringLiteral("upload"), QStringLiteral("--out"), m_dir.filePath(QStringLiteral("u.par"))},
         "Upload stopped: "},
        {"2", {QStringLiteral("download"), QStringLiteral("--yes"), par}, "Download stopped: "},
        // A live side of a comparison is an upload: lost is lost, not "differ" or a bad argument.
        {"2", {QStringLiteral("par"), QStringLiteral("diff"), par, QStringLiteral("@2")}, "Upload stopped: "},
        {"4", {QStringLiteral("ramp"), QStringLiteral("read"), QStringLiteral("--out"),
               m_dir.filePath(QStringLiteral("r.r$s"))}, nullptr},
        {"4", {QStringLiteral("menu"), QStringLiteral("read"), QStringLiteral("--out"),
               m_dir.filePath(QStringLiteral("m.m$s"))}, nullptr},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.args.first().toStdString());
        // Slow replies keep the job running long enough to pull the line.
        startSim({QStringLiteral("2:KXB"), QStringLiteral("4:KX3")},
                 {QStringLiteral("--faults"), QStringLiteral("slow=20")});
        QProcess p;
        startKxctl(p, job.args + line(job.address));
        ASSERT_TRUE(p.waitForStarted(5000));
        QThread::msleep(1500);
        // A job that had already finished would say nothing about a lost port, so the test stops
        // here instead of going on to pull the line.
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        // Reading empties the buffered error output; only its size is kept, for the failure
        // message below.
        const int before = int(p.readAllStandardError().size());
        const QString err = expectEndsOnLostPort(p, QStringLiteral("COM6 ("));
        EXPECT_EQ(p.exitCode(), 3) << before << " " << err.toStdString();
        if (job.report) {
            // Matches for instance " stopped: 12 of 340 items read from KXB". The counts vary with
            // timing, so only their form is checked, while job.report tells upload from download.
            static const QRegularExpression done(QStringLiteral(" stopped: \\d+ of \\d+ items (written to|read from) KXB"));
            EXPECT_TRUE(err.contains(QLatin1String(job.report)) && done.match(err).hasMatch()) << err.toStdString();
        }
    }
}
