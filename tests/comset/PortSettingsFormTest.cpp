/*
 * Checks the PC port settings form through its methods alone: each test hands it a packed settings
 * word, the COM ports that exist and a file path, then goes through show(), the choices and ok().
 * The word is port * 256, plus 128 for RTU, plus baud index * 16, parity * 4, data length * 2 and
 * stop bit, so 36 means baud index 2 and parity 1 with zeros elsewhere. The form works on the
 * fixture's own settings object, so a result can be checked both there and in the file.
 */
#include "codec/SettingsFile.h"
#include "comset/PortSettingsForm.h"

#include <QTemporaryDir>
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
struct Fixture {
    explicit Fixture(std::initializer_list<int> ports, int word, bool filePresent)
    {
        for (int n : ports)
            flags.set(n);
        settings.CommSettingsWord = word;
        settings.SettingsFilePresent = filePresent;
        // No file is created here: SettingsFilePresent is only what the form is told. A word that
        // can be read back later was therefore written by ok().
        path = SettingsFile::PathIn(dir.path());
    }
    int fileWord()
    {
        int w = -1;
        // -1 stands for every result other than a number, a file that was never written included.
        return SettingsFile::Read(path, w) == SettingsFile::ReadResult::Number ? w : -1;
    }
    QTemporaryDir dir;
    ComPortFlags flags;
    CommSettings settings;
    QString path;
};
}  // namespace

TEST(PortSettingsForm, FirstUseWithOnlyCom4WritesTheDefaultUnchanged)
{
    Fixture fx({4}, 13 * 256 + 36, false);
    PortSettingsForm form(fx.settings, fx.flags, fx.path);
    EXPECT_TRUE(form.show());
    EXPECT_EQ(form.portNumber(), 4);
    EXPECT_EQ(form.baudIndex, 2);
    EXPECT_EQ(form.dataLenIndex, 0);
    EXPECT_EQ(form.parityIndex, 1);
    EXPECT_EQ(form.stopBitIndex, 0);
    EXPECT_EQ(form.formatIndex, 0);
    EXPECT_EQ(form.ok(), PortSettingsForm::OkResult::Saved);
    // COM13 is not present, so port 4 takes its place: 4 * 256 + 36 = 1060.
    EXPECT_EQ(fx.settings.CommSettingsWord, 1060);
    EXPECT_EQ(fx.fileWord(), 1060);
}

TEST(PortSettingsForm, StoredPortThatIsGoneFallsBackToTheFirstPresent)
{
    Fixture fx({2}, 7 * 256 + 36, true);
    PortSettingsForm form(fx.settings, fx.flags, fx.path);
    form.show();
    EXPECT_EQ(form.portNumber(), 2);
    EXPECT_FALSE(form.portEnabled(7));
    EXPECT_EQ(form.ok(), PortSettingsForm::OkResult::Saved);
    EXPECT_EQ(fx.fileWord(), 2 * 256 + 36);
}

TEST(PortSettingsForm, UnchangedSettingsWithAFileWriteNothing)
{
    Fixture fx({3}, 804, true);
    PortSettingsForm form(fx.settings, fx.flags, fx.path);
    form.show();
    EXPECT_EQ(form.ok(), PortSettingsForm::OkResult::Unchanged);
    EXPECT_EQ(fx.fileWord(), -1);

    form.choosePort(3);
    form.chooseBaud(3);
    form.chooseStopBit(1);
    form.chooseFormat(1);
    EXPECT_EQ(form.ok(), PortSettingsForm::OkResult::Saved);
    // 3 * 256 + 128 + 3 * 16 + 4 + 2 + 1 = 951. The 2 is the 8-bit length forced by RTU; no call
    // here chose it.
    EXPECT_EQ(fx.fileWord(), 951);
}

TEST(PortSettingsForm, RtuForcesEightBitsAndAsciiKeepsThem)
{
    Fixture fx({1}, 1 * 256 + 36, true);
    PortSettingsForm form(fx.settings, fx.flags, fx.path);
    form.show();
    EXPECT_TRUE(form.dataLenEnabled);
    form.chooseFormat(1);
    EXPECT_EQ(form.dataLenIndex, 1);
    EXPECT_FALSE(form.dataLenEnabled);
    // Ignored while RTU locks the length.
    form.chooseDataLen(0);
    EXPECT_EQ(form.dataLenIndex, 1);
    form.chooseFormat(0);
    EXPECT_TRUE(form.dataLenEnabled);
    EXPECT_EQ(form.dataLenIndex, 1);

    // A stored RTU word opens locked to 8 bits.
    fx.settings.CommSettingsWord = 1 * 256 + 0x80 + 36;
    // show() reads the shared word again, so one form can be opened repeatedly.
    form.show();
    EXPECT_FALSE(form.dataLenEnabled);
    EXPECT_EQ(form.dataLenIndex, 1);
}

TEST(PortSettingsForm, NoPortAtAllStoresPortZero)
{
    Fixture fx({}, 13 * 256 + 36, false);
    PortSettingsForm form(fx.settings, fx.flags, fx.path);
    EXPECT_FALSE(form.show());
    EXPECT_EQ(form.portNumber(), 0);
    form.ok();
    EXPECT_EQ(fx.fileWord(), 36);
}

TEST(PortSettingsForm, FieldsWithoutAButtonStartAtTheirDefault)
{
    // Baud index 7 and parity code 3 can only come from a damaged file.
    Fixture fx({1}, 1 * 256 + 7 * 16 + 3 * 4, true);
    PortSettingsForm form(fx.settings, fx.flags, fx.path);
    form.show();
    EXPECT_EQ(form.baudIndex, 2);
    EXPECT_EQ(form.parityIndex, 1);
    form.ok();
    // The word comes in as 380 and is stored as 292, with both bad fields replaced.
    EXPECT_EQ(fx.fileWord(), 1 * 256 + 36);
}

TEST(PortSettingsForm, UnwritableFileKeepsTheWordInMemory)
{
    Fixture fx({1}, 1 * 256 + 36, false);
    PortSettingsForm form(fx.settings, fx.flags, fx.dir.filePath("missing/dir/SETKX.$$$"));
    form.show();
    form.chooseBaud(4);
    EXPECT_EQ(form.ok(), PortSettingsForm::OkResult::SaveFailed);
    EXPECT_EQ(fx.settings.CommSettingsWord, 1 * 256 + 4 * 16 + 4);
}
