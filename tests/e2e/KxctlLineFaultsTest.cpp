// kxctl's monitor-based commands against a kxsim process whose line
// misbehaves: each must give the answer of a clean line, or end in bounded
// time when nothing can be answered.
#include "KxsimProcess.h"

#include <QElapsedTimer>

namespace {

using kx::test::ToolRun;

class KxctlLineFaults : public kx::test::KxsimProcess {};

// The value lines of `kxctl params` with the PV and its texts left out
// (the simulated temperature moves between two runs).
QStringList StableLines(const QString& out)
{
    QStringList lines;
    for (const QString& l : out.split(u'\n', Qt::SkipEmptyParts))
        if (!l.startsWith(QLatin1String("PV")))
            lines << l;
    return lines;
}

}  // namespace

TEST_F(KxctlLineFaults, CommandsGiveTheCleanAnswerOrEndInBoundedTime)
{
    const auto four = [](const QString& line) {
        return QStringList{"1:KXA:" + line + ":legacy", "2:KXB:" + line, "3:KXC:" + line, "4:KX3:" + line};
    };
    const QString ascii = QStringLiteral("9600-7E1-ASCII"), rtu = QStringLiteral("38400-8N1-RTU");
    // --trace marks every reply the monitor found fault with ("!!").
    const QStringList monitor{"monitor", "--cycles", "3", "--address", "1,2,3,4", "--trace"};
    const QStringList params{"params", "--address", "2"};
    struct Case {
        const char* name;
        QString line;
        QStringList sim;  // kxsim's extra arguments
        QStringList command;
        int exitCode;
        bool sameAsClean;  // params: the values a clean line gives
    };
    const Case cases[] = {
        {"noise before every reply", ascii, {"--faults", "garbage=1"}, monitor, 0, false},
        {"two stray bytes after every reply", ascii, {"--faults", "trailing=1"}, monitor, 0, false},
        {"every reply sent twice", ascii, {"--faults", "glue=1"}, monitor, 0, false},
        {"a stray byte every 200 ms", ascii, {"--faults", "babble=200"}, monitor, 0, false},
        // RTU replies at the line's pace come in bursts, glued ones too.
        {"RTU at the line's pace, every reply sent twice", rtu, {"--wire-time", "on", "--faults", "glue=1"}, monitor,
         0, false},
        // Nothing is ever answered whole: every slot is lost, and kxctl ends.
        {"a device that never stops sending", ascii, {"--faults", "babble=0"}, monitor, 3, false},
        {"params with noise before every reply", ascii, {"--faults", "garbage=1"}, params, 0, true},
        {"params with replies sent twice", ascii, {"--faults", "glue=1"}, params, 0, true},
        {"params with passing exceptions", ascii, {"--faults", "exception=0.05", "--seed", "4"}, params, 0, true},
    };
    QString clean;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList line{"--port", QString::number(Com), "--line", c.line};
        if (c.sameAsClean && clean.isEmpty()) {
            startSim(four(c.line));
            const ToolRun r = kxctl(QStringList(params) << line);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            clean = r.out;
            stopSim();
        }
        startSim(four(c.line), c.sim);
        QElapsedTimer took;
        took.start();
        const ToolRun r = kxctl(QStringList(c.command) << line, 90000);
        stopSim();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString() << r.out.left(400).toStdString();
        EXPECT_LT(took.elapsed(), 60000);
        if (c.command == monitor && c.exitCode == 0) {
            EXPECT_EQ(r.out.count(QLatin1String("slot=")), 12) << r.out.toStdString();
            // A stray byte may fall into a reply; nothing else costs one.
            if (!c.sim.contains(QLatin1String("babble=200")))
                EXPECT_FALSE(r.err.contains(QLatin1String("!!"))) << r.err.left(2000).toStdString();
        }
        if (c.sameAsClean)
            EXPECT_EQ(StableLines(r.out), StableLines(clean));
    }
}

TEST_F(KxctlLineFaults, ScanRightAfterMonitorFindsEveryController)
{
    // kxctl monitor ends with a request in flight: it closes the line only
    // once that reply is in, so the next program does not take its tail
    // for an answer of its own.
    startSim({"1:KXA", "2:KXB", "3:KXC", "4:KX3"}, {"--wire-time", "on"});
    const QStringList line{"--port", QString::number(Com), "--line", "9600-7E1-ASCII"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const ToolRun monitor = kxctl(QStringList{"monitor", "--cycles", "1", "--address", "1,2,3,4"} << line);
        ASSERT_EQ(monitor.exitCode, 0) << monitor.err.toStdString();
        const ToolRun scan = kxctl(QStringList{"scan", "--range", "1-4"} << line);
        EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
        for (const char* found : {"01H ", "02H ", "03H ", "04H "})
            EXPECT_TRUE(scan.out.contains(QLatin1String(found))) << found << "\n" << scan.out.toStdString();
    }
}

TEST_F(KxctlLineFaults, MonitorRunsInARowReportNoError)
{
    // Each run may quit with its last poll still being answered; the next
    // one opens the line into that tail and must not take it for a reply.
    startSim({"1:KXA", "2:KXB", "3:KXC", "4:KX3"}, {"--wire-time", "on"});
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        const ToolRun r = kxctl(QStringList{"monitor", "--settings", Word(36), "--address", "2", "--cycles", "12"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.trimmed().isEmpty()) << r.err.toStdString();
        EXPECT_EQ(r.out.count(QStringLiteral("\n")), 12) << r.out.toStdString();
    }
}

TEST_F(KxctlLineFaults, UploadFromAControllerThatSendsEveryReplyTwiceGivesTheCleanFile)
{
    // Each copy runs into the next request unless the line settles after
    // replies once it is seen to send them: then every step would be
    // rejected and retried, and the upload would take many times as long.
    const QStringList line{"--port", QString::number(Com), "--line", "9600-7E1-ASCII", "--address", "2"};
    const auto upload = [&](const QStringList& faults, const QString& out, qint64* tookMs) {
        startSim({"2:KXB"}, faults);
        QElapsedTimer took;
        took.start();
        const ToolRun r = kxctl(QStringList{"upload", "--out", m_dir.filePath(out)} << line, 90000);
        *tookMs = took.elapsed();
        stopSim();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QFile f(m_dir.filePath(out));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    qint64 cleanMs = 0, twiceMs = 0;
    const QByteArray clean = upload({}, QStringLiteral("clean.par"), &cleanMs);
    ASSERT_FALSE(clean.isEmpty());
    const QByteArray twice = upload({"--faults", "glue=1"}, QStringLiteral("twice.par"), &twiceMs);
    EXPECT_EQ(twice, clean);
    EXPECT_LT(twiceMs, 10000) << "clean: " << cleanMs << " ms";
}
