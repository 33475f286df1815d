/*
 * Runs SettingsLoad::Run against a temporary folder and checks what it leaves in AppState for a
 * missing file, a readable one, one without a number and one naming an absent port. The settings
 * word packs the port number in its high byte and the line settings in its low byte, so 804 is 3 *
 * 256 + 36. Run calls the callback where the user has to choose, and the lambdas look at the state
 * at that moment, before Run finishes it.
 */
#include "app/SettingsLoad.h"
#include "codec/SettingsFile.h"

#include <QFile>
#include <QTemporaryDir>
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
AppState StateWithPorts(const QString& dir, std::initializer_list<int> ports)
{
    AppState s;
    s.settingsPath = SettingsFile::PathIn(dir);
    for (int n : ports)
        s.ComPortExists.set(n);
    return s;
}
}  // namespace

TEST(SettingsLoad, MissingFileTakesTheFirstPortAndAsksTheUser)
{
    QTemporaryDir dir;
    AppState s = StateWithPorts(dir.path(), {3, 5});
    s.timing.DeviceSetupMode = true;
    int dialogs = 0;
    // Starts as true so that the later EXPECT_FALSE also fails if the callback never assigns it.
    bool testerFlagDuringDialog = true;
    EXPECT_FALSE(SettingsLoad::Run(s, [&] {
        ++dialogs;
        testerFlagDuringDialog = s.timing.MainPortForTester;
        EXPECT_EQ(s.settings.CommSettingsWord, 804);
        EXPECT_FALSE(s.settings.SettingsFilePresent);
    }));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(testerFlagDuringDialog);
    EXPECT_TRUE(s.timing.MainPortForTester);
    EXPECT_FALSE(s.timing.DeviceSetupMode);
    EXPECT_EQ(s.settings.PortNumber, 3);

    // Without any port the default names port 13.
    AppState none = StateWithPorts(dir.path(), {});
    SettingsLoad::Run(none, [] {});
    EXPECT_EQ(none.settings.CommSettingsWord, 13 * 256 + 36);
}

TEST(SettingsLoad, FileIsReadAtEveryRunAndGarbageKeepsTheWord)
{
    QTemporaryDir dir;
    AppState s = StateWithPorts(dir.path(), {3});
    // 951 is 3 * 256 + 0xB7, so the file names port 3, which this state offers, and no dialog is
    // due.
    ASSERT_TRUE(SettingsFile::Write(s.settingsPath, 951));
    int dialogs = 0;
    EXPECT_TRUE(SettingsLoad::Run(s, [&] { ++dialogs; }));
    EXPECT_EQ(s.settings.CommSettingsWord, 951);
    EXPECT_TRUE(s.settings.SettingsFilePresent);
    EXPECT_TRUE(s.settings.RtuMode);

    QFile f(s.settingsPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("garbage");
    f.close();
    EXPECT_TRUE(SettingsLoad::Run(s, [&] { ++dialogs; }));
    EXPECT_EQ(s.settings.CommSettingsWord, 951);
    EXPECT_EQ(dialogs, 0);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), QByteArray("garbage"));  // reading never rewrites it
}

TEST(SettingsLoad, AFileNamingAPortThatIsNotOfferedAsksTheUserAndKeepsTheLine)
{
    QTemporaryDir dir;
    AppState s = StateWithPorts(dir.path(), {3, 5});
    ASSERT_TRUE(SettingsFile::Write(s.settingsPath, 7 * 256 + 0xB7));  // COM7, 19200 8E2 RTU
    int dialogs = 0;
    SettingsLoad::Run(s, [&] {
        ++dialogs;
        EXPECT_FALSE(s.settings.SettingsFilePresent);  // the dialog saves what the user picks
    });
    EXPECT_EQ(dialogs, 1);
    // Only the port is replaced: 7 gives way to 3, the first one offered, while the low byte 0xB7
    // still yields 19200 baud and RTU.
    EXPECT_EQ(s.settings.PortNumber, 3);
    EXPECT_EQ(s.settings.BaudRate, 19200);
    EXPECT_TRUE(s.settings.RtuMode);
    EXPECT_TRUE(s.timing.MainPortForTester);
}
