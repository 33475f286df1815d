/*
 * Checks how COM numbers 1 to 12 are matched to devices from two sources: a directory of COMn
 * entries and a list of system device paths. Discover lets the directory claim its numbers first,
 * then gives the numbers left over to the system ports. The resulting map is asked for device
 * names, flags and refusal reasons, and these must agree with one another. Changes on disk are
 * picked up through rescan, which returns a new map.
 */
#include "serial/PortLabel.h"
#include "serial/PortMap.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

TEST(PortMap, ComNameRule)
{
    // The whole name has to match: upper-case COM, then digits only, with a value from 0 to 12.
    // COM0 parses as 0 although no port is handed out under that number, so callers must tell 0
    // from the failure value -1.
    struct { const char* name; int n; } cases[] = {
        {"COM3", 3}, {"COM12", 12}, {"COM0", 0}, {"COM13", -1}, {"COM100", -1},
        {"COMA", -1}, {"com3", -1}, {"COM", -1}, {"COM1x", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortMap::ComNumberFromName(QString::fromLatin1(c.name)), c.n) << c.name;
}

TEST(PortMap, DirectoryEntriesFirstThenSystemPortsInStableOrder)
{
    QTemporaryDir dir;
    QFile dev(dir.filePath(QStringLiteral("fake-tty")));
    ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
    dev.close();
    ASSERT_TRUE(QFile::link(dev.fileName(), dir.filePath(QStringLiteral("COM2"))));
    // A link whose device is gone, and names that are not ports.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("COM4"))));
    // This link points to a live device, so only its number, one above the limit of 12, can keep
    // it out.
    ASSERT_TRUE(QFile::link(dev.fileName(), dir.filePath(QStringLiteral("COM13"))));

    // The system ports are passed out of order on purpose. COM2 is taken by the directory, so the
    // sorted list ttyACM0, ttyUSB0, ttyUSB1, ttyS0 lands on 1, 3, 4 and 5.
    const PortMap map = PortMap::Discover(
        dir.path(), {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB1"),
                     QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyUSB0")});
    EXPECT_EQ(map.deviceFor(2), dir.filePath(QStringLiteral("COM2")));
    EXPECT_EQ(map.deviceFor(1), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(map.deviceFor(3), QStringLiteral("/dev/ttyUSB0"));
    // The dangling COM4 link does not reserve its number, so a system port gets it.
    EXPECT_EQ(map.deviceFor(4), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(map.deviceFor(5), QStringLiteral("/dev/ttyS0"));
    // Flags are indexed by the COM number itself, which leaves index 0 unset.
    const ComPortFlags f = map.flags();
    EXPECT_FALSE(f[0]);
    EXPECT_TRUE(f[5]);
    EXPECT_FALSE(f[6]);
}

TEST(PortMap, MissingDirectoryAndNoPortsGiveNoFlags)
{
    const PortMap map = PortMap::Discover(QStringLiteral("/nonexistent/kx-ports"), QStringList{});
    EXPECT_TRUE(map.entries().empty());
    // With no flag set the search ends one past the last number, 12 + 1 = 13.
    EXPECT_EQ(map.flags().firstExisting(), 13);
}

TEST(PortMap, AtMostTwelvePorts)
{
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("/dev/ttyS%1").arg(i);
    const PortMap map = PortMap::Discover(QString(), many);
    EXPECT_EQ(map.entries().size(), 12u);
    // Numbers in the names count as numbers: ttyS0 to ttyS11 fill 1 to 12. A plain text sort would
    // put ttyS19 in twelfth place.
    EXPECT_EQ(map.deviceFor(12), QStringLiteral("/dev/ttyS11"));
}

namespace {
// A failed ASSERT here leaves only this helper, not the calling test. The file is flushed and
// closed when f goes out of scope, so the bytes are on disk before Discover runs.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

TEST(PortMap, NetworkLineFilesAreOfferedAndBadOnesSayWhy)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("COM7"), "rfc2217://10.0.0.5:4001\n");
    // Blanks around the address and empty lines after it are dropped, so this still counts as one
    // line.
    WriteFile(dir.filePath("COM2"), "  tcp://127.0.0.1:2001  \n\n");
    WriteFile(dir.filePath("COM8"), "tcp://10.0.0.5\n");
    WriteFile(dir.filePath("COM9"), "rfc2217://10.0.0.5:70000");
    WriteFile(dir.filePath("COM10"), QByteArray(10 * 1024 * 1024, 'x'));
    WriteFile(dir.filePath("COM12"), "tcp://a:1\ntcp://b:2\n");
    // A FIFO nobody writes to: reading it would block for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("COM11")).constData(), 0600), 0);

    const PortMap map = PortMap::Discover(dir.path(), {QStringLiteral("/dev/ttyS0")});
    EXPECT_EQ(map.deviceFor(7), QStringLiteral("rfc2217://10.0.0.5:4001"));
    EXPECT_EQ(map.deviceFor(2), QStringLiteral("tcp://127.0.0.1:2001"));
    EXPECT_EQ(PortLabel::Describe(map, 7), QStringLiteral("COM7 \u2192 rfc2217://10.0.0.5:4001"));
    const std::pair<int, const char*> bad[] = {
        {8, "no port given"}, {9, "outside 1 to 65535"}, {10, "too large"}, {11, "a FIFO"}, {12, "more than one line"},
    };
    for (const auto& [com, reason] : bad) {
        EXPECT_TRUE(map.deviceFor(com).isEmpty()) << com;
        EXPECT_FALSE(map.flags()[com]) << com;
        // Stops the test before at() is called for a number that has no entry.
        ASSERT_TRUE(map.invalidEntries().count(com)) << com;
        EXPECT_TRUE(map.invalidEntries().at(com).contains(QLatin1String(reason)))
            << com << ": " << qPrintable(map.invalidEntries().at(com));
        EXPECT_TRUE(PortLabel::Describe(map, com).startsWith(QStringLiteral("COM%1: not offered").arg(com)));
    }
    // A number the directory claims, even badly, is not handed to a system port.
    EXPECT_EQ(map.deviceFor(1), QStringLiteral("/dev/ttyS0"));
}

TEST(PortMap, RescanSeesPortsThatCameAndWent)
{
    QTemporaryDir dir;
    QFile dev(dir.filePath(QStringLiteral("fake-tty")));
    ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
    dev.close();
    const PortMap before = PortMap::Discover(dir.path(), {});
    EXPECT_FALSE(before.flags()[4]);

    ASSERT_TRUE(QFile::link(dev.fileName(), dir.filePath(QStringLiteral("COM4"))));
    WriteFile(dir.filePath("COM6"), "tcp://127.0.0.1:4006");
    const PortMap plugged = before.rescan();
    EXPECT_TRUE(plugged.flags()[4]);
    EXPECT_TRUE(plugged.flags()[6]);

    // Only the target goes away; the COM4 link stays in the directory and now dangles, which must
    // count as no port.
    ASSERT_TRUE(dev.remove());
    const PortMap pulled = plugged.rescan();
    EXPECT_FALSE(pulled.flags()[4]);
    EXPECT_TRUE(pulled.deviceFor(4).isEmpty());
}
