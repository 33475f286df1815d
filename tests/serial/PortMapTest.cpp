#include "serial/PortMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

TEST(PortMap, ComNameRule)
{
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
    ASSERT_TRUE(QFile::link(dev.fileName(), dir.filePath(QStringLiteral("COM13"))));

    const PortMap map = PortMap::Discover(
        dir.path(), {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB1"),
                     QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyUSB0")});
    EXPECT_EQ(map.deviceFor(2), dir.filePath(QStringLiteral("COM2")));
    EXPECT_EQ(map.deviceFor(1), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(map.deviceFor(3), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(map.deviceFor(4), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(map.deviceFor(5), QStringLiteral("/dev/ttyS0"));
    const ComPortFlags f = map.flags();
    EXPECT_FALSE(f[0]);
    EXPECT_TRUE(f[5]);
    EXPECT_FALSE(f[6]);
}

TEST(PortMap, MissingDirectoryAndNoPortsGiveNoFlags)
{
    const PortMap map = PortMap::Discover(QStringLiteral("/nonexistent/kx-ports"), QStringList{});
    EXPECT_TRUE(map.entries().empty());
    EXPECT_EQ(map.flags().firstExisting(), 13);
}

TEST(PortMap, AtMostTwelvePorts)
{
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("/dev/ttyS%1").arg(i);
    const PortMap map = PortMap::Discover(QString(), many);
    EXPECT_EQ(map.entries().size(), 12u);
    EXPECT_EQ(map.deviceFor(12), QStringLiteral("/dev/ttyS11"));
}
