// The updater window and its code window, driven through their handlers
// against a simulated controller. With KX_SCREENSHOT_DIR set, the windows are
// also saved as pictures there for a human to review.
#include "line/SecondLink.h"
#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "fwupdate/FirmwareFile.h"
#include "fwupdate/ui/TDISPUPDATE.h"
#include "fwupdate/ui/TFWUpdate.h"
#include "fwupdate/ui/TPASSWORD.h"
#include "serial/Clock.h"
#include "serial/LinePort.h"
#include "sim/FirmwareMaker.h"
#include "sim/SimSerialPort.h"
#include "support/GuiApp.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// Does nothing unless KX_SCREENSHOT_DIR is set, so a normal run writes no pictures. Pending events
// are processed before the grab so that queued layout and repaint work shows in the picture. A
// failed save counts as a test failure.
void Shot(QWidget& w, const char* file)
{
    const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + u'/' + QLatin1String(file)));
}

// Members are built in the order they are declared and destroyed in reverse, and the fixture
// depends on that: the application guard comes first because a QWidget needs a QApplication, and
// the window comes last because it holds on to link, prompts and timer1. Keep that order when
// adding members.
struct UpdaterWindow : ::testing::Test {
    UpdaterWindow()
    {
        settings.CommSettingsWord = 3 * 256 + 36;
        settings.UnpackSettingsWord();
        w.update().setRestartPauseMs(0);
        w.show();
    }
    // Writes a firmware file into the temporary directory and returns its path. Major 1 and minor2
    // 0xA are what the tests later read as "V1.0A" in the window and 0x010A in the controller.
    // With code 0 the file opens without a code prompt. A second call with the same name
    // overwrites the first file. The QFile closes on return, so the bytes are on disk before the
    // window reads them.
    QString make(int model, int records, int code = 0, const char* name = "fw.kxf")
    {
        FirmwareMaker m;
        m.model = model;
        m.major = 1;
        m.minor2 = 0xA;
        m.records = records;
        m.code = code;
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FirmwareFile::ToBytes(m.make(), code));
        return path;
    }
    // Queues the answer of the file dialog before pressing the button, because the handler asks
    // for the name during the click. A click with nothing queued counts as a cancelled dialog.
    void open(const QString& path)
    {
        prompts.openNames.push_back(path);
        w.OpenBtClick();
    }
    // The lookup matches the widget's type as well as its object name and gives null if either
    // differs. text() and statusColour() use the result unchecked, so they need the name of an
    // existing QLabel.
    template <typename T = QLabel>
    T* child(const char* name) { return w.findChild<T*>(QString::fromLatin1(name)); }
    QString text(const char* name) { return child(name)->text(); }
    QColor statusColour() { return child("ErrMess")->palette().color(QPalette::Window); }
    // Moves simulated time on in 20 ms steps and lets Qt deliver its events after each one. The
    // condition is tested before a step, so one that already holds moves nothing. It gives up
    // silently after 100000 steps, which is 2000 simulated seconds, so the caller must check the
    // state it waited for.
    void runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 100000 && !done(); ++i) {
            clock.advance(20);
            QApplication::processEvents();
        }
    }

    test::GuiAppGuard app;
    QTemporaryDir dir;
    ManualClock clock;
    SimBus bus;
    SimSerialPort port {bus, clock};
    CommSettings settings;
    LinkTiming timing;
    SecondLink link {port, settings, timing, clock};
    ScriptedPrompts prompts;
    QTimer timer1;
    TFWUpdate w {link, prompts, &timer1};
};

}  // namespace

TEST_F(UpdaterWindow, CheckedFilesShowModelVersionChecksumOrTheirRefusal)
{
    EXPECT_TRUE(timing.FirmwareChannelActive);
    EXPECT_FALSE(child<QPushButton>("UpDateBt")->isEnabled());
    int asked = 0;
    int typed = 4321;
    // Both variables are captured by reference: changing typed later changes the answer of the
    // next prompt, and asked counts the prompts over the whole test.
    w.setCodePrompt([&] {
        ++asked;
        return typed;
    });

    open(make(FirmwareImage::ModelKxb, 3));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(text("ModelN"), "KXB");
    EXPECT_EQ(text("FWVER"), "V1.0A");
    // The expected text comes from encoding the loaded image again and parsing the result, so no
    // checksum is written into the test.
    EXPECT_EQ(text("ChecksumN"), FirmwareFile::FromBytes(FirmwareFile::ToBytes(w.image())).checksumText);
    // Guards the comparison above, which two empty strings would also pass.
    EXPECT_FALSE(text("ChecksumN").isEmpty());
    // The address fields belong to the KXC, which is reached by address; a KXB file hides them.
    // isVisible() is true only while the window itself is shown, which the fixture sees to.
    EXPECT_FALSE(child("AddrLb")->isVisible());
    EXPECT_FALSE(child<QSpinBox>("Addr1")->isVisible());
    EXPECT_TRUE(child<QPushButton>("UpDateBt")->isEnabled());

    const QString kxc = make(FirmwareImage::ModelKxc, 5, 4321, "kxc.kxf");
    open(kxc);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(text("ModelN"), "KXC");
    EXPECT_TRUE(child("AddrLb")->isVisible());
    EXPECT_TRUE(child<QSpinBox>("Addr1")->isVisible());
    EXPECT_TRUE(child<QPushButton>("UpDateBt")->isEnabled());
    Shot(w, "fw-update-checked.png");

    // A wrong code, and a code window left without OK, say so in red and
    // keep the file's name shown.
    for (int given : {1234, -1}) {
        // The file was made with code 4321, so 1234 gives the wrong-code text and -1, a window
        // left without OK, the no-code text. Both begin with MsgFileDataError.
        typed = given;
        open(kxc);
        EXPECT_EQ(text("FileName"), kxc);
        EXPECT_EQ(text("ErrMess"), given < 0 ? TFWUpdate::MsgNoCode() : FirmwareFile::MsgWrongCode());
        EXPECT_TRUE(text("ErrMess").startsWith(msg::MsgFileDataError));
        EXPECT_EQ(statusColour(), QColor(Qt::red));
        // The same file was accepted before the loop, so this shows that a refusal also clears
        // what the earlier success had displayed.
        EXPECT_TRUE(text("ChecksumN").isEmpty());
        EXPECT_FALSE(child<QPushButton>("UpDateBt")->isEnabled());
    }
    // One prompt for the accepted open and one for each of the two refusals.
    EXPECT_EQ(asked, 3);
    // A damaged file still puts its refusal where the name was.
    QFile damaged(dir.filePath("damaged.kxf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray::fromHex("0001000b0b010000000002000000000000"));
    damaged.close();
    open(damaged.fileName());
    EXPECT_EQ(text("FileName"), msg::MsgFileDataError);

    // A good file first, so that the button is enabled and the failed open below has something to
    // switch off.
    open(make(FirmwareImage::ModelKxb, 3));
    ASSERT_TRUE(child<QPushButton>("UpDateBt")->isEnabled());
    open(dir.filePath("missing.kxf"));
    EXPECT_FALSE(child<QPushButton>("UpDateBt")->isEnabled());
    // Exactly one message box: the refusals above were reported in the window's labels alone,
    // while a file that cannot be opened also raises a box.
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0], msg::MsgFileOpenError);
    EXPECT_EQ(prompts.captions[0], msg::CapFileError);
    EXPECT_EQ(text("FileName"), dir.filePath("missing.kxf"));

    // Cancelling the file dialog changes nothing.
    w.OpenBtClick();
    EXPECT_EQ(text("FileName"), dir.filePath("missing.kxf"));
}

TEST_F(UpdaterWindow, UpdateRunsWithProgressAndEndsWithTheMessageWindow)
{
    SimControllerConfig c;
    c.family = SimFamily::KXC;
    c.address = 7;
    SimController& kxc = bus.addController(c);
    open(make(FirmwareImage::ModelKxc, 60));
    // The address must be set before the click, and the target text follows the spin box at once,
    // without the file being opened again.
    child<QSpinBox>("Addr1")->setValue(7);
    // The window names the controller it will write to, and then the boot
    // loader that answered.
    EXPECT_EQ(text("TargetLb"), "Writes to the KXC at address 07H on COM3");
    w.UpDateBtClick();
    EXPECT_FALSE(child<QPushButton>("UpDateBt")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("OpenBt")->isEnabled());
    w.close();  // refused while the update runs
    EXPECT_TRUE(w.isVisible());

    // Stops at the first step that shows 40 percent or more, which leaves the update in mid-run
    // for the checks below.
    runUntil([&] { return child<QProgressBar>("ProgressBar")->value() >= 40; });
    EXPECT_EQ(text("ErrMess"), msg::TxtWriteToRom);
    EXPECT_EQ(text("TargetLb"), "Writes to the boot loader of the KXC at address 07H on COM3 (it answered)");
    EXPECT_EQ(statusColour(), QColor(Qt::yellow));
    Shot(w, "fw-update-running.png");

    runUntil([&] { return !w.update().running(); });
    EXPECT_EQ(text("ErrMess"), msg::MsgUpdateDone);
    EXPECT_EQ(statusColour(), QColor(0, 255, 0));
    EXPECT_EQ(child<QProgressBar>("ProgressBar")->value(), 100);
    EXPECT_TRUE(child<QPushButton>("UpDateBt")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("OpenBt")->isEnabled());
    // Read from the simulated controller, not from the window: major 1 in the high byte and 0x0A
    // in the low byte, as make() wrote them.
    EXPECT_EQ(kxc.firmwareVersion(), 0x010A);
    // Fatal on failure, because the following lines use the pointer.
    ASSERT_NE(TDISPUPDATE::Open(), nullptr);
    EXPECT_EQ(TDISPUPDATE::Open()->kind(), 254);
    EXPECT_TRUE(timer1.isActive());
    if (!qEnvironmentVariable("KX_SCREENSHOT_DIR").isEmpty()) {
        // The window with its message on top, as the user sees it.
        QPixmap shot = w.grab();
        QPainter p(&shot);
        TDISPUPDATE* m = TDISPUPDATE::Open();
        p.drawPixmap((shot.width() - m->width()) / 2, (shot.height() - m->height()) / 2, m->grab());
        // The painter must let go of the pixmap before it is saved.
        p.end();
        shot.save(qEnvironmentVariable("KX_SCREENSHOT_DIR") + QStringLiteral("/fw-update-success.png"));
    }
    // The message window is reached through a static function, not through the fixture. It is
    // closed here because other tests expect Open() to be null.
    TDISPUPDATE::CloseOpen();
    QApplication::processEvents();
}

TEST_F(UpdaterWindow, FailureShowsRedTextAndTheButtonsComeBack)
{
    SimControllerConfig c;
    c.family = SimFamily::KXB;
    c.startInBootLoader = true;
    // The fault is set before the update starts, so the run goes through the boot loader and ends
    // at the memory checksum instead of with success.
    bus.addController(c).bootLoader().corruptFlash = true;
    EXPECT_TRUE(child("TargetLb")->isHidden());  // no file: no controller to name yet
    open(make(FirmwareImage::ModelKxb, 10));
    EXPECT_EQ(text("TargetLb"), "Writes to the KXB waiting in its boot loader on COM3");
    w.UpDateBtClick();
    runUntil([&] { return !w.update().running(); });
    EXPECT_EQ(text("ErrMess"), msg::MsgMemoryChecksumFail);
    EXPECT_EQ(statusColour(), QColor(Qt::red));
    EXPECT_TRUE(child<QPushButton>("UpDateBt")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("CloseBt")->isEnabled());
    EXPECT_EQ(TDISPUPDATE::Open(), nullptr);
    Shot(w, "fw-update-failed.png");
    w.CloseBtClick();
    EXPECT_FALSE(w.isVisible());
    // The first test sees this flag set while the window is open; closing the window has to clear
    // it again.
    EXPECT_FALSE(timing.FirmwareChannelActive);
}

TEST_F(UpdaterWindow, APortLostMidwaySaysTheUpdateFailedAndAFreshUpdateRuns)
{
    SimControllerConfig c;
    c.family = SimFamily::KXB;
    c.startInBootLoader = true;
    SimController& kxb = bus.addController(c);
    open(make(FirmwareImage::ModelKxb, 40));
    w.UpDateBtClick();
    runUntil([&] { return child<QProgressBar>("ProgressBar")->value() >= 30; });
    port.loseDevice("COM3 (/dev/ttyUSB0) was lost");
    // No events are run after the loss, so the update must have ended by the time loseDevice()
    // returns.
    EXPECT_FALSE(w.update().running());
    EXPECT_EQ(text("ErrMess"), QString("Update failed: COM3 (/dev/ttyUSB0) was lost"));
    EXPECT_EQ(statusColour(), QColor(Qt::red));
    EXPECT_EQ(prompts.errors, QStringList {"Update failed: COM3 (/dev/ttyUSB0) was lost"});
    EXPECT_EQ(TDISPUPDATE::Open(), nullptr);  // no "updated" message window
    EXPECT_TRUE(child<QPushButton>("UpDateBt")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("CloseBt")->isEnabled());
    Shot(w, "fw-update-port-lost.png");

    // The file is not opened again: the image kept by the window has to be enough to start over
    // after the loss.
    w.UpDateBtClick();
    runUntil([&] { return !w.update().running(); });
    EXPECT_EQ(text("ErrMess"), msg::MsgUpdateDone);
    EXPECT_EQ(kxb.firmwareVersion(), 0x010A);
    TDISPUPDATE::CloseOpen();
    QApplication::processEvents();
}

// UPDATE asks once before the erase; a No sends nothing.
TEST_F(UpdaterWindow, UpdateAsksBeforeItErases)
{
    SimControllerConfig c;
    c.family = SimFamily::KXB;
    c.startInBootLoader = true;
    SimController& kxb = bus.addController(c);
    open(make(FirmwareImage::ModelKxb, 4));
    // A single No. The second click below finds no scripted answer left and relies on
    // ScriptedPrompts accepting by default, as the other update tests do.
    prompts.answers = {false};
    w.UpDateBtClick();
    EXPECT_EQ(prompts.confirms, QStringList {"Erase and reprogram KXB at the boot loader with V1.0A?"});
    EXPECT_FALSE(w.update().running());
    // The link was not even opened, so no byte can have reached the controller.
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(child<QPushButton>("UpDateBt")->isEnabled());
    w.UpDateBtClick();
    // The question is put again on the second click; an earlier answer is not remembered.
    EXPECT_EQ(prompts.confirms.size(), 2);
    runUntil([&] { return !w.update().running(); });
    EXPECT_EQ(text("ErrMess"), msg::MsgUpdateDone);
    EXPECT_EQ(kxb.firmwareVersion(), 0x010A);
    TDISPUPDATE::CloseOpen();
    QApplication::processEvents();
}

// A time-out with nothing on the line says where the program looked.
TEST_F(UpdaterWindow, SilenceExplainsWhoShouldHaveAnswered)
{
    SimControllerConfig c;
    c.family = SimFamily::KXB;  // running, not in its boot loader
    bus.addController(c);
    open(make(FirmwareImage::ModelKxb, 4));
    w.UpDateBtClick();
    runUntil([&] { return !w.update().running(); });
    EXPECT_TRUE(text("ErrMess").startsWith(msg::MsgRxTimeoutError));
    EXPECT_TRUE(text("ErrMess").contains("A KXB must be started in its boot loader")) << text("ErrMess").toStdString();

    open(make(FirmwareImage::ModelKxc, 4, 0, "kxc.kxf"));
    child<QSpinBox>("Addr1")->setValue(9);  // nobody there
    w.UpDateBtClick();
    EXPECT_EQ(prompts.confirms.last(), "Erase and reprogram KXC at address 09H with V1.0A?");
    runUntil([&] { return !w.update().running(); });
    EXPECT_TRUE(text("ErrMess").startsWith(msg::MsgRxTimeoutError));
    EXPECT_TRUE(text("ErrMess").contains("nothing answered at address 09H")) << text("ErrMess").toStdString();
    TDISPUPDATE::CloseOpen();
    QApplication::processEvents();
}

TEST(CodeWindow, DigitsOnlyEnterMovesToOk)
{
    test::EnsureGuiApp();
    TPASSWORD w;
    w.show();
    auto* edit = w.findChild<QLineEdit*>("PASSEDIT");
    auto* ok = w.findChild<QPushButton*>("ConfirmBt");
    // Fatal on failure, since both pointers are used from here on.
    ASSERT_TRUE(edit && ok);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);  // the code is never shown
    EXPECT_EQ(w.findChild<QLabel*>("PassLb1")->text(), "SOURCE CODE PROTECTED BY PASSWORD");
    // Only digits and blanks, at most four digits.
    for (const char* refused : {"12a", "12345", "1-2"}) {
        QString t = QString::fromLatin1(refused);
        int pos = 0;
        // validate() takes its arguments by non-const reference, hence the local variables.
        // Comparing with Acceptable lets the validator answer either Invalid or Intermediate.
        EXPECT_NE(edit->validator()->validate(t, pos), QValidator::Acceptable) << refused;
    }
    // Five characters but four digits: the blank is allowed and dropped, so code() gives 1234
    // below.
    edit->setText(QStringLiteral("12 34"));
    Shot(w, "fw-code-window.png");
    // sendEvent() delivers the key before it returns, so its effect can be checked at once. Enter
    // makes OK the default button but must not close the window.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_TRUE(w.isVisible());
    ok->click();
    // The code stays readable after OK has closed the window, although the edit field has been
    // emptied.
    EXPECT_EQ(w.code(), 1234);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(edit->text().trimmed().isEmpty());
}

// A COM entry that is a raw network line: at 38400 8N1 it is opened, and a
// closed one says the port's own reason, not a missing COM port; at another
// speed the update is refused with why and what to do. Either text shows
// whole in the window.
TEST(UpdaterWindowNetwork, ANetworkLineSaysWhyItCannotBeUsed)
{
    test::GuiAppGuard app;
    quint16 closed = 0;
    {
        QTcpServer s;
        // Port 0 lets the system pick a free port. The number is read while the server listens;
        // leaving the block closes it, so a connection to that port is then refused.
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        closed = s.serverPort();
    }
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(closed);
    QTemporaryDir dir;
    FirmwareMaker m;
    m.model = FirmwareImage::ModelKxb;
    m.records = 3;
    const QString path = dir.filePath(QStringLiteral("fw.kxf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FirmwareFile::ToBytes(m.make(), 0));
    // Closed by hand because f stays in scope while the window reads the file; unwritten bytes
    // could otherwise still sit in its buffer.
    f.close();

    for (const int baud : {FirmwareUpdate::BootLoaderLine.baud, 9600}) {
        SCOPED_TRACE(baud);
        // Only COM5 maps to the network address; other numbers give an empty string.
        LinePort port([&](int com) { return com == 5 ? url : QString(); });
        CommSettings settings;
        settings.PortNumber = 5;
        settings.BaudRate = baud;  // a raw line keeps its speed: only the boot loader's can work
        settings.DataBits = FirmwareUpdate::BootLoaderLine.dataBits;
        settings.StopBits = FirmwareUpdate::BootLoaderLine.stopBits;
        settings.ParityCode = FirmwareUpdate::BootLoaderLine.parity;
        LinkTiming timing;
        SecondLink link {port, settings, timing};
        ScriptedPrompts prompts;
        QTimer timer1;
        TFWUpdate w {link, prompts, &timer1};
        w.show();
        prompts.openNames.push_back(path);
        w.OpenBtClick();
        w.UpDateBtClick();
        // Checked straight after the click: both the failed connection and the refused speed must
        // end the attempt before the handler returns.
        EXPECT_FALSE(w.update().running());
        auto* label = w.findChild<QLabel*>(QStringLiteral("ErrMess"));
        const QString status = label->text();
        EXPECT_FALSE(status.contains(msg::MsgNotExist));
        if (baud == FirmwareUpdate::BootLoaderLine.baud) {
            EXPECT_TRUE(status.startsWith(QStringLiteral("Cannot open COM5 (%1): ").arg(url))) << status.toStdString();
            EXPECT_TRUE(status.contains(QLatin1String("refused"), Qt::CaseInsensitive)) << status.toStdString();
        } else {
            EXPECT_TRUE(status.contains(QLatin1String("raw TCP line"))) << status.toStdString();
            EXPECT_TRUE(status.contains(QLatin1String("To update, set the server's line and the PC port settings to "
                                                      "38400 8N1, or enter COM5 as an rfc2217:// line.")))
                << status.toStdString();
        }
        // Lets the window lay itself out for the new text before its size is measured.
        QApplication::processEvents();
        EXPECT_LE(w.frameGeometry().width(), 1024);
        // The area left for the text: the label's contents without its margin on all four sides.
        const QRect inside = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                            -label->margin());
        // Measures the wrapped text at the label's real width. The height of 10000 is just ample
        // room, so the result is the height the text needs, and a larger value than the label
        // offers means that lines are cut off.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, inside.width(), 10000),
                                                               Qt::TextWordWrap | Qt::AlignCenter, status);
        EXPECT_LE(needed.height(), inside.height()) << status.toStdString();
    }
}
