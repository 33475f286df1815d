// The command-line tools against kxsim over a real pseudo-terminal: the same
// bytes, timers and line settings a technician's session goes through.
#include "KxsimProcess.h"
#include "ramp/RampProgramFile.h"
#include "ramp/RampTexts.h"

#include "monitor/link/MonitorLink.h"
#include "support/MonitorLinkTestAccess.h"
#include "serial/Clock.h"
#include "serial/PortMap.h"
#include "serial/QtSerialPort.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <tuple>

namespace {

using KxsimLine = kx::test::KxsimProcess;
using kx::test::ToolRun;

// Low byte of a settings word. The baud rate sits in units of 16 (2 for 9600, 3 for 19200, 4 for
// 38400), the character format in the low digit (4 for 7E1, 2 for 8N1), and 128 marks RTU. So
// 9600-7E1-ASCII is 2 * 16 + 4 = 36.
constexpr int Ascii9600_7E1 = 36;
// 64 + 2 + 128 = 194. Leaving out the 128 would name the ASCII line with the same baud rate and
// format.
constexpr int Rtu38400_8N1 = 4 * 16 + 2 + 128;

TEST_F(KxsimLine, SendGetsAReplyInAsciiAndRtuAndTimesOutWhenNobodyAnswers)
{
    // Station 1 names no line and is reached below at 9600-7E1-ASCII; station 7 has its own. One
    // port thus serves both halves of the test, and the settings each send passes decide who can
    // answer.
    startSim({QStringLiteral("1:KXA"), QStringLiteral("7:KXC:38400-8N1-RTU")});

    // Read two words from 0x4700 of station 1, composed as the tester does.
    const ToolRun compose = kxctl({QStringLiteral("compose"), QStringLiteral("01"), QStringLiteral("read"),
                               QStringLiteral("4700"), QStringLiteral("2")});
    ASSERT_EQ(compose.exitCode, 0);
    // The second line repeats the check byte alone. It is the LRC: 01 + 03 + 47 + 00 + 00 + 02 =
    // 4D hex, and its two's complement is B3.
    EXPECT_EQ(compose.out, QStringLiteral(":010347000002B3\nB3\n"));

    const ToolRun ascii = kxctl({QStringLiteral("send"), QStringLiteral("--settings"), Word(Ascii9600_7E1),
                             QStringLiteral(":010347000002B3")});
    EXPECT_EQ(ascii.exitCode, 0) << ascii.err.toStdString();
    // ":" 01 03 04, two words and the LRC: 17 characters (19 on the wire with CR LF).
    EXPECT_TRUE(ascii.out.startsWith(QStringLiteral(":010304"))) << ascii.out.toStdString();
    EXPECT_EQ(ascii.out.trimmed().size(), 17);

    // The RTU controller answers only at its own line settings.
    const ToolRun rtuCompose = kxctl({QStringLiteral("compose"), QStringLiteral("--rtu"), QStringLiteral("07"),
                                  QStringLiteral("read"), QStringLiteral("4700"), QStringLiteral("2")});
    ASSERT_EQ(rtuCompose.exitCode, 0);
    // Only the first line is the frame; the check follows on the second. It must not be trimmed:
    // send wants an RTU frame with its leading blank and refuses it otherwise.
    const QString rtuFrame = rtuCompose.out.section(u'\n', 0, 0);
    const ToolRun rtuSend = kxctl({QStringLiteral("send"), QStringLiteral("--settings"), Word(Rtu38400_8N1), rtuFrame});
    EXPECT_EQ(rtuSend.exitCode, 0) << rtuSend.err.toStdString();
    EXPECT_TRUE(rtuSend.out.startsWith(QStringLiteral("070304"))) << rtuSend.out.toStdString();
    EXPECT_EQ(rtuSend.out.trimmed().size(), 2 * 9);  // 7 bytes of data and the CRC

    // Station 9 is not on the bus, so the frame is well formed but nobody answers. The time-out
    // text is expected on standard output, where a reply would stand, and only exit status 1 tells
    // the two apart.
    const ToolRun silent = kxctl({QStringLiteral("send"), QStringLiteral("--settings"), Word(Ascii9600_7E1),
                              QStringLiteral(":090347000002AB")});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_EQ(silent.out.trimmed(), QStringLiteral("Received Data Timeout !"));
}

TEST_F(KxsimLine, LineOptionAndTraceOfEveryFrame)
{
    startSim({QStringLiteral("7:KXC:38400-8N1-RTU")});
    // The leading blank belongs to the frame text. The shifted case below removes it with mid(1)
    // to show that it is required.
    const QString frame = QStringLiteral(" 070347000002D0D9");  // read 2 words from 0x4700 of station 7

    // --line written as kxsim writes it stands for the settings word.
    const ToolRun rtu = kxctl({QStringLiteral("send"), QStringLiteral("--port"), QString::number(Com),
                               QStringLiteral("--line"), QStringLiteral("38400-8N1-RTU"), QStringLiteral("--trace"),
                               frame});
    ASSERT_EQ(rtu.exitCode, 0) << rtu.err.toStdString();
    const QStringList lines = rtu.err.split(u'\n', Qt::SkipEmptyParts);
    // Exactly one request and one reply, with nothing else on standard error. The ASSERT also
    // guards the two indexed accesses below.
    ASSERT_EQ(lines.size(), 2) << rtu.err.toStdString();
    // The request is fixed, so each byte is spelled out, CRC included. Only the time stamp is left
    // open.
    const QRegularExpression sent(QStringLiteral(
        "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} main -> +7 07 03 47 00 00 02 D0 D9 \\| read 4700H \\(PV\\) ×2 \\| CRC ok$"));
    // The register contents are not known beforehand, so only the shape is checked: after the byte
    // count 04 come six bytes, which are two data words and the CRC, and the decoded part repeats
    // just the two words.
    const QRegularExpression got(QStringLiteral(
        "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} main <- +7 07 03 04( [0-9A-F]{2}){6} \\| reply 2 words:( [0-9A-F]{4}){2} \\| CRC ok$"));
    EXPECT_TRUE(sent.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(got.match(lines[1]).hasMatch()) << lines[1].toStdString();

    // Without its blank the text would go out shifted by one digit: nothing is sent.
    const ToolRun shifted = kxctl({QStringLiteral("send"), QStringLiteral("--port"), QString::number(Com),
                                   QStringLiteral("--line"), QStringLiteral("38400-8N1-RTU"), QStringLiteral("--trace"),
                                   frame.mid(1)});
    EXPECT_NE(shifted.exitCode, 0);
    // No arrow to the line in the trace proves that the frame was rejected before any byte was
    // written, not merely that it went unanswered.
    EXPECT_FALSE(shifted.err.contains(QStringLiteral(" -> "))) << shifted.err.toStdString();
    EXPECT_TRUE(shifted.err.contains(QStringLiteral("such as ' 070347000002D0D9'"))) << shifted.err.toStdString();

    // An ASCII frame shows as text too; a missing reply is a line of its own.
    const ToolRun silent = kxctl({QStringLiteral("send"), QStringLiteral("--port"), QString::number(Com),
                                  QStringLiteral("--line"), QStringLiteral("9600-7E1-ASCII"), QStringLiteral("--trace"),
                                  QStringLiteral(":090347000002AB")});
    EXPECT_EQ(silent.exitCode, 1);
    // The argument has 15 characters but the trace shows 17 bytes: send adds the closing 0D 0A
    // itself, and the quoted text leaves them out.
    EXPECT_TRUE(silent.err.contains(QStringLiteral(" -> ") + QStringLiteral("  9 3A 30 39")
                                    + QStringLiteral(" 30 33 34 37 30 30 30 30 30 32 41 42 0D 0A  \":090347000002AB\"")
                                    + QStringLiteral(" | read 4700H (PV) ×2 | LRC ok")))
        << silent.err.toStdString();
    // Nothing came in, so there is no station to name: a question mark stands where the address
    // would be, and the text after the marks is the one send reports.
    EXPECT_TRUE(silent.err.contains(QStringLiteral(" <-   ? | no reply  !! Received Data Timeout !")))
        << silent.err.toStdString();

    // The monitor's engine notes what was wrong with a reply on its line.
    stopSim();
    // Faults are arguments of the simulator process, so it has to be stopped and started again to
    // get them. The controller stays the same; only its replies now fail the check.
    startSim({QStringLiteral("7:KXC:38400-8N1-RTU")}, {QStringLiteral("--faults"), QStringLiteral("crc=1")});
    const ToolRun bad = kxctl({QStringLiteral("params"), QStringLiteral("--address"), QStringLiteral("7"),
                               QStringLiteral("--port"), QString::number(Com), QStringLiteral("--line"),
                               QStringLiteral("38400-8N1-RTU"), QStringLiteral("--trace"), QStringLiteral("--timeout"),
                               QStringLiteral("2")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("  !! Received checksum error !!!"))) << bad.err.left(2000).toStdString();

    // Wrong or conflicting line options are argument errors.
    for (const QStringList& args : {QStringList{QStringLiteral("--line"), QStringLiteral("9600-9X1-ASCII")},
                                    QStringList{QStringLiteral("--line"), QStringLiteral("9600-7E1-ASCII"),
                                                QStringLiteral("--settings"), Word(Ascii9600_7E1)}}) {
        // The second case is refused although both options describe the same line, 36 being
        // 9600-7E1-ASCII: giving the line twice is an error in itself. Status 2 separates bad
        // arguments from status 1, a command that ran and failed.
        const ToolRun r = kxctl(QStringList{QStringLiteral("send")} + args + QStringList{frame});
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: kxctl send"))) << r.err.toStdString();
    }
}

TEST_F(KxsimLine, MonitorParamsAndSetOnTheDemoBus)
{
    startSim({QStringLiteral("1:KXA"), QStringLiteral("2:KXB"), QStringLiteral("3:KXC"), QStringLiteral("4:KX3")});
    // The commands in this test give neither a port nor a line, so they depend on the settings
    // word in this file.
    QFile settings(m_dir.filePath(QStringLiteral("SETKX.$$$")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(Word(Ascii9600_7E1).toLatin1());
    // QFile buffers what it writes. The file has to be closed before kxctl, a separate process,
    // can be sure to find the word in it.
    settings.close();

    const ToolRun mon = kxctl({QStringLiteral("monitor"), QStringLiteral("--address"), QStringLiteral("1,2,3,4"),
                           QStringLiteral("--cycles"), QStringLiteral("2")});
    ASSERT_EQ(mon.exitCode, 0) << mon.err.toStdString() << mon.out.toStdString();
    // The monitor reports a letter for each controller type: A, B and C for KXA, KXB and KXC, but
    // G for KX3.
    for (const char* model : {"model=A", "model=B", "model=C", "model=G"})
        EXPECT_TRUE(mon.out.contains(QLatin1String(model))) << model << "\n" << mon.out.toStdString();

    const ToolRun params = kxctl({QStringLiteral("params"), QStringLiteral("--address"), QStringLiteral("4")});
    ASSERT_EQ(params.exitCode, 0) << params.err.toStdString();
    EXPECT_TRUE(params.out.contains(QStringLiteral("SV = "))) << params.out.toStdString();

    // Each of the four controller types takes the write, since a set that works for one type says
    // nothing about the others. The value has a decimal place, so a lost or misplaced decimal
    // point would show in the printed text.
    for (const char* address : {"1", "2", "3", "4"}) {
        const ToolRun set = kxctl({QStringLiteral("set"), QStringLiteral("--address"), QLatin1String(address),
                               QStringLiteral("SV"), QStringLiteral("85.5")});
        EXPECT_EQ(set.exitCode, 0) << address << ": " << set.err.toStdString();
        EXPECT_EQ(set.out.trimmed(), QStringLiteral("85.5")) << address;
    }

    // The text is not a number. This counts as a refused value with status 1 and a message, not as
    // a usage error with status 2.
    const ToolRun refused = kxctl({QStringLiteral("set"), QStringLiteral("--address"), QStringLiteral("1"),
                               QStringLiteral("SV"), QStringLiteral("12a")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_FALSE(refused.err.isEmpty());
}

TEST_F(KxsimLine, AWriteTheControllerRefusesNamesThatController)
{
    // The fault is tied to station 2 and register 4701 hex, the one a set of SV runs into. Station
    // 1 stays without faults, so the second set shows that the value itself is acceptable.
    startSim({QStringLiteral("1:KXB"), QStringLiteral("2:KXC")},
             {QStringLiteral("--faults"), QStringLiteral("refuse@2=4701")});
    QFile settings(m_dir.filePath(QStringLiteral("SETKX.$$$")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(Word(Ascii9600_7E1).toLatin1());
    settings.close();

    const ToolRun refused = kxctl({QStringLiteral("set"), QStringLiteral("--address"), QStringLiteral("2"),
                                   QStringLiteral("SV"), QStringLiteral("50")});
    EXPECT_EQ(refused.exitCode, 1);
    // The message must lead with type, version and station, so that on a shared bus the user can
    // tell which controller refused.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("KXC V2.10 at 02H: "))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("value out of range"))) << refused.err.toStdString();
    // The other controller takes the same value.
    const ToolRun other = kxctl({QStringLiteral("set"), QStringLiteral("--address"), QStringLiteral("1"),
                                 QStringLiteral("SV"), QStringLiteral("50")});
    EXPECT_EQ(other.exitCode, 0) << other.err.toStdString();
}

TEST_F(KxsimLine, MonitorEndsWithStatusThreeWhenTheControllersGoAway)
{
    startSim({QStringLiteral("1:KXB")}, {QStringLiteral("--faults"), QStringLiteral("vanish@1=5")});
    QFile settings(m_dir.filePath(QStringLiteral("SETKX.$$$")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(Word(Ascii9600_7E1).toLatin1());
    settings.close();

    // The cycle count is far more than the station lives to answer. Were it small, the monitor
    // could complete its cycles and end with status 0 before the time-outs were counted.
    const ToolRun mon = kxctl({QStringLiteral("monitor"), QStringLiteral("--address"), QStringLiteral("1"),
                           QStringLiteral("--cycles"), QStringLiteral("1000")});
    EXPECT_EQ(mon.exitCode, 3) << mon.out.toStdString() << mon.err.toStdString();
    // The time-out names the controller it was counted for.
    EXPECT_TRUE(mon.out.contains(QStringLiteral("slot=1 address=1: Received data time out error")))
        << mon.out.toStdString();
}

TEST_F(KxsimLine, MonitorEndsWithStatusThreeAtOnceWhenThePortGoesAway)
{
    startSim({QStringLiteral("1:KXB")});
    QProcess mon;
    // Started without waiting for its end and without --cycles: the monitor would run on by
    // itself, so only the loss of the port can finish it.
    startKxctl(mon, {QStringLiteral("monitor"), QStringLiteral("--settings"), Word(Ascii9600_7E1),
                     QStringLiteral("--address"), QStringLiteral("1")});
    ASSERT_TRUE(mon.waitForStarted(5000));
    // The port may be taken away only after a value line has come out. Earlier than that, the test
    // could hit the opening of the port instead of a running poll.
    const QByteArray out = ReadUntil(mon, "slot=1");
    ASSERT_TRUE(out.contains("slot=1")) << out.toStdString();

    expectEndsOnLostPort(mon, QStringLiteral("COM6 ("));
}

namespace {
// Processor time used so far by this process, user and system together, in milliseconds.
// Microseconds are added before the division: 1 s 250000 µs and 0 s 30000 µs give 1000 + 280 =
// 1280. Only the difference of two calls is of use. The simulator is a child process and is not
// counted by RUSAGE_SELF.
qint64 CpuMs()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000LL + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000;
}

// Keeps this thread's event loop running for the given time. The link under test lives in this
// process and needs its timers and port events delivered; a plain sleep would hold them back, and
// a busy retry loop would go unseen by the processor time check.
void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Records what the link reports: the number of finished poll cycles, which only grows, and the
// text of each port loss, so that a loss reported twice can be told from one reported once.
struct LossView : kx::MonitorView {
    int cycles = 0;
    QStringList lost;
    void pollCycleCompleted() override { ++cycles; }
    void portLost(const QString& t) override { lost << t; }
};
}  // namespace

TEST_F(KxsimLine, EngineIdlesWhileThePortIsGoneAndConnectsAgainWhenItIsBack)
{
    using namespace kx;
    startSim({QStringLiteral("1:KXB")});
    const QString dir = ports();
    // The port map is discovered anew at each call rather than kept. The restarted simulator may
    // have another pseudo-terminal behind COM6, and a map read once would still point to the old
    // device.
    QtSerialPort serial([dir](int com) { return PortMap::Discover(dir, {}).deviceFor(com); });
    CommSettings settings;
    // The port number goes into the high byte: for COM6 this is 6 * 256 + 36 = 1572. The word must
    // be unpacked afterwards, before the settings are handed to the link.
    settings.CommSettingsWord = Com * 256 + Ascii9600_7E1;
    settings.UnpackSettingsWord();
    LinkTiming timing;
    MonitorLink link(serial, SystemClock::instance(), settings, timing);
    MonitorLinkState& state = MonitorLinkTestAccess::state(link);
    LossView view;
    link.setView(&view);
    link.ResetMonitorState();
    link.SetSlotAddress(0, 1);
    ASSERT_TRUE(link.ConnectSlot(0)) << link.errorText().toStdString();
    // One whole cycle has to be completed first, so that the kill below strikes a link which is
    // really polling.
    ASSERT_TRUE(kx::test::WaitUntil([&] { return view.cycles >= 1; }, 20000));
    EXPECT_FALSE(serial.lowLatency());  // a pseudo-terminal refuses it; the port works all the same

    // kill() sends SIGKILL, so the simulator gets no chance to tidy up. The terminal simply hangs
    // up, much as when an adapter is pulled out.
    m_sim.kill();
    m_sim.waitForFinished(5000);
    QElapsedTimer t;
    t.start();
    // Runs events in short slices so the elapsed time stays close to the moment of the report. The
    // limit of 5 s only ends a failed run; the demand on the link is the 1 s checked below.
    while (view.lost.isEmpty() && t.elapsed() < 5000)
        RunEventsFor(10);
    ASSERT_EQ(view.lost.size(), 1);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(view.lost[0].startsWith(QStringLiteral("COM6 (/dev/pts/"))) << view.lost[0].toStdString();
    EXPECT_EQ(state.connectedCount, 0);
    EXPECT_FALSE(serial.isOpen());
    // The loss must also give up the ownership of the port, not just close the device; otherwise
    // the port would still count as taken when the link connects again.
    EXPECT_EQ(timing.PortOwner, OwnerNone);

    // While the device is gone nothing runs: no failed writes in a loop.
    const qint64 cpuBefore = CpuMs();
    // Events must run during the measurement, or a link that kept retrying would look idle. Less
    // than 100 ms of processor time in 1000 ms means under a tenth of one core.
    RunEventsFor(1000);
    EXPECT_LT(CpuMs() - cpuBefore, 100);

    startSim({QStringLiteral("1:KXB")});
    // Taken before the new connection, because the counter still holds the cycles from before the
    // loss. Only a count above this one proves that polling has resumed.
    const int cycles = view.cycles;
    ASSERT_TRUE(link.ConnectSlot(0)) << link.errorText().toStdString();
    EXPECT_TRUE(kx::test::WaitUntil([&] { return view.cycles > cycles; }, 20000));
    // The view is declared after the link and so is destroyed before it. The link has to let go of
    // the pointer first.
    link.setView(nullptr);
    link.CloseMonitorPort();
}

// A client that dies by a signal leaves the line as it had set it; the next
// program must still open the port and be answered, with other settings too.
TEST_F(KxsimLine, APortOpensAgainAfterItsClientWasKilled)
{
    startSim({QStringLiteral("1:KXB"), QStringLiteral("2:KX3:38400-8N1-RTU")});
    const ToolRun rtuCompose = kxctl({QStringLiteral("compose"), QStringLiteral("--rtu"), QStringLiteral("02"),
                                      QStringLiteral("read"), QStringLiteral("4700"), QStringLiteral("2")});
    ASSERT_EQ(rtuCompose.exitCode, 0);
    const QString rtuFrame = rtuCompose.out.section(u'\n', 0, 0);
    // SIGKILL cannot be caught at all, and SIGSEGV stands for a crash. In neither case does the
    // client go through its normal closing of the port.
    for (int signal : {SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(signal);
        QProcess mon;
        startKxctl(mon, {QStringLiteral("monitor"), QStringLiteral("--settings"), Word(Rtu38400_8N1),
                         QStringLiteral("--address"), QStringLiteral("2")});
        ASSERT_TRUE(mon.waitForStarted(5000));
        // Model G is the KX3 at station 2, so by now the client has set the line to 38400 RTU and
        // been answered there. That is the state the next program inherits.
        ASSERT_TRUE(ReadUntil(mon, "model=G").contains("model=G")) << mon.readAllStandardError().toStdString();
        ::kill(pid_t(mon.processId()), signal);
        // Waits until the process has ended, so that its exit status is valid and its hold on the
        // port is gone before the next client opens it.
        ASSERT_TRUE(mon.waitForFinished(5000));
        EXPECT_EQ(mon.exitStatus(), QProcess::CrashExit);

        // The first client needs settings other than those left behind, the second goes back to
        // the same ones. Each pair of word and frame reaches a different station, so the start of
        // the reply shows who answered.
        for (const auto& [word, frame, reply] :
             {std::tuple {Word(Ascii9600_7E1), QStringLiteral(":010347000002B3"), QStringLiteral(":010304")},
              std::tuple {Word(Rtu38400_8N1), rtuFrame, QStringLiteral("020304")}}) {
            const ToolRun again = kxctl({QStringLiteral("send"), QStringLiteral("--settings"), word, frame});
            EXPECT_EQ(again.exitCode, 0) << again.err.toStdString() << again.out.toStdString();
            EXPECT_TRUE(again.out.startsWith(reply)) << again.out.toStdString() << again.err.toStdString();
        }
    }
}

TEST_F(KxsimLine, SimulatorRemovesItsLinkOnSigterm)
{
    startSim({QStringLiteral("1:KXA")});
    stopSim();
    // Status 0 means that the simulator ended by its own exit path, which is where the link under
    // the ports directory gets removed. A stale link would offer later programs a dead port.
    EXPECT_EQ(m_sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(ports()).filePath(QStringLiteral("COM6"))));
}

TEST_F(KxsimLine, RampReadWriteShowAndPlotOnKx3AndKxc)
{
    startSim({QStringLiteral("3:KXC"), QStringLiteral("4:KX3")});
    QFile settings(m_dir.filePath(QStringLiteral("SETKX.$$$")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(Word(Ascii9600_7E1).toLatin1());
    settings.close();
    auto path = [&](const char* name) { return m_dir.filePath(QLatin1String(name)); };
    auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // The order matters: station 3 comes last, so after the loop p.r$s holds the KXC layout, which
    // the refusal check then tries to write to the KX3 at station 4.
    for (const char* address : {"4", "3"}) {
        SCOPED_TRACE(address);
        const kx::RampLayout layout{QLatin1String(address) == QLatin1String("4")};
        kx::RampSoakProgram p;
        for (int k = 0; k < layout.entries(); ++k) {
            // Each entry gets its own set value, from -200 upwards and through 0 at k = 20, so
            // swapped entries or a lost sign would change the file read back.
            p.StepSV[k] = 10 * k - 200;
            // Kept below 60 so that the time stays within the minutes: k = 59 gives 59 and k = 60
            // starts at 0 again. The text check below relies on this with its fixed 00: for the
            // hours.
            p.StepTime[k] = k % 60;
        }
        p.StartPattern = 1;
        p.StartStep = layout.sixteen ? 2 : 0;
        p.StepMax[1] = 3;
        p.LoopCount[1] = 2;
        p.LinkPattern[1] = 0;
        // Ends the chain: the program starts in pattern 1, which links to pattern 0, which links
        // to the end. Pattern 2 is therefore never entered, which is why show must mark it as not
        // reached.
        p.LinkPattern[0] = layout.endCode();
        const QByteArray image = kx::RampProgramFile::toBytes(p, layout);
        QFile f(path("p.r$s"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
        f.close();

        const ToolRun write = kxctl({QStringLiteral("ramp"), QStringLiteral("write"), QStringLiteral("--address"),
                                     QLatin1String(address), path("p.r$s")});
        ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
        const ToolRun read = kxctl({QStringLiteral("ramp"), QStringLiteral("read"), QStringLiteral("--address"),
                                    QLatin1String(address), QStringLiteral("--out"), path("back.r$s")});
        ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
        // The bytes made here went to the controller and came back through a second run, so
        // equality covers both directions. A file that cannot be opened yields an empty array and
        // fails the comparison.
        EXPECT_EQ(bytes(path("back.r$s")), image);

        const ToolRun show = kxctl({QStringLiteral("ramp"), QStringLiteral("show"), path("back.r$s")});
        ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
        EXPECT_TRUE(show.out.contains(QStringLiteral("pattern 1: step max 3, loop count 2, link Pat. 0\n")))
            << show.out.toStdString();
        EXPECT_TRUE(show.out.contains(QStringLiteral("pattern 2: step max 0, loop count 0, link Pat. 0 (not reached)")))
            << show.out.toStdString();
        const int k = layout.entry(1, 2);
        // The value is set right-aligned in 7 columns, and the minutes are padded to two digits,
        // so 5 becomes 05. SvText supplies the value text so that its notation is not repeated
        // here.
        EXPECT_TRUE(show.out.contains(QStringLiteral("  step  2: %1 00:%2")
                                          .arg(kx::ramp::SvText(p.StepSV[k]), 7)
                                          .arg(p.StepTime[k], 2, 10, QLatin1Char('0'))))
            << show.out.toStdString();

        const ToolRun plot = kxctl({QStringLiteral("ramp"), QStringLiteral("plot"), path("back.r$s"),
                                    QStringLiteral("--out"), path("curve.png")});
        ASSERT_EQ(plot.exitCode, 0) << plot.err.toStdString();
        const QImage picture(path("curve.png"));
        // The width depends on the layout, the height does not. If no picture had been written,
        // the null image would have size 0 x 0 and fail here.
        EXPECT_EQ(picture.size(), QSize(layout.sixteen ? 1000 : 560, 95));
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::black));
    }

    // A file of the other layout is refused before anything is sent.
    const ToolRun refused = kxctl({QStringLiteral("ramp"), QStringLiteral("write"), QStringLiteral("--address"),
                                   QStringLiteral("4"), path("p.r$s")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("File data length or content error !"))) << refused.err.toStdString();
    const ToolRun missing = kxctl({QStringLiteral("ramp"), QStringLiteral("show"), path("none.r$s")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("none.r$s: No such file or directory"))) << missing.err.toStdString();
    // Reading without --out leaves no place for the program, which is a usage error. A file with
    // the wrong content, as above, gives status 1 instead.
    const ToolRun usage = kxctl({QStringLiteral("ramp"), QStringLiteral("read"), QStringLiteral("--address"),
                                 QStringLiteral("4")});
    EXPECT_EQ(usage.exitCode, 2);
}

}  // namespace

TEST_F(KxsimLine, ScanFindsTwoLineSettingsAndSetLineMovesOne)
{
    // The two stations differ in baud rate and framing, so no single line setting can find both;
    // the search has to go through the open combinations.
    startSim({QStringLiteral("2:KXC:9600-8N1-ASCII"), QStringLiteral("9:KXB:19200-8N1-RTU")});
    const QString port = QString::number(Com);

    // Baud and framing open over 16 stations: 10 combinations.
    const ToolRun scan = kxctl({QStringLiteral("scan"), QStringLiteral("--port"), port, QStringLiteral("--line"),
                                QStringLiteral("*-8N1-*"), QStringLiteral("--range"), QStringLiteral("01H~10H")});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    // The whole text is compared, so an extra hit, a station found twice or another order of the
    // lines would fail as well as a missing one.
    EXPECT_EQ(scan.out, QStringLiteral("02H 9600,8,N,1,ASCII\n09H 19200,8,N,1,RTU\n"
                                       "Search Completed,Found 2 items\n"));

    const ToolRun set = kxctl({QStringLiteral("set-line"), QStringLiteral("--port"), port,
                               QStringLiteral("--address"), QStringLiteral("2"), QStringLiteral("--line"),
                               QStringLiteral("9600-8N1-ASCII"), QStringLiteral("--new-address"),
                               QStringLiteral("5"), QStringLiteral("--new-line"), QStringLiteral("38400-8N1-RTU")});
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(set.out, QStringLiteral("SET KXC Protocol Success\n"));

    // Asks at the new address and the new line with a separate command, so the success message is
    // not taken at its word. Model C confirms that it is the KXC that was moved.
    const ToolRun mon = kxctl({QStringLiteral("monitor"), QStringLiteral("--settings"), Word(Rtu38400_8N1),
                               QStringLiteral("--address"), QStringLiteral("5"), QStringLiteral("--cycles"),
                               QStringLiteral("1")});
    EXPECT_EQ(mon.exitCode, 0) << mon.err.toStdString();
    EXPECT_TRUE(mon.out.contains(QStringLiteral("address=5 model=C"))) << mon.out.toStdString();

    // Nobody is left at the old place.
    const ToolRun gone = kxctl({QStringLiteral("set-line"), QStringLiteral("--port"), port,
                                QStringLiteral("--address"), QStringLiteral("2"), QStringLiteral("--line"),
                                QStringLiteral("9600-8N1-ASCII"), QStringLiteral("--new-address"),
                                QStringLiteral("6")});
    // A station that does not answer gives status 1 with a text on standard output; the bad
    // arguments below give status 2.
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.out, QStringLiteral("Timeout error,Fail to changed\n"));
    const ToolRun bad = kxctl({QStringLiteral("set-line"), QStringLiteral("--address"), QStringLiteral("300")});
    EXPECT_EQ(bad.exitCode, 2);
}

// At 2400 baud an ASCII answer takes longer on the wire than the search
// waits for silence; the search finds it because its first byte comes one
// character after the turnaround, as on a real line, and each byte restarts
// the wait.
TEST_F(KxsimLine, ScanFindsA2400BaudAsciiControllerWithWireTiming)
{
    // Without wire timing the reply would arrive in one go and the case would not occur. A
    // character here has 1 + 7 + 1 + 2 = 11 bits, so a one-word ASCII reply of 15 characters takes
    // 165 / 2400 s, about 69 ms.
    startSim({QStringLiteral("2:KXB:2400-7O2-ASCII")}, {QStringLiteral("--wire-time"), QStringLiteral("on")});
    const ToolRun scan = kxctl({QStringLiteral("scan"), QStringLiteral("--port"), QString::number(Com),
                                QStringLiteral("--line"), QStringLiteral("2400-7O2-ASCII"), QStringLiteral("--range"),
                                QStringLiteral("1-3")});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_EQ(scan.out, QStringLiteral("02H 2400,7,O,2,ASCII\nSearch Completed,Found 1 items\n"));
}

// From odd parity to none with the synchronise write: the second write goes
// out at the new settings, and the line must see them, not the odd flag the
// first ones left behind.
TEST_F(KxsimLine, SetLineWithSyncLeavesOddParityForNone)
{
    // Two controllers share the old line, but set-line addresses only station 2. Station 3 is
    // there to show whether the synchronise write reaches the others.
    startSim({QStringLiteral("2:KXC:19200-8O1-RTU"), QStringLiteral("3:KXC:19200-8O1-RTU")});
    const QString port = QString::number(Com);
    const ToolRun set = kxctl({QStringLiteral("set-line"), QStringLiteral("--port"), port,
                               QStringLiteral("--address"), QStringLiteral("2"), QStringLiteral("--line"),
                               QStringLiteral("19200-8O1-RTU"), QStringLiteral("--new-address"),
                               QStringLiteral("5"), QStringLiteral("--new-line"), QStringLiteral("38400-8N2-ASCII"),
                               QStringLiteral("--sync")});
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(set.out, QStringLiteral("SET KXC Protocol Success\n"));

    // Both controllers now listen at the new settings.
    const ToolRun scan = kxctl({QStringLiteral("scan"), QStringLiteral("--port"), port, QStringLiteral("--line"),
                                QStringLiteral("38400-8N2-ASCII"), QStringLiteral("--range"),
                                QStringLiteral("1-8")});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_TRUE(scan.out.contains(QStringLiteral("05H 38400,8,N,2,ASCII\n"))) << scan.out.toStdString();
    // The first hit is the controller moved to address 5. The second can only be the other one,
    // which nobody addressed; without the synchronise write it would still be at the old line and
    // the count would be 1.
    EXPECT_TRUE(scan.out.endsWith(QStringLiteral("Found 2 items\n"))) << scan.out.toStdString();
}

TEST_F(KxsimLine, ScanTakesTheLineOptionsAndEndsWithStatusThreeWhenThePortGoesAway)
{
    // A pseudo-terminal carries no data bits or parity: baud and framing
    // tell the two apart.
    startSim({QStringLiteral("2:KXC:19200-8N1-ASCII"), QStringLiteral("3:KXB:9600-7E1-ASCII")});
    // 3 * 16 + 2 = 50. Without the 128 of RTU this is the line of station 2 only; station 3
    // listens at 9600 and must stay silent in the first scan.
    constexpr int Ascii19200_8N1 = 3 * 16 + 2;
    // --settings searches at the word's line only; --trace shows each probe.
    const ToolRun fixed = kxctl({QStringLiteral("scan"), QStringLiteral("--settings"), Word(Ascii19200_8N1),
                                 QStringLiteral("--range"), QStringLiteral("1-4"), QStringLiteral("--trace")});
    EXPECT_EQ(fixed.exitCode, 0) << fixed.err.toStdString();
    EXPECT_EQ(fixed.out, QStringLiteral("02H 19200,8,N,1,ASCII\nSearch Completed,Found 1 items\n"));
    EXPECT_EQ(fixed.err.count(QStringLiteral(" -> ")), 4) << fixed.err.toStdString();
    // Four probes but a single line for incoming data: the scan does not write a "no reply" line
    // for each silent station, as send does, since silence is its normal case.
    EXPECT_EQ(fixed.err.count(QStringLiteral(" <- ")), 1) << fixed.err.toStdString();
    // The probe for station 2 reads one word from 4701 hex. Its LRC follows from 02 + 03 + 47 + 01
    // + 00 + 01 = 4E, whose two's complement is B2.
    EXPECT_TRUE(fixed.err.contains(QStringLiteral("\":020347010001B2\""))) << fixed.err.toStdString();

    // Baud open: the first combination finds station 3; then the simulator
    // goes away in the middle of the search.
    QProcess scan;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This process is set up by hand, as it must run while the test goes on. It needs the ports
    // directory to find the simulator's port, and the environment has to be set before start().
    env.insert(QStringLiteral("KX_PORTS_DIR"), ports());
    scan.setProcessEnvironment(env);
    scan.setWorkingDirectory(m_dir.path());
    scan.start(QStringLiteral(KXCTL_PATH), {QStringLiteral("scan"), QStringLiteral("--port"), QString::number(Com),
                                            QStringLiteral("--line"), QStringLiteral("*-7E1-ASCII")});
    ASSERT_TRUE(scan.waitForStarted(5000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The output arrives in pieces of any size, so the pieces are collected and the search runs
    // over all of them. The time limit keeps a scan that finds nothing from blocking the test.
    while (!out.contains("03H") && t.elapsed() < 30000) {
        scan.waitForReadyRead(500);
        out += scan.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("03H 9600,7,E,1,ASCII")) << out.toStdString();
    m_sim.kill();
    m_sim.waitForFinished(5000);
    const bool ended = scan.waitForFinished(10000);
    // Ends a scan that hangs before the ASSERT below leaves the test, so that it is not still
    // running when its QProcess is destroyed.
    if (!ended)
        scan.kill();
    ASSERT_TRUE(ended) << "kxctl scan went on after its port was gone";
    EXPECT_EQ(scan.exitCode(), 3);
    // Adds what was printed between the last read and the end. Without it the next check would
    // miss a closing line written after the port was lost.
    out += scan.readAllStandardOutput();
    // The closing line stands for a search that went through all combinations. After a lost port
    // it would pass off a partial result as a complete one.
    EXPECT_FALSE(out.contains("Search Completed")) << out.toStdString();
    const QString err = QString::fromLocal8Bit(scan.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral(") was lost"))) << err.toStdString();
}
