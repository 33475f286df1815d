// kxctl send, scan and set-line, and the trace, against a line that carries
// more than clean replies: noise before a reply, stray bytes after it, a
// reply sent twice, and a device that never stops sending. Each gets the
// same answer as on a quiet line, or ends within its bounds.
#include "KxsimProcess.h"

#include <QElapsedTimer>
#include <QFile>

using namespace kx::test;

namespace {

class SetupAndTesterLines : public KxsimProcess {
protected:
    QStringList on(const char* line) const
    {
        return {QStringLiteral("--port"), QString::number(Com), QStringLiteral("--line"), QLatin1String(line)};
    }
};

struct Line {
    const char* settings;
    bool rtu;
    const char* read;  // station 1, one register, as the tester's send box takes it
};
const Line Lines[] = {
    {"9600-7E1-ASCII", false, ":010347000001B4"},
    {"38400-8N1-RTU", true, " 01034700000190BE"},
};

}  // namespace

TEST_F(SetupAndTesterLines, RightAnswersAroundNoiseStrayBytesAndDoubledReplies)
{
    for (const Line& l : Lines) {
        for (const char* faults : {"garbage=1", "trailing=1", "glue=1"}) {
            SCOPED_TRACE(std::string(l.settings) + " " + faults);
            const QString suffix = QStringLiteral(":") + QLatin1String(l.settings);
            startSim({"1:KXB" + suffix, "2:KX3" + suffix, "3:KXC" + suffix}, {QStringLiteral("--faults"), QLatin1String(faults)});

            // The reply frame alone: no noise before it, nothing after it.
            const ToolRun send = kxctl(QStringList{"send"} + on(l.settings) + QStringList{QLatin1String(l.read)});
            EXPECT_EQ(send.exitCode, 0) << send.err.toStdString();
            const QString reply = send.out.trimmed();
            EXPECT_TRUE(reply.startsWith(l.rtu ? QStringLiteral("010302") : QStringLiteral(":010302"))) << reply.toStdString();
            EXPECT_EQ(reply.size(), l.rtu ? 14 : 13) << reply.toStdString();

            const ToolRun scan = kxctl(QStringList{"scan"} + on(l.settings) + QStringList{"--range", "1-3"});
            EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
            for (const char* a : {"01H", "02H", "03H"})
                EXPECT_TRUE(scan.out.contains(QLatin1String(a))) << a << "\n" << scan.out.toStdString();

            // The echo is taken from its frame: the change is reported as made.
            const ToolRun set = kxctl(QStringList{"set-line"} + on(l.settings) + QStringList{"--address", "3", "--new-address", "5"});
            EXPECT_EQ(set.exitCode, 0) << set.out.toStdString() << set.err.toStdString();
            const QString moved = QLatin1String(l.rtu ? " 050347000001913A" : ":050347000001B0");
            const ToolRun check = kxctl(QStringList{"send"} + on(l.settings) + QStringList{moved});
            EXPECT_EQ(check.exitCode, 0) << "station 3 did not move to 5: " << check.out.toStdString();
            stopSim();
        }
    }
}

// A device that never stops sending: each command ends by its own bounds,
// and no line of the trace file holds more than the longest frame's bytes.
TEST_F(SetupAndTesterLines, ALineThatNeverFallsQuietEndsEachCommandAndBoundsTheTrace)
{
    for (const char* babble : {"babble=0", "babble=200"}) {
        SCOPED_TRACE(babble);
        startSim({QStringLiteral("1:KXB")}, {QStringLiteral("--faults"), QLatin1String(babble)});
        const QString trace = QDir(ports()).filePath(QStringLiteral("../trace.txt"));
        QElapsedTimer t;
        t.start();
        const ToolRun send = kxctl(QStringList{"send"} + on("9600-7E1-ASCII")
                                   + QStringList{"--trace-file", trace, ":010347000001B4"},
                                   30000);
        EXPECT_GE(send.exitCode, 0);
        const ToolRun scan = kxctl(QStringList{"scan"} + on("9600-7E1-ASCII") + QStringList{"--range", "1-2"}, 30000);
        EXPECT_GE(scan.exitCode, 0);
        EXPECT_LT(t.elapsed(), 30000);
        QFile f(trace);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        int lines = 0;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            ++lines;
            // 513 bytes as hex pairs, the time, the link and the meaning.
            EXPECT_LT(line.size(), 513 * 3 + 400);
        }
        EXPECT_GE(lines, 2);
        stopSim();
    }
}
