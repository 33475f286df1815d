// kxsim --make-firmware and kxctl fw against kxsim over a pseudo-terminal:
// made files of each model checked, a KXB in its boot loader and a KXC at
// address 1 updated (the KXC to a protected file's version), each reporting
// the new version afterwards, a wrong code refused, and a port that goes
// midway.
#include "KxsimProcess.h"

#include "codec/FrameCodec.h"

#include <QRegularExpression>

namespace {

using kx::test::ToolRun;

class FirmwareLine : public kx::test::KxsimProcess {
protected:
    static constexpr int Ascii9600_7E1 = 36;

    QString make(const QString& name, const QStringList& options)
    {
        const QString path = m_dir.filePath(name);
        QProcess p;
        p.start(QStringLiteral(KXSIM_PATH), QStringList {"--make-firmware", path} + options);
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }
    static QStringList Lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }
    // The version word from the identification reply of `address`.
    QString identify(int address)
    {
        const QByteArray body = QByteArray::fromHex("6700120003").prepend(char(address));
        const QString frame = QString::fromLatin1(kx::BuildAsciiFrame(body).trimmed());
        const ToolRun r = kxctl({"send", "--settings", Word(Ascii9600_7E1), frame});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.trimmed().mid(15, 4);  // :AA 67 06 0002 FFFF VVVV
    }
};

TEST_F(FirmwareLine, MadeFilesAreCheckedAndBothModelsUpdated)
{
    const QString kxb = make("b.kxf", {"--model", "KXB", "--version", "1.0A", "--records", "300"});
    const QString kxc = make("c.kxf", {"--model", "KXC", "--version", "2.3B", "--records", "120", "--data-bytes",
                                       "31", "--code", "4711", "--seed", "7"});

    const ToolRun infoB = kxctl({"fw", "info", kxb});
    ASSERT_EQ(infoB.exitCode, 0) << infoB.err.toStdString();
    const QStringList b = Lines(infoB.out);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0], "Model    KXB");
    EXPECT_EQ(b[1], "Version  V1.0A");
    EXPECT_TRUE(QRegularExpression("^Checksum [0-9A-F]{2} [0-9A-F]{2}$").match(b[2]).hasMatch()) << b[2].toStdString();

    const ToolRun infoC = kxctl({"fw", "info", kxc, "--code", "4711"});
    ASSERT_EQ(infoC.exitCode, 0) << infoC.err.toStdString();
    EXPECT_TRUE(infoC.out.startsWith("Model    KXC\nVersion  V2.3B\nChecksum "));
    // Without a terminal to ask on, a protected file needs --code; a wrong
    // code is refused with the file's content text.
    const ToolRun noCode = kxctl({"fw", "info", kxc});
    EXPECT_EQ(noCode.exitCode, 2);
    EXPECT_TRUE(noCode.err.contains("--code")) << noCode.err.toStdString();
    const ToolRun wrong = kxctl({"fw", "info", kxc, "--code", "4712"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.out.endsWith("File data length or content error ! The code given is not this file's code.\n"))
        << wrong.out.toStdString();
    EXPECT_FALSE(wrong.out.contains("4712"));
    // A file no code could open (not laid out as firmware at all) is named
    // as such at once rather than asking for a code.
    const QString notFirmware = m_dir.filePath("settings.par");
    {
        QFile f(notFirmware);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("KXB PARAMETER FILE\r\n").leftJustified(300, 'x'));
    }
    const ToolRun notKxf = kxctl({"fw", "info", notFirmware});
    EXPECT_EQ(notKxf.exitCode, 1) << notKxf.err.toStdString();
    EXPECT_TRUE(notKxf.out.endsWith("File data length or content error !\n")) << notKxf.out.toStdString();
    EXPECT_FALSE(notKxf.err.contains("--code")) << notKxf.err.toStdString();
    // The code can come from standard input or a descriptor instead of the
    // command line, where ps would show it.
    for (const QStringList& from : {QStringList {"--code", "-"}, QStringList {"--code-fd", "0"}}) {
        QProcess p;
        startKxctl(p, QStringList {"fw", "info", kxc} + from);
        ASSERT_TRUE(p.waitForStarted(5000));
        p.write("4711\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 0) << from.join(' ').toStdString() << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().startsWith("Model    KXC\nVersion  V2.3B\nChecksum "));
    }

    startSim({"1:KXB:boot"});
    const ToolRun upB = kxctl({"fw", "update", kxb, "--settings", Word(Ascii9600_7E1)});
    ASSERT_EQ(upB.exitCode, 0) << upB.out.toStdString() << upB.err.toStdString();
    EXPECT_TRUE(upB.out.endsWith("Reading option byte\nErase Sector 1/2\nWrite Data to ROM ...\n"
                                 "Verify Memory Checksum\nProgram update successed\nUPDATE SUCESSED\n"
                                 "RE-POWER ON TO ENABLE NEW FIRMWARE\n"))
        << upB.out.toStdString();
    EXPECT_EQ(identify(1), "010A");

    // The KXB runs its new firmware now: its boot loader no longer answers.
    const ToolRun again = kxctl({"fw", "update", kxb, "--settings", Word(Ascii9600_7E1)});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("Received data time out error")) << again.err.toStdString();
    stopSim();

    startSim({"1:KXC:9600-7E1-ASCII"});
    const ToolRun refused = kxctl({"fw", "update", kxc, "--code", "1234", "--settings", Word(Ascii9600_7E1)});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_FALSE(refused.out.contains("Reading option byte"));
    EXPECT_EQ(identify(1), "0210");  // untouched

    // On an RTU line the ASCII unlock would go unheard: refused before a byte goes out.
    const ToolRun rtu = kxctl({"fw", "update", kxc, "--code", "4711", "--line", "9600-8N1-RTU", "--trace"});
    EXPECT_EQ(rtu.exitCode, 2);
    EXPECT_TRUE(rtu.err.contains("kxctl fw update: A KXC's boot loader is reached over a Modbus ASCII line"))
        << rtu.err.toStdString();
    EXPECT_FALSE(rtu.err.contains(" -> ")) << rtu.err.toStdString();

    const ToolRun upC = kxctl({"fw", "update", "--address", "1", kxc, "--code", "4711", "--settings",
                               Word(Ascii9600_7E1)});
    ASSERT_EQ(upC.exitCode, 0) << upC.out.toStdString() << upC.err.toStdString();
    EXPECT_TRUE(upC.out.contains("READY TO UPDATE KXC FIRMWARE\nPLEASE WAIT A FEW SECOND FOR KXC RE-INITIAL\n"
                                 "Reading option byte\n"));
    EXPECT_TRUE(upC.out.endsWith("Program update successed\nUPDATE SUCESSED\nYOU CAN ENJOY THE NEW FIRMWARE NOW\n"));
    EXPECT_EQ(identify(1), "023B");
}

// A file protected with 1234 whose record sums and checksum also hold under
// 2026: the wrong code is refused, and nothing is sent to the controller.
TEST_F(FirmwareLine, ACodeThatOnlySatisfiesTheSumsIsRefused)
{
    const QString file = make("p.kxf", {"--model", "KXB", "--version", "1.0A", "--records", "10", "--data-bytes",
                                        "29", "--code", "1234", "--seed", "3"});
    const ToolRun wrong = kxctl({"fw", "info", file, "--code", "2026"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.out.contains("The code given is not this file's code.")) << wrong.out.toStdString();
    EXPECT_EQ(kxctl({"fw", "info", file, "--code", "1234"}).exitCode, 0);

    startSim({"1:KXB:boot"});
    const ToolRun up = kxctl({"fw", "update", file, "--code", "2026", "--settings", Word(Ascii9600_7E1)});
    EXPECT_EQ(up.exitCode, 1);
    EXPECT_FALSE(up.out.contains("Erase")) << up.out.toStdString();
}

TEST_F(FirmwareLine, BootLoaderFaultsEndInTheirText)
{
    const QString kxb = make("b.kxf", {"--model", "KXB", "--version", "1.0A", "--records", "20"});
    const struct { const char* fault; const char* text; } cases[] = {
        {"option", "Option byte incorrect"},
        {"erase", "Erase sector fail"},
        {"write", "Write data fail"},
        {"verify", "Memory checksum fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        startSim({QStringLiteral("1:KXB:boot:bootfault=%1").arg(c.fault)});
        const ToolRun r = kxctl({"fw", "update", kxb, "--settings", Word(Ascii9600_7E1)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.endsWith(QString::fromLatin1(c.text) + u'\n')) << r.out.toStdString();
        EXPECT_EQ(r.err, QStringLiteral("kxctl fw update: %1\n").arg(c.text));
        stopSim();
    }
}

TEST_F(FirmwareLine, StrayBytesAroundTheBootAnswersLeaveTheUpdateGoingOn)
{
    const QString kxb = make("b.kxf", {"--model", "KXB", "--version", "1.0A", "--records", "20"});
    for (const char* faults : {"garbage=1", "trailing=1", "glue=1", "garbage=1,trailing=1"}) {
        SCOPED_TRACE(faults);
        startSim({QStringLiteral("1:KXB:boot")}, {QStringLiteral("--faults"), QString::fromLatin1(faults)});
        const ToolRun r = kxctl({"fw", "update", kxb, "--settings", Word(Ascii9600_7E1)});
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Program update successed\n"))) << r.out.toStdString();
        stopSim();
    }
}

TEST_F(FirmwareLine, APortGoneMidwayFailsTheUpdateWithStatusThree)
{
    const QString kxb = make("b.kxf", {"--model", "KXB", "--version", "1.0A", "--records", "300"});
    startSim({"1:KXB:boot"}, {"--turnaround", "10"});  // slow enough to be caught midway
    QProcess p;
    startKxctl(p, {"fw", "update", kxb, "--settings", Word(Ascii9600_7E1)});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out = ReadUntil(p, "Write Data to ROM");
    ASSERT_TRUE(out.contains("Write Data to ROM")) << out.toStdString();

    ASSERT_FALSE(expectEndsOnLostPort(p, QStringLiteral("kxctl fw update: Update failed: COM6 (")).isEmpty());
    out += p.readAllStandardOutput();
    EXPECT_FALSE(out.contains("successed")) << out.toStdString();
}

}  // namespace
