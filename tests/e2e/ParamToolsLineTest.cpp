// kxctl's parameter backup and menu commands against kxsim over a
// pseudo-terminal: upload, par show, par diff, download (to one controller
// and by broadcast), and the menu read, show, set and write.
#include "KxsimProcess.h"

#include "codec/Messages.h"

#include <QFile>

using namespace kx::test;

namespace {

class ParamTools : public KxsimProcess {
protected:
    // The settings words go through Word() to --settings. The simulator has to be started with the
    // matching line text, or the two ends do not understand each other.
    static constexpr int Ascii9600_7E1 = 36;
    static constexpr int Rtu38400_8N1 = 4 * 16 + 2 + 128;

    // Empty parts are skipped, so the newline at the end of the output adds no line to the counts.
    static QStringList Lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    // A file that cannot be opened gives an empty array, which the size checks in the tests then
    // catch before any byte is indexed.
    static QByteArray Read(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns void because ASSERT_TRUE leaves the function it stands in. The QFile closes as it
    // goes out of scope, so kxctl finds the whole content.
    static void Write(const QString& p, const QByteArray& b)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
};

}  // namespace

TEST_F(ParamTools, UploadShowDiffDownloadAndBroadcast)
{
    const QString w = Word(Ascii9600_7E1);
    const QString line = QStringLiteral("9600-7E1-ASCII");
    startSim({"1:KXB:" + line, "2:KXB:" + line, "3:KXB:" + line, "4:KX3:" + line});

    const ToolRun up = kxctl({"upload", "--settings", w, "--address", "1", "--out", path("a.par")});
    ASSERT_EQ(up.exitCode, 0) << up.err.toStdString();
    EXPECT_TRUE(up.out.startsWith(QStringLiteral("KXB V"))) << up.out.toStdString();
    EXPECT_TRUE(up.out.trimmed().endsWith(kx::msg::MsgUploadDone)) << up.out.toStdString();
    EXPECT_TRUE(up.err.isEmpty()) << "no progress line when stderr is no terminal: " << up.err.toStdString();
    const QByteArray a = Read(path("a.par"));
    ASSERT_EQ(a.size(), 260);
    EXPECT_EQ(a[256], 'B');

    const ToolRun show = kxctl({"par", "show", path("a.par")});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    const QStringList shown = Lines(show.out);
    ASSERT_EQ(shown.size(), 1 + 99);
    EXPECT_EQ(shown[0], up.out.trimmed().left(shown[0].size()));
    EXPECT_EQ(shown[13], QStringLiteral("4701 = %1").arg(uint8_t(a[24]) << 8 | uint8_t(a[25])));
    EXPECT_TRUE(shown[39].startsWith(QStringLiteral("474C[124] = ")));

    // A copy with another SV (image word 24).
    QByteArray b = a;
    const int sv = (uint8_t(a[24]) << 8 | uint8_t(a[25])) + 37;
    b[24] = char(sv >> 8);
    b[25] = char(sv);
    Write(path("b.par"), b);
    const ToolRun same = kxctl({"par", "diff", path("a.par"), path("a.par")});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_TRUE(same.out.isEmpty());
    const ToolRun diff = kxctl({"par", "diff", path("a.par"), path("b.par")});
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_EQ(Lines(diff.out), QStringList{QStringLiteral("4701: %1 -> %2").arg(sv - 37).arg(sv)});

    const ToolRun down = kxctl({"download", "--settings", w, "--address", "2", path("b.par")});
    ASSERT_EQ(down.exitCode, 0) << down.err.toStdString();
    const ToolRun live = kxctl({"par", "diff", "--settings", w, path("b.par"), "@2"});
    EXPECT_EQ(live.exitCode, 0) << live.out.toStdString() << live.err.toStdString();
    const ToolRun other = kxctl({"par", "diff", "--settings", w, "@1", "@2"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(Lines(other.out).size(), 1) << other.out.toStdString();

    // Broadcast: asked first; --yes answers.
    const ToolRun asked = kxctl({"download", "--settings", w, "--address", "1", "--broadcast", path("b.par")});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_TRUE(asked.err.contains(kx::msg::MsgWriteAllConfirm)) << asked.err.toStdString();
    const ToolRun all = kxctl({"download", "--settings", w, "--address", "1", "--broadcast", "--yes", path("b.par")});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    for (const char* at : {"@1", "@3"}) {
        const ToolRun d = kxctl({"par", "diff", "--settings", w, path("b.par"), at});
        EXPECT_EQ(d.exitCode, 0) << at << d.out.toStdString() << d.err.toStdString();
    }

    // Another family whose values this one cannot take: refused before any
    // question or write; a KX3 file against a KXB file is compared byte by byte.
    const ToolRun model = kxctl({"download", "--settings", w, "--address", "4", "--yes", path("b.par")});
    EXPECT_EQ(model.exitCode, 1);
    EXPECT_TRUE(model.err.contains(QLatin1String("The buffer holds KXB parameters; KX3 V"))) << model.err.toStdString();
    EXPECT_TRUE(model.err.contains(kx::msg::MsgFileContentError)) << model.err.toStdString();
    ASSERT_EQ(kxctl({"upload", "--settings", w, "--address", "4", "--out", path("g.par")}).exitCode, 0);
    const ToolRun families = kxctl({"par", "diff", path("a.par"), path("g.par")});
    EXPECT_EQ(families.exitCode, 1);
    EXPECT_TRUE(families.out.startsWith(QStringLiteral("different families (KXB, KX3): comparing bytes\n")))
        << families.out.toStdString();

    // Refused files never reach the line.
    Write(path("short.par"), a.left(259));
    QByteArray badSum = a;
    badSum[259] = char(badSum[259] + 1);
    Write(path("sum.par"), badSum);
    for (const char* f : {"short.par", "sum.par"}) {
        const ToolRun r = kxctl({"download", "--settings", w, "--address", "2", "--yes", path(f)});
        EXPECT_EQ(r.exitCode, 1) << f;
        EXPECT_TRUE(r.err.contains(kx::msg::MsgFileContentError)) << r.err.toStdString();
    }
    const ToolRun dir = kxctl({"par", "show", m_dir.path()});
    EXPECT_EQ(dir.exitCode, 2);
    EXPECT_TRUE(dir.err.contains(m_dir.path() + QStringLiteral(": Is a directory"))) << dir.err.toStdString();
}

TEST_F(ParamTools, MenuReadShowSetAndWriteBack)
{
    const QString w = Word(Rtu38400_8N1);
    startSim({QStringLiteral("5:KX3:38400-8N1-RTU")});
    const ToolRun read = kxctl({"menu", "read", "--settings", w, "--address", "5", "--out", path("m.m$s")});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QByteArray original = Read(path("m.m$s"));
    // 93 items of two bytes make 186, and the trailer adds 4.
    ASSERT_EQ(original.size(), 190);
    EXPECT_EQ(original.mid(186).toHex(), "55aa1234");

    const ToolRun show = kxctl({"menu", "show", path("m.m$s")});
    ASSERT_EQ(show.exitCode, 0);
    const QStringList items = Lines(show.out);
    ASSERT_EQ(items.size(), 93);
    EXPECT_TRUE(items[0].startsWith(QStringLiteral("101  PVSV"))) << items[0].toStdString();
    // Items 101 to 126 fill indexes 0 to 25, so 201 is the first of the next group.
    EXPECT_TRUE(items[26].startsWith(QStringLiteral("201  AT"))) << items[26].toStdString();

    // set works on the controller directly, without a menu file, so the menu is read again to see
    // the change.
    const ToolRun set = kxctl({"menu", "set", "--settings", w, "--address", "5", "105", "--level", "Initial setting",
                               "--hide", "Show"});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(set.out.simplified(), QStringLiteral("105 SP Initial setting Show"));

    ASSERT_EQ(kxctl({"menu", "read", "--settings", w, "--address", "5", "--out", path("n.m$s")}).exitCode, 0);
    const QByteArray changed = Read(path("n.m$s"));
    // Item 105 has index 4, so its pair starts at byte 8: the level first (2 for "Initial
    // setting"), then the hide setting (1 for "Show").
    EXPECT_EQ(uint8_t(changed[2 * 4]), 2);
    EXPECT_EQ(uint8_t(changed[2 * 4 + 1]), 1);

    const ToolRun back = kxctl({"menu", "write", "--settings", w, "--address", "5", path("m.m$s")});
    ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
    ASSERT_EQ(kxctl({"menu", "read", "--settings", w, "--address", "5", "--out", path("o.m$s")}).exitCode, 0);
    // Comparing all 190 bytes shows that the write undid the set and disturbed no other item.
    EXPECT_EQ(Read(path("o.m$s")), original);

    // The length stays at 190, so the trailer alone is the reason for the refusal.
    Write(path("bad.m$s"), original.left(186) + QByteArray(4, '\0'));
    const ToolRun bad = kxctl({"menu", "write", "--settings", w, "--address", "5", path("bad.m$s")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(kx::msg::MsgFileContentError));
}
