// Runs the kxctl binary: compose against the worked frames, send against a
// pseudo-terminal where the test plays the controller (or stays silent).
#include "codec/Messages.h"
#include "support/PtyPair.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kx;

namespace {
// Tests reach the other programs through this path too, since RunProgram looks in the same folder,
// so KXCTL_PATH moves them all at once. An empty KXCTL_PATH counts as unset.
QString KxctlPath()
{
    const QByteArray env = qgetenv("KXCTL_PATH");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // The test runs from <build>/tests; kxctl is built in <build>.
    const QFileInfo self(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    // For a test at <build>/tests/NAME, dir() is <build>/tests, so the path resolves to
    // <build>/kxctl whatever the working directory is.
    return self.dir().filePath(QStringLiteral("../kxctl"));
}

// What one finished run left behind. The exit code stays -1 when the program could not start,
// crashed or had to be killed, so a test that expects 0, 1 or 2 fails on all three. rawOut is
// filled by Kxctl only; RunProgram leaves it empty.
struct Outcome {
    int exitCode = -1;
    QString out, err;
    QByteArray rawOut;
};

// The constructor starts the process and finish() collects it, so a test can play the controller
// on the line in between. m_empty is declared before m_proc and so destroyed after it: the child
// is gone before its working directory is deleted.
class Kxctl {
public:
    Kxctl(QStringList args, const QString& portsDir = {}, const QString& workDir = {})
    {
        test::EnsureCoreApp();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a directory from the test, both the ports folder and the working directory are
        // the empty temporary one. A SETKX.$$$ lying where the tests are run therefore cannot
        // supply a port or settings.
        env.insert(QStringLiteral("KX_PORTS_DIR"), portsDir.isEmpty() ? m_empty.path() : portsDir);
        m_proc.setProcessEnvironment(env);
        m_proc.setWorkingDirectory(workDir.isEmpty() ? m_empty.path() : workDir);
        m_proc.start(KxctlPath(), args);
    }
    // Waits up to 10 seconds, then kills the program and returns the default Outcome, with -1 and
    // no output. Call it once per object: waiting on a process already known to be finished
    // returns false, so a second call would report -1.
    Outcome finish()
    {
        Outcome r;
        if (!m_proc.waitForFinished(10000)) {
            m_proc.kill();
            m_proc.waitForFinished();
            return r;
        }
        // exitCode() means something only after a normal exit, so a crash is turned into -1 here.
        r.exitCode = m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
        // Reading drains the buffer, so the bytes are taken once and the text is decoded from that
        // copy. Binary output such as a PNG has to be compared through rawOut.
        r.rawOut = m_proc.readAllStandardOutput();
        r.out = QString::fromLocal8Bit(r.rawOut);
        r.err = QString::fromLocal8Bit(m_proc.readAllStandardError());
        return r;
    }

private:
    QTemporaryDir m_empty;
    QProcess m_proc;
};

Outcome Kx(const QStringList& args) { return Kxctl(args).finish(); }

// A program built beside kxctl, run with `env` added to a copy of ours.
Outcome RunProgram(const QString& program, const QStringList& args, const QStringList& unset = {},
            const QStringList& env = {})
{
    test::EnsureCoreApp();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Names are removed before the new ones go in, so a name given in both lists ends up set.
    // Unlike Kxctl, this runner keeps the test's own working directory and sets no ports folder.
    for (const QString& name : unset)
        e.remove(name);
    // Only the first '=' separates name from value: "A=b=c" sets A to "b=c".
    for (const QString& kv : env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(QFileInfo(KxctlPath()).dir().filePath(program), args);
    Outcome r;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A record file of `records` samples of 20.0 on slot 0.
void WriteRecordFile(const QString& path, int records)
{
    QFile r(path);
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on and
    // fails later on the file's absence.
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write(QByteArray::fromHex("050000000000000000000100"));
    QByteArray record(25, '\0');
    // The 200 is the 20.0 named above, counted in tenths. The file comes to 12 + 25 * records
    // bytes, and the QFile destructor flushes it before the caller starts kxctl.
    record[1] = char(200);
    record[24] = 'Z';
    for (int i = 0; i < records; ++i)
        r.write(record);
}
}  // namespace

TEST(Kxctl, BinaryIsThere)
{
    // In the other tests an absent binary shows up only as exit code -1; this one prints the path
    // that was tried.
    ASSERT_TRUE(QFileInfo(KxctlPath()).isExecutable()) << KxctlPath().toStdString();
}

TEST(Kxctl, ComposePrintsTheFrameAndItsChecksum)
{
    // The ASCII checksum is the two's complement of the byte sum: 01+03+47+00+00+02 is 4D, which
    // gives B3. The numbers after the address are hexadecimal, so a count of "10" is sent as 0010.
    // write-bit turns 5 into FF00, and write-multi fills the registers without a value with zeros:
    // three registers, one value, six data bytes.
    struct Case { QStringList args; const char* out; } cases[] = {
        {{"01", "read", "4700", "2"}, ":010347000002B3\nB3\n"},
        {{"--rtu", "01", "read", "4700", "2"}, " 010347000002D0BF\nD0BF\n"},
        {{"01", "write-bit", "10", "0"}, ":010500100000EA\nEA\n"},
        {{"01", "write-bit", "10", "5"}, ":01050010FF00EB\nEB\n"},
        {{"01", "write-multi", "4700", "3", "1234"}, ":0110470000030612340000000059\n59\n"},
        {{"01", "read-bits", "0", "10"}, ":010200000010ED\nED\n"},
        {{"01", "user", "--user-cmd", "03", "4700", "2"}, ":010347000002B3\nB3\n"},
        {{"01", "write", "1", "1f4"}, ":0106000101F403\n03\n"},  // typed in lower case
    };
    for (const Case& c : cases) {
        const Outcome r = Kx(QStringList{"compose"} + QStringList(c.args));
        EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromLatin1(c.out)) << c.args.join(' ').toStdString();
    }
}

TEST(Kxctl, BadArgumentsGetAMessageAndStatus2)
{
    // Each of these must end with status 2, a message on standard error and nothing on standard
    // output, so a script reading the output is not handed an error text as data. The first case
    // is kxctl without any argument.
    const QStringList cases[] = {
        {},
        {"nosuch"},
        {"compose", "01", "read"},
        {"compose", "0G", "read", "4700", "2"},
        {"compose", "01", "fetch", "4700", "2"},
        {"compose", "01", "read", "4700", "22"},
        {"compose", "01", "write-multi", "4700", "A", "1"},
        {"compose", "01", "write-multi", "4700", "3"},
        {"compose", "01", "read", "4700", "2", "5"},
        {"send"},
        {"send", "--port", "13", ":01"},
        {"send", "--settings", "x", ":01"},
        {"send", "--reply-timeout", "5", ":01"},
        {"send", "--reply-timeout", "fast", ":01"},
        {"monitor", "--address", "1", "--", "extra"},
        {"fw", "info", "--odd.kxf"},  // an option, unless "--" comes first
        {"record", "--address", "1", "--out", "-"},
    };
    for (const QStringList& args : cases) {
        const Outcome r = Kx(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
    }
    // A range it cannot take is answered with every form it can.
    for (const char* bad : {"0-5", "9-3", "1-256", "01H~11H", "x"}) {
        // Below 1, backwards, past 255, a hexadecimal pair that is not one of the listed blocks
        // (01H~11H would hold 17 addresses, the block 01H~10H holds 16), and no range at all.
        const Outcome r = Kx({"scan", "--range", bad});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_TRUE(r.err.contains(QStringLiteral("'%1' is not a range").arg(bad))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("FIRST-LAST in decimal (1 <= FIRST <= LAST <= 255")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("01H~10H, 11H~20H, ") && r.err.contains("E1H~F0H, F1H~F7H")) << bad;
    }
    const Outcome help = Kx({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("compose"));
}

TEST(Kxctl, EveryCommandThatTalksToAControllerExplainsLineAndSettings)
{
    // The list is written out by hand, so a new command that talks to a controller has to be added
    // here to be covered.
    for (const char* name : {"send", "monitor", "params", "set", "scan", "set-line", "upload", "download", "par",
                             "menu", "ramp", "record", "fw"}) {
        const Outcome r = Kx({QString::fromLatin1(name), "--help"});
        EXPECT_EQ(r.exitCode, 0) << name;
        // The options are matched as one literal string, so changing their order or wording in one
        // command's usage fails the test.
        EXPECT_TRUE(r.out.contains("[--settings WORD | --line LINE] [--reply-timeout MS] [--trace | --trace-file FILE]"))
            << name << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Give --line or --settings, not both")) << name;
    }
}

namespace {
// A ports directory whose COM1 is the program side of a pseudo-terminal.
struct PtyLine {
    // dir and pty are members and so already exist when this body runs, which is what makes
    // slavePath() usable here. Whether the pseudo-terminal opened is not checked here; tests
    // assert pty.ok() first.
    PtyLine()
    {
        ports = dir.filePath("ports");
        QDir().mkpath(ports);
        QFile::link(pty.slavePath(), ports + "/COM1");
    }
    QTemporaryDir dir;
    test::PtyPair pty;
    QString ports;
};
}  // namespace

TEST(Kxctl, SendShowsTheReplyInBothFramings)
{
    PtyLine line;
    ASSERT_TRUE(line.pty.ok());
    {
        // The settings word carries the port above its low byte: 292 is 1 * 256 + 36, so COM1 with
        // the line settings 36. The frame is typed in lower case and without a line end; the line
        // must carry it in upper case with CR LF.
        Kxctl ascii({"send", "--settings", "292", ":010347000002b3"}, line.ports);  // COM1 9600 7E1 ASCII
        // Reading first makes the test wait until kxctl has opened the port and sent its request;
        // the reply is written only after that.
        EXPECT_EQ(line.pty.readMaster(3000), QByteArray(":010347000002B3\r\n"));
        line.pty.writeMaster(":01030400010002F5\r\n");
        const Outcome r = ascii.finish();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, ":01030400010002F5\n");
    }
    {
        // The settings file of the working directory names the port and RTU.
        QFile f(line.dir.filePath("SETKX.$$$"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("422");  // COM1 9600 8E1 RTU
        f.close();
        // No --settings here: the working directory passed as the last argument is what leads
        // kxctl to the file. The frame has the leading space that compose prints for RTU, and the
        // line carries its eight raw bytes, not the sixteen digits.
        Kxctl rtu({"send", " 010347000002D0BF"}, line.ports, line.dir.path());
        EXPECT_EQ(line.pty.readMaster(3000), QByteArray::fromHex("010347000002D0BF"));
        line.pty.writeMaster(QByteArray::fromHex("010304000100022A32"));
        const Outcome r = rtu.finish();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "010304000100022A32\n");
    }
}

TEST(Kxctl, SendWithoutAnswerTimesOutWithStatus1)
{
    PtyLine line;
    ASSERT_TRUE(line.pty.ok());
    // 36 has no port above its low byte, so --port supplies it.
    Kxctl silent({"send", "--port", "1", "--settings", "36", ":010347000002B3"}, line.ports);
    const Outcome r = silent.finish();
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The time-out text is the result of the command and goes to standard output, with status 1;
    // status 2 is kept for runs that could not begin.
    EXPECT_EQ(r.out, msg::MsgReceivedDataTimeout + "\n");
    // The request is still waiting in the pseudo-terminal after kxctl has ended, which shows that
    // the silence was the controller's and that the frame did go out.
    EXPECT_EQ(line.pty.readMaster(100), QByteArray(":010347000002B3\r\n"));
}

TEST(Kxctl, SendToAPortThatCannotOpenGivesTheSystemText)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("ports"));
    // A link to a plain file: it exists, so it is offered, but it is no tty.
    QFile plain(dir.filePath("notatty"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile::link(plain.fileName(), dir.filePath("ports/COM2"));
    const Outcome r = Kxctl({"send", "--port", "2", "--settings", "36", ":010347000002B3"}, dir.filePath("ports")).finish();
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("COM2")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());

    // Nothing links COM7 in the empty ports folder, so this is a port that does not exist, as
    // against COM2 above, which exists but cannot be opened as a line.
    const Outcome none = Kxctl({"send", "--port", "7", ":010347000002B3"}).finish();
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_FALSE(none.err.isEmpty());
}

TEST(Kxctl, SettingsFileThatIsNoFileOrNamesAMissingPortIsExplained)
{
    QTemporaryDir work;
    // A FIFO in place of the settings file is no file: kxctl must not wait on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(work.filePath("SETKX.$$$")).constData(), 0600), 0);
    // Opening a FIFO for reading blocks until somebody writes. A kxctl that tried would run into
    // the 10 second limit and come back as -1 instead of 2.
    const Outcome fifo = Kxctl({"send", "--port", "7", ":010347000002B3"}, {}, work.path()).finish();
    EXPECT_EQ(fifo.exitCode, 2) << "kxctl hung on the FIFO or failed otherwise";
    // The FIFO has to go before the same name is opened for writing below, or the test itself
    // would block on it.
    ASSERT_TRUE(QFile::remove(work.filePath("SETKX.$$$")));

    // COM12 is not offered here (an empty ports folder and at most a few system ports).
    QFile settings(work.filePath("SETKX.$$$"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // 3108 is 12 * 256 + 36, so the file names COM12.
    settings.write("3108");
    settings.close();
    for (const char* command : {"send", "monitor"}) {
        QStringList args{command};
        if (QLatin1String(command) == QLatin1String("monitor"))
            args << "--address" << "1";
        else
            args << ":010347000002B3";
        const Outcome r = Kxctl(args, {}, work.path()).finish();
        EXPECT_EQ(r.exitCode, 2) << command;
        // The message has to name the file the port came from, the port, and the option that
        // overrides it.
        EXPECT_TRUE(r.err.contains("SETKX.$$$") && r.err.contains("COM12") && r.err.contains("--port"))
            << r.err.toStdString();
    }
}

TEST(Kxctl, ACsvExportThatCannotBeWrittenInFullKeepsTheOlderFile)
{
    QTemporaryDir dir;
    const QString rec = dir.filePath("run.rec"), csv = dir.filePath("run.csv");
    QFile r(rec);
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write(QByteArray::fromHex("050000000000000000000100"));
    QByteArray record(25, '\0');
    record[1] = char(200);
    record[24] = 'Z';
    for (int i = 0; i < 400; ++i)
        r.write(record);
    // Closing flushes all 12 + 400 * 25 = 10012 bytes now. Left open, the rest would be written
    // under the 4096 byte limit set below and fail.
    r.close();
    QFile c(csv);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("older export\n");
    c.close();

    // The export (about 10 kB) meets a disk that takes 4 kB more: kxctl
    // inherits the file size limit.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, because an unprivileged process cannot raise a hard limit
    // again. With SIGXFSZ ignored, which a child inherits across exec, a write past the limit
    // fails with an error instead of killing the writer.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Kxctl run({"rec", "export", rec, "--out", csv});
    // The child took its copy of the limit when it was started in the line above, so the test can
    // lift its own at once. The limit goes back before the signal does, so the test process is not
    // exposed to SIGXFSZ under the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    const Outcome o = run.finish();

    EXPECT_EQ(o.exitCode, 1) << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(QStringLiteral("disk"))) << o.err.toStdString();
    // The old text must be there whole: an export that truncated run.csv before it had written
    // everything would fail here.
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("older export\n"));
}

TEST(Kxctl, AnInputFileThatCannotBeOpenedIsNamedWithTheReasonAndStatus2)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.par");
    // Commands that need a controller are given an address but no port or settings, and must still
    // report the file, so they have to open it before they turn to the line.
    const QStringList cases[] = {
        {"par", "show", missing},
        {"par", "diff", missing, dir.filePath("b.par")},
        {"download", "--address", "1", missing},
        {"fw", "info", missing},
        {"fw", "update", missing},
        {"rec", "export", missing},
        {"rec", "plot", missing, "--out", dir.filePath("x.png")},
        {"menu", "show", missing},
        {"menu", "write", "--address", "1", missing},
        {"ramp", "show", missing},
        {"ramp", "write", "--address", "1", missing},
    };
    for (const QStringList& args : cases) {
        const Outcome r = Kx(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(missing + ": No such file or directory")) << r.err.toStdString();
    }
    // A folder opens but is no file.
    const Outcome folder = Kx({"par", "show", dir.path()});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_TRUE(folder.err.contains(dir.path() + ": Is a directory")) << folder.err.toStdString();
}

TEST(Kxctl, DoubleDashEndsTheOptionsAndOutDashIsStandardOutput)
{
    QTemporaryDir dir;
    // A firmware file whose name looks like an option is read after "--"
    // (and refused for what it holds: status 1, not 2).
    const QString odd = dir.filePath("--odd.kxf");
    QFile f(odd);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();  // empty
    // The bare name works because dir is the working directory. A full path would start with '/'
    // and not look like an option.
    Kxctl oddRun({"fw", "info", "--", "--odd.kxf"}, {}, dir.path());
    const Outcome r = oddRun.finish();
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();

    const QString rec = dir.filePath("run.rec");
    WriteRecordFile(rec, 3);
    const Outcome plain = Kx({"rec", "export", rec});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.out.count('\n'), 4);  // a heading and three samples
    // Standard output is the default, so "--out -" has to give exactly what the run without --out
    // gave.
    const Outcome dash = Kx({"rec", "export", "--out", "-", "--", rec});
    EXPECT_EQ(dash.exitCode, 0) << dash.err.toStdString();
    EXPECT_EQ(dash.out, plain.out);
    const Outcome json = Kx({"--json", "rec", "export", rec, "--out", "-"});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    EXPECT_TRUE(json.out.startsWith('{')) << json.out.toStdString();

    const QString png = dir.filePath("run.png");
    ASSERT_EQ(Kx({"rec", "plot", rec, "--out", png}).exitCode, 0);
    QFile picture(png);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    // The picture is drawn a second time and compared byte for byte, so the plot must come out the
    // same on every run and nothing else may be printed to standard output.
    Kxctl toStdout({"rec", "plot", rec, "--out", "-"});
    const Outcome shown = toStdout.finish();
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.rawOut, picture.readAll());
}

TEST(Kxctl, EveryProgramRefusesWordsAfterHelpOrVersionAndTakesDoubleDash)
{
    // An empty text is contained in any output, so for "ports --" only the status counts. A lone
    // "--" is accepted there, but after --version it is an extra word and is refused.
    struct Case { const char* program; QStringList args; int status; const char* says; } cases[] = {
        {"kxctl", {"--version", "extra"}, 2, "usage: kxctl"},
        {"kxctl", {"--help", "extra"}, 2, "usage: kxctl"},
        {"kxsim", {"--version", "extra"}, 2, "usage: kxsim"},
        {"kxsim", {"--help", "extra"}, 2, "usage: kxsim"},
        {"kxsim", {"--", "extra"}, 2, "unexpected argument 'extra'"},
        {"kxcomm", {"--version", "extra"}, 2, "usage: kxcomm"},
        {"kxcomm", {"--help", "extra"}, 2, "usage: kxcomm"},
        {"kxcomm", {"--", "extra"}, 2, "unexpected argument 'extra'"},
        // A mistyped option is refused before a display is needed.
        {"kxcomm", {"--no-such-option"}, 2, "usage: kxcomm"},
        {"kxcomm", {"-platform"}, 2, "a value is needed after '-platform'"},
        {"kxctl", {"ports", "--"}, 0, ""},
        {"kxcomm", {"--version", "--"}, 2, "usage: kxcomm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.program, c.args.join(' ')).toStdString());
        // No display at all: a program that tried to open one would abort.
        const Outcome r = RunProgram(c.program, c.args, {"DISPLAY", "WAYLAND_DISPLAY"}, {"QT_QPA_PLATFORM=xcb"});
        EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // Only refusals must leave standard output empty; "ports" may list what it finds.
        if (c.status != 0)
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    for (const char* program : {"kxctl", "kxsim", "kxcomm"}) {
        const Outcome v = RunProgram(program, {"--version"});
        EXPECT_EQ(v.exitCode, 0) << program;
        EXPECT_TRUE(v.out.startsWith(QString("%1 ").arg(program))) << v.out.toStdString();
    }
}

TEST(Kxctl, CompletionDataNamesEveryOptionOfEachCommandsUsage)
{
    const Outcome data = Kx({"--completion-data"});
    ASSERT_EQ(data.exitCode, 0);
    // Two descriptions of the same options are compared: the tab-separated completion data and the
    // usage line of each command. The data has one line per action, so a command's options are
    // gathered over all its actions. An option offered under the wrong action of the right command
    // is not noticed.
    QMap<QString, QSet<QString>> offered;  // command -> options over its actions
    QMap<QString, QSet<QString>> json;     // command -> actions that take --json
    for (const QString& line : data.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f[0] != "action")
            continue;
        // Fields up to f[5] are read below, so a short line must stop the test here.
        ASSERT_EQ(f.size(), 6) << line.toStdString();
        // An entry may carry more after '='; only the option's name is compared.
        for (const QString& o : f[5].split(' ', Qt::SkipEmptyParts))
            offered[f[1]] << o.section('=', 0, 0);
        if (f[3] == "json")
            json[f[1]] << f[2];
    }
    const QRegularExpression option("--[a-z][a-z-]*");
    const Outcome help = Kx({"--help"});
    int commands = 0;
    for (const QString& line : help.out.split('\n')) {
        // Commands are the lines of the help indented by exactly two spaces; deeper indented lines
        // do not match.
        const QRegularExpressionMatch m = QRegularExpression("^  ([a-z][a-z-]*)( |$)").match(line);
        if (!m.hasMatch())
            continue;
        ++commands;
        const QString name = m.captured(1);
        const Outcome usage = Kx({name, "--help"});
        // --help is put in beforehand, so the usage line need not spell it out.
        QSet<QString> inUsage{"--help"};
        // Only the first line of the help is searched, so an option mentioned just in the
        // explanation below it does not count, and a usage line broken in two would fail.
        for (auto it = option.globalMatch(usage.out.section('\n', 0, 0)); it.hasNext();)
            inUsage << it.next().captured(0);
        EXPECT_EQ(offered.value(name), inUsage) << name.toStdString();
    }
    // The loop goes by the help alone; this count catches a command that only the completion data
    // knows.
    EXPECT_EQ(commands, offered.size());
    // --json where the command prints JSON, and nowhere else.
    EXPECT_EQ(json.value("menu"), QSet<QString>{"show"});
    EXPECT_EQ(json.value("rec"), QSet<QString>{"export"});
    EXPECT_EQ(json.value("par"), (QSet<QString>{"show", "diff"}));
    EXPECT_FALSE(json.contains("upload"));
}
