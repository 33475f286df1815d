#include "codec/Messages.h"
#include "codec/SettingsFile.h"
#include "comset/ui/TProtocol.h"
#include "serial/FakeSerialPort.h"
#include "support/GuiApp.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

namespace {
class TProtocolTest : public ::testing::Test {
protected:
    // COM2 is a link in the ports directory; the system's port fills COM1.
    TProtocolTest()
    {
        test::EnsureGuiApp();
        QDir().mkpath(dir.filePath("ports"));
        QFile dev(dir.filePath("ttyFAKE0"));
        dev.open(QIODevice::WriteOnly);
        QFile::link(dev.fileName(), dir.filePath("ports/COM2"));
        state = AppState(PortMap::Discover(dir.filePath("ports"), {"/dev/ttyS4"}), SettingsFile::PathIn(dir.path()));
    }
    QRadioButton* com(int n) { return dialog().findChild<QRadioButton*>(QStringLiteral("COM%1").arg(n)); }
    QRadioButton* item(const char* group, int i)
    {
        return dialog().findChild<QGroupBox*>(group)->findChildren<QRadioButton*>().at(i);
    }
    QPushButton* button(const char* name) { return dialog().findChild<QPushButton*>(name); }
    TProtocol& dialog()
    {
        if (!m_dialog)
            m_dialog = std::make_unique<TProtocol>(state, port, prompts);
        return *m_dialog;
    }
    int fileWord()
    {
        int w = -1;
        return SettingsFile::Read(state.settingsPath, w) == SettingsFile::ReadResult::Number ? w : -1;
    }

    QTemporaryDir dir;
    AppState state;
    FakeSerialPort port;
    ScriptedPrompts prompts;
    std::unique_ptr<TProtocol> m_dialog;
};
}  // namespace

TEST_F(TProtocolTest, NormalViewShowsTheSettingsAndTheDevices)
{
    state.settings.CommSettingsWord = 1 * 256 + 3 * 16 + 2 * 4 + 2 + 1;  // COM1 19200 8O2 ASCII
    state.settings.SettingsFilePresent = true;
    dialog().show();
    EXPECT_EQ(dialog().windowTitle(), "NORVIK DIGITAL CONTROLLER");
    EXPECT_TRUE(com(1)->isChecked());
    EXPECT_TRUE(item("Baudrate", 3)->isChecked());
    EXPECT_EQ(item("Baudrate", 3)->text(), "19200bps");
    EXPECT_TRUE(item("DataLen", 1)->isChecked());
    EXPECT_TRUE(item("Parity", 2)->isChecked());
    EXPECT_TRUE(item("StopBit", 1)->isChecked());
    EXPECT_TRUE(item("Format", 0)->isChecked());
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(com(n)->isEnabled(), n == 1 || n == 2) << n;
    EXPECT_TRUE(com(2)->toolTip().contains(dir.filePath("ttyFAKE0")));
    EXPECT_TRUE(com(1)->toolTip().contains("/dev/ttyS4"));
    EXPECT_TRUE(dialog().findChild<QLabel*>("DeviceLb")->text().contains("/dev/ttyS4"));
    EXPECT_FALSE(button("AutoDetectBt")->isEnabled());
    EXPECT_TRUE(dialog().findChild<QWidget*>("BKGPL")->isAncestorOf(button("OKBt")));

    // Unchanged settings with a file present: OK writes nothing.
    button("OKBt")->click();
    EXPECT_EQ(dialog().result(), QDialog::Accepted);
    EXPECT_EQ(fileWord(), -1);
}

TEST_F(TProtocolTest, ChoicesAreStoredByOk)
{
    state.settings.CommSettingsWord = 7 * 256 + 36;  // COM7 is gone
    dialog().show();
    EXPECT_TRUE(com(1)->isChecked());
    com(2)->click();
    item("Format", 1)->click();
    EXPECT_FALSE(dialog().findChild<QGroupBox*>("DataLen")->isEnabled());
    EXPECT_TRUE(item("DataLen", 1)->isChecked());
    item("Format", 0)->click();
    EXPECT_TRUE(dialog().findChild<QGroupBox*>("DataLen")->isEnabled());
    EXPECT_TRUE(item("DataLen", 1)->isChecked());
    item("Baudrate", 4)->click();
    button("OKBt")->click();
    EXPECT_EQ(fileWord(), 2 * 256 + 4 * 16 + 4 + 2);
    EXPECT_EQ(state.settings.CommSettingsWord, fileWord());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(TProtocolTest, CancelKeepsTheWordAndReleasesAnOpenPort)
{
    state.settings.CommSettingsWord = 2 * 256 + 36;
    dialog().show();
    com(1)->click();
    EXPECT_EQ(state.settings.PortNumber, 1);  // edited live, restored by the caller's unpack
    port.open();
    state.timing.PortOwner = OwnerSetup;
    button("CancelBt")->click();
    EXPECT_EQ(dialog().result(), QDialog::Rejected);
    EXPECT_EQ(state.settings.CommSettingsWord, 2 * 256 + 36);
    EXPECT_EQ(fileWord(), -1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(state.timing.PortOwner, OwnerNone);
}

TEST_F(TProtocolTest, NoPortAndUnwritableFileAreReported)
{
    state = AppState(PortMap::Discover(dir.filePath("none"), {}), dir.filePath("no/such/dir/SETKX.$$$"));
    state.settings.CommSettingsWord = 13 * 256 + 36;
    dialog().show();
    EXPECT_EQ(prompts.messages, QStringList{msg::MsgNoComPort});
    for (int n = 1; n <= 12; ++n)
        EXPECT_FALSE(com(n)->isChecked() || com(n)->isEnabled()) << n;
    button("OKBt")->click();
    EXPECT_EQ(prompts.messages, (QStringList{msg::MsgNoComPort, msg::MsgCannotSave}));
    EXPECT_EQ(state.settings.CommSettingsWord, 36);  // kept in memory until the next load
}
