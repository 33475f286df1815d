// Pictures of the PC port dialog for review (make screenshots): the detection
// view before, during and after a search that found controllers, and the
// SET KXC view. Skipped unless KX_SCREENSHOT_DIR is set.
#include "codec/FrameCodec.h"
#include "codec/SettingsFile.h"
#include "comset/ui/DetectView.h"
#include "comset/ui/TProtocol.h"
#include "serial/FakeSerialPort.h"
#include "support/GuiApp.h"

#include <QComboBox>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// What the two dialogs of the test share. They work on state, port and prompts by reference, so
// this object has to outlive them. The temporary directory is empty, so the ports come from the
// two device names passed to Discover().
struct Shots {
    Shots()
    {
        test::EnsureGuiApp();
        state = AppState(PortMap::Discover(dir.path(), {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0")}),
                         SettingsFile::PathIn(dir.path()));
        state.settings.CommSettingsWord = 1 * 256 + 36;  // COM1 9600 7E1 ASCII
        state.settings.SettingsFilePresent = true;
        state.settings.UnpackSettingsWord();
    }
    // The dialog as it opens on a 1024 x 768 screen: it must fit whole.
    void save(TProtocol& dialog, const char* name)
    {
        // frameGeometry() includes the window frame, which takes up screen space as well.
        const QSize size = dialog.frameGeometry().size();
        EXPECT_LE(size.width(), 1024) << name;
        EXPECT_LE(size.height(), 768) << name;
        EXPECT_TRUE(test::SaveScreenshot(dialog, QString::fromLatin1(name))) << name;
    }
    static void pick(TProtocol& d, const char* box, int index)
    {
        auto* c = d.findChild<QComboBox*>(QString::fromLatin1(box));
        // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        c->setCurrentIndex(index);
        emit c->activated(index);
    }

    QTemporaryDir dir;
    AppState state;
    FakeSerialPort port;
    ScriptedPrompts prompts;
};

}  // namespace

TEST(ProtocolScreens, DetectionBeforeDuringAndAfterAndSetKxc)
{
    // A variable that is set but empty counts as unset. The check comes before Shots, so a skipped
    // run starts no GUI application.
    if (qEnvironmentVariableIsEmpty("KX_SCREENSHOT_DIR"))
        GTEST_SKIP() << "KX_SCREENSHOT_DIR not set";
    Shots s;
    {
        TProtocol dialog(s.state, s.port, s.prompts);
        dialog.show();
        dialog.findChild<QPushButton*>(QStringLiteral("AutoDetectBt"))->click();
        Shots::pick(dialog, "AddrPreSet", 1);  // 01H~10H, everything else open
        s.save(dialog, "pc-port-detect-before.png");

        // Stations 2 and 9 answer at 9600 7E1 ASCII and 19200 8N1 RTU.
        dialog.findChild<QPushButton*>(QStringLiteral("SetStartBt"))->click();
        // Handles the probe written last. Frame and line settings must both match, as a station
        // understands a probe only at its own settings. The two ticks let a probe without an
        // answer run out, which moves the search on by one try.
        auto answer = [&] {
            const QByteArray last = s.port.written.last();
            const LineSettings l = s.port.lineSettings();
            if (last == DetectionScan::ProbeFrame(2, false) && l.baud == 9600 && l.dataBits == 7 && l.parity == 1
                && l.stopBits == 1)
                s.port.inject(BuildAsciiFrame(QByteArray::fromHex("0203020064")));
            else if (last == DetectionScan::ProbeFrame(9, true) && l.baud == 19200 && l.parity == 0
                     && l.stopBits == 1)
                s.port.inject(BuildRtuFrame(QByteArray::fromHex("0903020064")));
            s.port.advanceTicks(2);
        };
        // Stops in mid-search for the picture; running() also ends the loop should the search
        // finish before 700 tries.
        while (dialog.scan().running() && dialog.scan().triesDone() < 700)
            answer();
        s.save(dialog, "pc-port-detect-during.png");
        while (dialog.scan().running())
            answer();
        EXPECT_EQ(dialog.scan().foundCount(), 2);
        // Row 0 holds the headings, so row 2 is the second station found.
        dialog.ResultTableSelectCell(2);
        s.save(dialog, "pc-port-detect-after.png");
    }
    {
        // The mode lives in the shared state, not in the dialog: it is set before the dialog opens
        // and cleared again at the end.
        s.state.timing.DeviceSetupMode = true;
        TProtocol dialog(s.state, s.port, s.prompts);
        dialog.show();
        s.save(dialog, "pc-port-set-kxc.png");
        auto* after = dialog.findChild<QLineEdit*>(QStringLiteral("AfterAddr"));
        after->setText(QStringLiteral("5"));
        // setText() sends textChanged() but not textEdited(), so the user's edit is signalled by
        // hand.
        emit after->textEdited(after->text());
        Shots::pick(dialog, "AfterBaud", 2);  // 38400
        // From here on every written frame is injected straight back as its reply. Set only now,
        // it leaves the search above to the answers given there.
        s.port.onWrite = [&](const QByteArray& frame) { s.port.inject(frame); };
        dialog.findChild<QPushButton*>(QStringLiteral("SETBt"))->click();
        s.save(dialog, "pc-port-set-kxc-done.png");
        s.state.timing.DeviceSetupMode = false;
    }
}
