// The traffic window's saved .txt and kxctl --trace-file read alike: the same
// exchanges with a kxsim controller, once through the program's tester link
// with the window's list listening, once through kxctl, give the same lines
// but for their time stamps.
#include "KxsimProcess.h"

#include "tester/TesterLink.h"
#include "codec/FrameCodec.h"
#include "codec/LinkTiming.h"
#include "codec/UserPrompts.h"
#include "monitor/link/RegisterNames.h"
#include "serial/PortMap.h"
#include "serial/QtSerialPort.h"
#include "serial/TrafficTap.h"
#include "sim/SimLineSettings.h"
#include "traffic/TrafficLog.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace {

using namespace kx;
using TrafficTrace = kx::test::KxsimProcess;

// The lines without their time of day (the first 12 characters).
QStringList Untimed(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        out << line.mid(12);
    return out;
}

TEST_F(TrafficTrace, SavedTextReadsAsKxctlTrace)
{
    startSim({QStringLiteral("3:KXC:38400-8N1-RTU")});
    const QString line = QStringLiteral("38400-8N1-RTU");
    // Identification (a stable answer), an exception (no such register) and a silent station.
    const QStringList frames = {
        u' ' + BytesToHex(BuildRtuFrame(QByteArray::fromHex("036700120003"))),
        u' ' + BytesToHex(BuildRtuFrame(QByteArray::fromHex("036700990001"))),
        u' ' + BytesToHex(BuildRtuFrame(QByteArray::fromHex("090347000002"))),
    };

    // kxctl, one run per exchange, all into one trace file each.
    QString viaKxctl;
    for (const QString& frame : frames) {
        const QString file = m_dir.filePath(QStringLiteral("kxctl.txt"));
        const test::ToolRun run = kxctl({QStringLiteral("send"), QStringLiteral("--port"), QString::number(Com),
                                         QStringLiteral("--line"), line, QStringLiteral("--trace-file"), file, frame});
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty() || !run.err.contains(QStringLiteral(" -> "))) << "trace went to stderr";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        viaKxctl += QString::fromUtf8(f.readAll());
    }

    // The program's tester link through a tapped port, the window's list listening.
    SimLineSettings parsed;
    ASSERT_TRUE(SimLineSettings::Parse(line, &parsed));
    CommSettings settings = parsed.programSettings(Com);
    settings.UnpackSettingsWord();
    const QString dir = ports();
    QtSerialPort serial([dir](int com) { return PortMap::Discover(dir, {}).deviceFor(com); });
    TrafficTap tap;
    TappedPort port(serial, tap, TrafficLink::Main);
    TrafficLog log(&RegisterNames::Lookup);
    tap.setObserver(&log);
    LinkTiming timing;
    ScriptedPrompts prompts;
    {
        TesterLink link(port, settings, timing, prompts);
        for (const QString& frame : frames) {
            QEventLoop loop;
            QObject::connect(&link, &TesterLink::exchangeFinished, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            ASSERT_TRUE(link.sendClicked(frame)) << prompts.errors.join(u'\n').toStdString();
            loop.exec();
        }
        link.closePanel();
    }
    log.commit();
    const QString saved = m_dir.filePath(QStringLiteral("window.txt"));
    ASSERT_TRUE(log.save(saved));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString viaWindow = QString::fromUtf8(f.readAll());

    const QStringList window = Untimed(viaWindow);
    EXPECT_EQ(window, Untimed(viaKxctl)) << viaWindow.toStdString() << "\n---\n" << viaKxctl.toStdString();
    ASSERT_EQ(window.size(), 6);
    EXPECT_TRUE(window[1].contains(QStringLiteral("| identification: KXC V"))) << window[1].toStdString();
    EXPECT_TRUE(window[3].contains(QStringLiteral("| exception 02 illegal address to function 67"))) << window[3].toStdString();
    EXPECT_EQ(window[5], QStringLiteral(" main <-   ? | no reply  !! Received Data Timeout !"));
}

// A broadcast has no station whose identification would tell its family:
// the trace names its registers by the family whose rules it was sent with.
// A KXB calls 470FH IOffset; a KXA has no name for it.
TEST_F(TrafficTrace, ABroadcastNamesRegistersByTheFamilyItWasSentFor)
{
    startSim({QStringLiteral("1:KXA"), QStringLiteral("2:KXB")});
    const QString par = m_dir.filePath(QStringLiteral("a.par"));
    const QStringList line = {QStringLiteral("--port"), QString::number(Com), QStringLiteral("--line"),
                              QStringLiteral("9600-7E1-ASCII")};
    const test::ToolRun up = kxctl(QStringList {QStringLiteral("upload"), QStringLiteral("--address"),
                                                QStringLiteral("1"), QStringLiteral("--out"), par}
                                   + line);
    ASSERT_EQ(up.exitCode, 0) << up.err.toStdString();
    const test::ToolRun all = kxctl(QStringList {QStringLiteral("download"), QStringLiteral("--address"),
                                                 QStringLiteral("1"), QStringLiteral("--broadcast"),
                                                 QStringLiteral("--yes"), QStringLiteral("--trace"), par}
                                    + line);
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_TRUE(all.err.contains(QStringLiteral("| broadcast write 470FH = 0x"))) << all.err.toStdString();
    EXPECT_FALSE(all.err.contains(QStringLiteral("470FH (IOffset)"))) << all.err.toStdString();
}

}  // namespace
