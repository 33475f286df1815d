/*
 * Operates the settings dialog as a user would and checks its widgets, the settings word in memory
 * and in the file, and the frames it sends. The fixture prepares a private ports directory and
 * state; a test adjusts the state first, and its first call to dialog() builds the dialog on it.
 * From there the dialog shows one of three faces: the normal settings, the search for controllers,
 * or the change of a KXC when DeviceSetupMode is set. All share one fake port, whose replies,
 * ticks and loss the test controls, and scripted prompts that record messages and errors.
 */
#include "codec/Messages.h"
#include "codec/SettingsFile.h"
#include "comset/ui/DetectView.h"
#include "comset/ui/TProtocol.h"
#include "codec/FrameCodec.h"
#include "serial/FakeSerialPort.h"
#include "support/GuiApp.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QStackedWidget>
#include <QTableWidget>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace kx;

namespace {
// Members are found by object name, so renaming a widget in the dialog breaks these helpers at run
// time, not when compiling.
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
        // The settings path lies in the temporary directory, so a test never touches real settings
        // and starts without a file.
        state = AppState(PortMap::Discover(dir.filePath("ports"), {"/dev/ttyS4"}), SettingsFile::PathIn(dir.path()));
    }
    QRadioButton* com(int n) { return dialog().findChild<QRadioButton*>(QStringLiteral("COM%1").arg(n)); }
    QRadioButton* item(const char* group, int i)
    {
        // The position follows the order in which the group's buttons were created, such as
        // item("Baudrate", 3) for 19200.
        return dialog().findChild<QGroupBox*>(group)->findChildren<QRadioButton*>().at(i);
    }
    QPushButton* button(const char* name) { return dialog().findChild<QPushButton*>(name); }
    QComboBox* combo(const char* name) { return dialog().findChild<QComboBox*>(name); }
    // Every preset box of the search takes choices.
    bool presetsEnabled()
    {
        for (const char* n : {"AddrPreSet", "BaudPreSet", "ParityPreSet", "LengthPreSet", "StopPreSet", "ProtocolPreSet"})
            if (!combo(n)->isEnabled())
                return false;
        return true;
    }
    QLineEdit* edit(const char* name) { return dialog().findChild<QLineEdit*>(name); }
    QString label(const char* name) { return dialog().findChild<QLabel*>(name)->text(); }
    QString cell(int row, int col)
    {
        const QTableWidgetItem* it = dialog().detectView()->ResultTable->item(row, col);
        // A cell that was never filled has no item; it reads as an empty text instead of crashing
        // the test.
        return it ? it->text() : QString();
    }
    // Picks an item as the user does: the box closes, the rules run.
    void pick(const char* name, int index)
    {
        combo(name)->setCurrentIndex(index);
        // Qt sends activated() only for a choice made by the user, not for setCurrentIndex(), so
        // it is sent by hand; without it the dialog's rules would not run.
        emit combo(name)->activated(index);
    }
    void type(const char* name, const QString& text)
    {
        edit(name)->setText(text);
        // setText() does not send textEdited() either. The signal carries the text as typed, even
        // if the dialog puts back another one.
        emit edit(name)->textEdited(text);
    }
    // Runs the search; station 2 answers when the port is at 19200 baud.
    void runSearch()
    {
        // Holds the count of frames written at each answer. The count identifies a probe, so the
        // same probe is not answered twice if the loop comes round before the next one is sent.
        QSet<int> answered;
        while (dialog().scan().running()) {
            const int n = int(port.written.size());
            // The port's baud has to be compared too, since the probe of station 2 has the same
            // bytes at every baud.
            if (port.written.last() == DetectionScan::ProbeFrame(2, false) && port.lineSettings().baud == 19200
                && !answered.contains(n)) {
                answered.insert(n);
                port.inject(BuildAsciiFrame(QByteArray::fromHex("0203020064")));
            } else {
                // Without an answer, time moves on until the probe times out and the next is sent.
                port.advanceTicks(2);
            }
        }
    }
    TProtocol& dialog()
    {
        // Built on first use, so that changes a test makes to the state beforehand are seen by the
        // dialog's constructor.
        if (!m_dialog)
            m_dialog = std::make_unique<TProtocol>(state, port, prompts);
        return *m_dialog;
    }
    int fileWord()
    {
        int w = -1;
        // -1 stands for no file or no number in it; the tests use it to show that nothing was
        // saved.
        return SettingsFile::Read(state.settingsPath, w) == SettingsFile::ReadResult::Number ? w : -1;
    }

    QTemporaryDir dir;
    AppState state;
    FakeSerialPort port;
    ScriptedPrompts prompts;
    // Declared last and so destroyed first: the dialog refers to the state, port and prompts above
    // it.
    std::unique_ptr<TProtocol> m_dialog;
};
}  // namespace

TEST_F(TProtocolTest, NormalViewShowsTheSettingsAndTheDevices)
{
    // The word is port x 256 + baud position x 16 + parity x 4, plus 2 for 8 data bits and 1 for 2
    // stop bits. Here 256 + 48 + 8 + 2 + 1 = 315.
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
    // Twelve buttons exist whatever ports there are; the ones without a device are shown but
    // cannot be chosen.
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(com(n)->isEnabled(), n == 1 || n == 2) << n;
    EXPECT_TRUE(com(2)->toolTip().contains(dir.filePath("ttyFAKE0")));
    EXPECT_TRUE(com(1)->toolTip().contains("/dev/ttyS4"));
    EXPECT_TRUE(dialog().findChild<QLabel*>("DeviceLb")->text().contains("/dev/ttyS4"));
    EXPECT_TRUE(button("AutoDetectBt")->isEnabled());
    EXPECT_TRUE(dialog().findChild<QWidget*>("BKGPL")->isAncestorOf(button("OKBt")));

    // Unchanged settings with a file present: OK writes nothing.
    button("OKBt")->click();
    EXPECT_EQ(dialog().result(), QDialog::Accepted);
    // The temporary directory had no file to begin with, so any save by OK would show as a number
    // here.
    EXPECT_EQ(fileWord(), -1);
}

TEST_F(TProtocolTest, ChoicesAreStoredByOk)
{
    // The stored port no longer exists, so the dialog falls back to the first one present, COM1.
    state.settings.CommSettingsWord = 7 * 256 + 36;  // COM7 is gone
    dialog().show();
    EXPECT_TRUE(com(1)->isChecked());
    com(2)->click();
    // RTU needs 8 data bits: the choice is made for the user and the group locked.
    item("Format", 1)->click();
    EXPECT_FALSE(dialog().findChild<QGroupBox*>("DataLen")->isEnabled());
    EXPECT_TRUE(item("DataLen", 1)->isChecked());
    item("Format", 0)->click();
    EXPECT_TRUE(dialog().findChild<QGroupBox*>("DataLen")->isEnabled());
    // Going back to ASCII unlocks the group but does not bring back the 7 bits chosen before.
    EXPECT_TRUE(item("DataLen", 1)->isChecked());
    item("Baudrate", 4)->click();
    button("OKBt")->click();
    // COM2, 38400, even parity, 8 bits, 1 stop bit: 512 + 64 + 4 + 2 = 582. The 8 bits come from
    // the visit to RTU.
    EXPECT_EQ(fileWord(), 2 * 256 + 4 * 16 + 4 + 2);
    EXPECT_EQ(state.settings.CommSettingsWord, fileWord());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(TProtocolTest, ReplyTimeOutIsShownAndStoredByOkOnly)
{
    // Looked up at each use, because every case below builds a new dialog and the old box is gone.
    auto box = [this] { return dialog().findChild<QSpinBox*>("ReplyTimeoutSp"); };
    // What the state holds before, the value entered, whether OK or Cancel closes the dialog, and
    // what the state must hold then.
    struct Case { int before; int typed; bool ok; int after; } cases[] = {
        {0, 150, true, 150},
        {150, 0, true, 0},      // below the lowest time-out is Default: the links' own
        {150, 400, false, 150},  // Cancel keeps what was set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        state.ReplyTimeoutMs = c.before;
        // The next dialog() call builds a new one, which reads the value just set.
        m_dialog.reset();
        dialog().show();
        ASSERT_NE(box(), nullptr);
        // Zero is shown as a word rather than as "0 ms".
        EXPECT_EQ(box()->text(), c.before ? QString("%1 ms").arg(c.before) : QString("Default"));
        box()->setValue(c.typed);
        button(c.ok ? "OKBt" : "CancelBt")->click();
        EXPECT_EQ(state.ReplyTimeoutMs, c.after);
    }
}

TEST_F(TProtocolTest, CancelKeepsTheWordAndReleasesAnOpenPort)
{
    state.settings.CommSettingsWord = 2 * 256 + 36;
    dialog().show();
    com(1)->click();
    EXPECT_EQ(state.settings.PortNumber, 1);  // edited live, restored by the caller's unpack
    // Stands for a port left open by the setup side; closing the dialog has to give it back even
    // on Cancel.
    port.open();
    state.timing.PortOwner = OwnerSetup;
    button("CancelBt")->click();
    EXPECT_EQ(dialog().result(), QDialog::Rejected);
    // Clicks change the separate fields at once, but the packed word only changes with OK.
    EXPECT_EQ(state.settings.CommSettingsWord, 2 * 256 + 36);
    EXPECT_EQ(fileWord(), -1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(state.timing.PortOwner, OwnerNone);
}

TEST_F(TProtocolTest, NoPortAndUnwritableFileAreReported)
{
    // An empty port map and a settings path in a directory that does not exist bring about both
    // messages in one run. The state is replaced before the first dialog() call, so the dialog is
    // built on it.
    state = AppState(PortMap::Discover(dir.filePath("none"), {}), dir.filePath("no/such/dir/SETKX.$$$"));
    state.settings.CommSettingsWord = 13 * 256 + 36;
    dialog().show();
    // The missing ports are reported as soon as the dialog is shown, not only at OK.
    EXPECT_EQ(prompts.messages, QStringList{msg::MsgNoComPort});
    for (int n = 1; n <= 12; ++n)
        EXPECT_FALSE(com(n)->isChecked() || com(n)->isEnabled()) << n;
    button("OKBt")->click();
    EXPECT_EQ(prompts.messages, (QStringList{msg::MsgNoComPort, msg::MsgCannotSave}));
    // 36 is 0 x 256 + 2 x 16 + 4: with no port to choose the port part becomes 0, while 9600 7E1
    // is kept.
    EXPECT_EQ(state.settings.CommSettingsWord, 36);  // kept in memory until the next load
}

TEST_F(TProtocolTest, DetectionFindsAControllerAndTakesItsSettings)
{
    state.settings.CommSettingsWord = 1 * 256 + 36;  // COM1 9600 7E1 ASCII
    state.settings.SettingsFilePresent = true;
    dialog().show();
    button("AutoDetectBt")->click();
    EXPECT_EQ(dialog().views()->currentWidget(), dialog().detectView());
    EXPECT_EQ(label("AutoDetectLb"), "Pressed Start to begin detect");
    EXPECT_FALSE(dialog().detectView()->DetectBar->isVisibleTo(&dialog()));
    // Row 0 of the table holds the headings, so found controllers start at row 1 and the row
    // number is also the running number.
    EXPECT_EQ(cell(0, 1), " Address");
    EXPECT_EQ(cell(0, 2), " Communicate Protocol");
    EXPECT_EQ(cell(28, 0), "28");
    // There is nothing to take over until a found row has been selected.
    EXPECT_FALSE(button("SETBt")->isEnabled());

    // Range 01H~10H, 7E1 ASCII, baud open; choosing RTU would force 8 bits.
    pick("ProtocolPreSet", 2);
    EXPECT_EQ(combo("LengthPreSet")->currentText(), "8 BITS");
    // RTU changed the length box, so the length is picked again further down, after the protocol
    // is back at ASCII.
    pick("ProtocolPreSet", 1);
    pick("AddrPreSet", 1);
    pick("ParityPreSet", 2);
    pick("LengthPreSet", 1);
    pick("StopPreSet", 1);
    // The same button starts and cancels; its text tells which one the next click does.
    button("SetStartBt")->click();
    EXPECT_EQ(button("SetStartBt")->text(), "CANCEL");
    EXPECT_FALSE(presetsEnabled()) << "a choice would change the search under way";
    // The first combination is shown as soon as the search starts, before any reply or time-out.
    EXPECT_EQ(label("AutoDetectLb"), "COM01, 9600,7,E,1,ASCII");
    // 5 open bauds x 16 addresses = 80 probes with the framing and protocol fixed.
    EXPECT_EQ(dialog().detectView()->DetectBar->maximum(), 80);
    runSearch();
    // The answered probe takes its one turn like the others, and the search goes on after a find.
    EXPECT_EQ(port.written.size(), 80);
    EXPECT_EQ(label("AutoDetectLb"), "Search Completed,Found 1 items");
    EXPECT_EQ(button("SetStartBt")->text(), "START");
    EXPECT_TRUE(presetsEnabled());
    EXPECT_EQ(cell(1, 1), "02H");
    EXPECT_EQ(cell(1, 2), "19200,7,E,1,ASCII");
    EXPECT_EQ(dialog().detectView()->DetectBar->value(), 80);
    EXPECT_FALSE(port.isOpen());

    dialog().ResultTableSelectCell(2);  // beyond the found
    EXPECT_FALSE(button("SETBt")->isEnabled());
    dialog().ResultTableSelectCell(1);
    // Selecting a row copies its settings into the preset boxes, and SET then takes them over into
    // the normal view.
    EXPECT_EQ(combo("BaudPreSet")->currentText(), "19200");
    ASSERT_TRUE(button("SETBt")->isEnabled());
    button("SETBt")->click();
    button("SetCloseBt")->click();
    EXPECT_EQ(dialog().views()->currentWidget(), dialog().normalView());
    EXPECT_TRUE(item("Baudrate", 3)->isChecked());
    button("OKBt")->click();
    // COM1, 19200, 7E1: 256 + 48 + 4 = 308. Only the baud differs from the word at the start, and
    // it reaches the file through OK, not through SET.
    EXPECT_EQ(fileWord(), 1 * 256 + 3 * 16 + 4);
}

TEST_F(TProtocolTest, DetectionCancelAndPortErrors)
{
    state.settings.CommSettingsWord = 1 * 256 + 36;
    dialog().show();
    button("AutoDetectBt")->click();
    // Fails the first start only, so the second click below shows that the dialog has recovered
    // and can search again.
    port.failNextOpen("Cannot open COM1: busy");
    button("SetStartBt")->click();
    EXPECT_EQ(prompts.errors, QStringList{"Cannot open COM1: busy"});
    EXPECT_EQ(button("SetStartBt")->text(), "START");
    EXPECT_TRUE(presetsEnabled());
    EXPECT_EQ(state.timing.PortOwner, OwnerNone);

    button("SetStartBt")->click();
    // Each probe times out after 2 ticks, so five are done and the sixth is out when the search is
    // cancelled.
    port.advanceTicks(2 * 5);
    dialog().ResultTableSelectCell(1);  // while searching: nothing
    EXPECT_FALSE(button("SETBt")->isEnabled());
    EXPECT_FALSE(presetsEnabled());
    button("SetStartBt")->click();
    EXPECT_TRUE(presetsEnabled());
    EXPECT_EQ(label("AutoDetectLb"), "Search abort,Found 0 items");
    EXPECT_EQ(button("SetStartBt")->text(), "START");
    EXPECT_EQ(state.timing.PortOwner, OwnerNone);
    // The probe on the wire gets its time-out before the port closes.
    port.advanceTicks(2);
    EXPECT_FALSE(port.isOpen());
    // The cancelled sixth probe does not count as a try.
    EXPECT_EQ(dialog().scan().triesDone(), 5);
}

TEST_F(TProtocolTest, SetKxcMovesAStationAndKeepsThePcSettings)
{
    state.settings.CommSettingsWord = 1 * 256 + 36;  // COM1 9600 7E1 ASCII
    state.settings.SettingsFilePresent = true;
    // Makes the dialog open straight in the view for changing a KXC instead of the normal
    // settings.
    state.timing.DeviceSetupMode = true;
    QList<int> messages;
    // Takes the place of the message window, which would otherwise wait for someone to close it.
    dialog().setUserMessageRunner([&](int kind) { messages << kind; });
    dialog().show();
    EXPECT_EQ(label("AutoDetectLb"), "Press SET to change KXC protocol");
    EXPECT_TRUE(edit("BeforeAddr")->isVisibleTo(&dialog()));
    EXPECT_FALSE(combo("AddrPreSet")->isVisibleTo(&dialog()));
    EXPECT_FALSE(button("SetStartBt")->isVisibleTo(&dialog()));
    EXPECT_TRUE(dialog().findChild<QWidget*>("KXCAfterPL")->isVisibleTo(&dialog()));
    EXPECT_TRUE(dialog().findChild<QWidget*>("CurrentCaption")->isVisibleTo(&dialog()));
    // The boxes for the settings before and after the change both start from the PC's own
    // settings, 9600 7E1.
    EXPECT_EQ(combo("BaudPreSet")->currentText(), "9600");
    EXPECT_EQ(combo("AfterParity")->currentText(), "EVEN");
    EXPECT_EQ(combo("AfterLength")->currentText(), "7 BITS");
    EXPECT_TRUE(button("SETBt")->isEnabled());
    EXPECT_EQ(dialog().findChild<QCheckBox*>("SyncChk")->toolTip(), "連線上KXC設成相同通訊協定,站號依次遞增");

    // Address boxes keep the last number from 1 to 255.
    struct Typed { const char* text; const char* shows; int value; };
    // The order matters, because a refused text falls back to the last good one: "1a" shows 12
    // only because 12 came before it. An empty box may stay empty while typing, but the value
    // behind it remains 12.
    for (const Typed& t : {Typed{"300", "1", 1}, Typed{"0", "1", 1}, Typed{"12", "12", 12}, Typed{"1a", "12", 12},
                           Typed{"", "", 12}, Typed{"5", "5", 5}}) {
        type("AfterAddr", QString::fromLatin1(t.text));
        EXPECT_EQ(edit("AfterAddr")->text(), t.shows) << t.text;
        EXPECT_EQ(dialog().newAddress(), t.value) << t.text;
    }
    // These boxes have no open item, so RTU is item 1 here and item 2 in the search's protocol
    // box.
    pick("AfterProtocol", 1);
    EXPECT_EQ(combo("AfterLength")->currentText(), "8 BITS");
    pick("AfterProtocol", 0);
    // RTU had forced 8 bits; picking 7 again leaves the address as the only difference, which is
    // what the frame below expects.
    pick("AfterLength", 0);

    button("SETBt")->click();
    EXPECT_EQ(label("AutoDetectLb"), "KXC Protocol Changing");
    // The panel is locked while the change runs, so that its inputs cannot alter a change under
    // way.
    EXPECT_FALSE(dialog().detectView()->DetectPL->isEnabled());
    // The controller identifies itself as a KXC first.
    auto ident = [&](int address) {
        QByteArray body = QByteArray::fromHex("006706000200020000");
        // The zero at the start of the body is only a placeholder for the station that answers.
        body[0] = char(address);
        port.inject(BuildAsciiFrame(body));
    };
    ASSERT_EQ(port.written.size(), 1);
    EXPECT_TRUE(port.written[0].startsWith(":0167"));
    ident(1);
    ASSERT_EQ(port.written.size(), 2);
    EXPECT_EQ(port.written[1], QByteArray(":0106470B05A5FD\r\n"));
    // A controller confirms a write by echoing it, so the frame sent serves as its own answer.
    port.inject(port.written[1]);
    EXPECT_EQ(label("AutoDetectLb"), "SET KXC Protocol Success");
    // The address before the change follows the controller to 5, so pressing SET again reaches it.
    EXPECT_EQ(edit("BeforeAddr")->text(), "5");
    EXPECT_TRUE(dialog().detectView()->DetectPL->isEnabled());
    EXPECT_EQ(dialog().detectView()->DetectBar->value(), 3);
    EXPECT_TRUE(messages.isEmpty());

    // Again without a reply: the time-out text, and SET can be pressed again.
    button("SETBt")->click();
    ident(5);
    EXPECT_EQ(port.written.size(), 3);  // nothing differs any more: only the identification
    dialog().findChild<QCheckBox*>("SyncChk")->setChecked(true);
    button("SETBt")->click();
    ident(5);
    // Five frames in all: identification and write, the lone identification, then identification
    // and the synchronise write, which is sent even though no setting differs.
    ASSERT_EQ(port.written.size(), 5);
    EXPECT_EQ(port.written[4], QByteArray(":0506472200018B\r\n"));
    // No echo comes, so waiting these ticks brings the change to its time-out.
    port.advanceTicks(18);
    EXPECT_EQ(label("AutoDetectLb"), "Timeout error,Fail to changed");
    EXPECT_FALSE(port.isOpen());

    button("SetCloseBt")->click();
    // In this mode closing leaves the dialog itself instead of going back to the normal view, and
    // the mode is switched off for the next opening.
    EXPECT_EQ(dialog().result(), QDialog::Rejected);
    EXPECT_FALSE(state.timing.DeviceSetupMode);
    EXPECT_EQ(state.settings.CommSettingsWord, 1 * 256 + 36);
    EXPECT_EQ(fileWord(), -1);
}

// The SET KXC view names the controller it writes to: port and address
// before, and its model once it answered the identification; another
// family is named as what it is and gets nothing.
TEST_F(TProtocolTest, SetKxcNamesTheControllerItWritesTo)
{
    state.settings.CommSettingsWord = 1 * 256 + 36;  // COM1 9600 7E1 ASCII
    state.settings.SettingsFilePresent = true;
    state.timing.DeviceSetupMode = true;
    dialog().setUserMessageRunner([](int) {});
    dialog().show();
    // Read again at each check, because the label changes with typing, with the identification and
    // with the echo.
    auto target = [&] { return label("TargetLb"); };
    EXPECT_TRUE(dialog().findChild<QWidget*>("TargetLb")->isVisibleTo(&dialog()));
    EXPECT_EQ(target(), "Writes to COM1: the controller at 01H (identified before anything is written)");
    {
        // The whole text shows inside the dialog, not cut at its right edge.
        QApplication::processEvents();
        auto* lb = dialog().findChild<QLabel*>("TargetLb");
        // The label sits inside nested panels, so its corner is converted to the dialog's
        // coordinates before the edges are compared.
        const QRect inDialog(lb->mapTo(&dialog(), QPoint(0, 0)), lb->size());
        EXPECT_LE(inDialog.right(), dialog().width());
        // Measures the text wrapped at the label's own width with practically unlimited height,
        // and so gives the space it really needs.
        const QRect needed =
            lb->fontMetrics().boundingRect(QRect(0, 0, lb->contentsRect().width(), 10000), Qt::TextWordWrap, target());
        EXPECT_LE(needed.width(), lb->contentsRect().width());
        EXPECT_LE(needed.height(), lb->contentsRect().height());
    }
    type("BeforeAddr", QStringLiteral("3"));
    EXPECT_EQ(target(), "Writes to COM1: the controller at 03H (identified before anything is written)");
    type("AfterAddr", QStringLiteral("4"));

    auto ident = [&](int address, char family) {
        QByteArray body = QByteArray::fromHex("006706000200020000");
        body[0] = char(address);
        // The family is sent as its distance from A: B gives 1 and C gives 2.
        body[6] = char(family - 'A');
        port.inject(BuildAsciiFrame(body));
    };
    button("SETBt")->click();
    ident(3, 'B');
    EXPECT_EQ(target(), "Writes to COM1: KXB at 03H, not a KXC: nothing is written");
    // Only the identification went out, so the KXB received no write.
    EXPECT_EQ(port.written.size(), 1);

    button("SETBt")->click();
    ident(3, 'C');
    EXPECT_EQ(target(), "Writes to COM1: KXC at 03H");
    // The refused try left one frame; this one adds an identification and the settings write,
    // which is therefore frame 2.
    ASSERT_EQ(port.written.size(), 3);
    port.inject(port.written[2]);
    EXPECT_EQ(target(), "Writes to COM1: KXC at 04H");  // the same controller, at its new address
    type("BeforeAddr", QStringLiteral("7"));
    // A newly typed address drops the known model, because nothing at that address has been
    // identified yet.
    EXPECT_EQ(target(), "Writes to COM1: the controller at 07H (identified before anything is written)");
}

TEST_F(TProtocolTest, LostPortIsShownInDetectionAndSetKxc)
{
    const QString lost = QStringLiteral("COM1 (/dev/ttyS4) was lost");
    state.settings.CommSettingsWord = 1 * 256 + 36;
    dialog().show();
    button("AutoDetectBt")->click();
    pick("AddrPreSet", 1);
    button("SetStartBt")->click();
    // Station 1 is found first, so there is a row whose survival can be checked after the loss.
    port.inject(BuildAsciiFrame(QByteArray::fromHex("0103020064")));
    port.advanceTicks(2 * 3);
    port.loseDevice(lost);
    EXPECT_FALSE(dialog().scan().running());
    EXPECT_EQ(label("AutoDetectLb"), lost);
    EXPECT_EQ(prompts.errors, QStringList{lost});
    EXPECT_EQ(button("SetStartBt")->text(), "START");
    EXPECT_EQ(cell(1, 1), "01H");  // the found row stays
    EXPECT_EQ(state.timing.PortOwner, OwnerNone);

    button("SetCloseBt")->click();
    state.timing.DeviceSetupMode = true;
    // Runs the opening code again on the same dialog, which now finds DeviceSetupMode set and
    // enters the KXC view.
    dialog().FormShow();
    // The device vanishes inside the write call itself, so the dialog hears of the loss while its
    // SET click is still being handled.
    port.onWrite = [&](const QByteArray&) { port.loseDevice(lost); };
    type("AfterAddr", "5");
    button("SETBt")->click();
    EXPECT_EQ(label("AutoDetectLb"), lost);
    // One message for each loss; a second report of the same loss would lengthen the list.
    EXPECT_EQ(prompts.errors, (QStringList{lost, lost}));
    // The panel must be unlocked after a failure too, or SET could not be pressed again.
    EXPECT_TRUE(dialog().detectView()->DetectPL->isEnabled());
    EXPECT_EQ(state.timing.PortOwner, OwnerNone);
}

TEST_F(TProtocolTest, PortsAreLookedUpAgainEachTimeTheDialogOpens)
{
    dialog().show();
    EXPECT_FALSE(com(5)->isEnabled());
    // Hidden, not destroyed: showing the same dialog again has to renew the ports, not just
    // building a new one.
    dialog().hide();

    // While the dialog is closed: a network line is set up as COM5, a bad
    // one as COM6, and COM2's device goes away.
    QFile line(dir.filePath("ports/COM5"));
    ASSERT_TRUE(line.open(QIODevice::WriteOnly));
    // A port entry can be a small file holding the address of a network line, as well as a link to
    // a device.
    line.write("rfc2217://10.0.0.5:4001\n");
    line.close();
    QFile bad(dir.filePath("ports/COM6"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("tcp://10.0.0.5\n");
    bad.close();
    // Leaves COM2 as a link that points to nothing, which must count as no port.
    ASSERT_TRUE(QFile::remove(dir.filePath("ttyFAKE0")));

    dialog().show();
    EXPECT_TRUE(com(5)->isEnabled());
    EXPECT_EQ(com(5)->toolTip(), QStringLiteral("COM5 \u2192 rfc2217://10.0.0.5:4001"));
    EXPECT_FALSE(com(6)->isEnabled());
    // The unusable port keeps its reason in the tool tip, so the user can see what is wrong with
    // the entry.
    EXPECT_TRUE(com(6)->toolTip().contains("no port given")) << com(6)->toolTip().toStdString();
    EXPECT_FALSE(com(2)->isEnabled());
    com(5)->click();
    EXPECT_EQ(label("DeviceLb"), QStringLiteral("COM5 \u2192 rfc2217://10.0.0.5:4001"));
}
