// The traffic window against fake ports: the rows each request kind of the
// program gives, filters, pause, the limit, copy and save.
#include "codec/FrameCodec.h"
#include "monitor/link/RegisterMap.h"
#include "serial/FakeSerialPort.h"
#include "support/GuiApp.h"
#include "support/QtPrinters.h"
#include "traffic/ui/TTraffic.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace kx;

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// Gives the six bytes that stand before the check bytes, high byte first: Request(2, 6, 0x470C,
// 500) is 02 06 47 0C 01 F4. For a read the last word is the register count.
QByteArray Request(int station, int fn, int reg, int value)
{
    QByteArray body;
    body.append(char(station)).append(char(fn));
    body.append(char(reg >> 8)).append(char(reg)).append(char(value >> 8)).append(char(value));
    return body;
}

// Both links run through one tap into one window, and the tests move time by hand. Members are
// built in the order declared and destroyed in reverse, so the clock must stand before the tap,
// the tap and fakes before the ports, and the application guard before the widget.
struct TrafficWindow : ::testing::Test {
    test::GuiAppGuard app;
    ManualClock clock;
    TrafficTap tap{clock};
    FakeSerialPort mainFake, secondFake;
    TappedPort mainPort{mainFake, tap, TrafficLink::Main};
    TappedPort secondPort{secondFake, tap, TrafficLink::Second};
    ScriptedPrompts prompts;
    TTraffic w{tap, prompts, TTraffic::DesignHeight};

    void SetUp() override
    {
        // With no offset the rows show the clock as it is: its start at 1,000,000 ms reads
        // 00:16:40.000, which the expected trace text relies on.
        tap.setOffsetMs(0);
        mainFake.open();
        secondFake.open();
    }
    // One exchange: the request, then the reply bytes (none: the link's verdict).
    void exchange(TappedPort& port, const QByteArray& request, const QByteArray& reply, const QString& error = {})
    {
        FakeSerialPort& fake = &port == &mainPort ? mainFake : secondFake;
        port.putBlock(request);
        // The expected times rest on these steps: a reply is stamped 10 ms after its request, a
        // missing one 15 ms.
        clock.advance(10);
        if (!reply.isEmpty()) {
            fake.inject(reply);
            port.read();
        }
        clock.advance(5);
        if (!error.isEmpty())
            port.noteReplyError(error);
        else
            port.flushReply();
    }
    QString cell(int row, int col) { return w.log().data(w.log().index(row, col)).toString(); }
    int rows() { return w.log().rowCount(); }
};

// Sends what the register map gives for four families and compares the decoded row with the same
// map entry, so a request the decoder cannot name fails here.
TEST_F(TrafficWindow, EveryRequestKindOfTheProgramIsDecoded)
{
    // The poll and page requests of every family, in RTU and ASCII.
    int sent = 0;
    for (int model : {'A', 'B', 'C', 'G'})
        for (int kind = 0; kind <= 40; ++kind) {
            const auto r = RegisterMap::RequestForKind(kind, FamilyFromLetter(model), 4);
            if (!r)
                continue;
            const QByteArray body = Request(2, r->function, r->reg, r->count);
            for (const QByteArray& frame : {BuildRtuFrame(body), BuildAsciiFrame(body)}) {
                mainPort.putBlock(frame);
                // Committing after each frame makes the last row the one just sent, without
                // waiting for the batch timer.
                w.log().commit();
                const QString meaning = cell(rows() - 1, TrafficLog::ColMeaning);
                const QString verb = r->function == 0x67 ? QStringLiteral("identify ") : QStringLiteral("read ");
                // toUpper() covers only the address, so register 0x470c is looked for as 470CH
                // after a lower-case verb.
                EXPECT_TRUE(meaning.startsWith(verb + QStringLiteral("%1H").arg(r->reg, 4, 16, QLatin1Char('0')).toUpper()))
                    << meaning.toStdString();
                EXPECT_TRUE(meaning.endsWith(QStringLiteral("×%1").arg(r->count))) << meaning.toStdString();
                EXPECT_TRUE(cell(rows() - 1, TrafficLog::ColCheck).endsWith(QStringLiteral(" ok")));
                ++sent;
            }
        }
    EXPECT_EQ(rows(), sent);

    // A write names the register once the station said what it is.
    exchange(mainPort, BuildRtuFrame(Request(2, 0x67, 0x12, 3)), BuildRtuFrame(Hex("0267060002000101 50")));
    // The reply to a single-register write repeats the request, so only the direction tells the
    // two rows apart. 500 is 0x01F4 and is shown with one decimal, 50.0.
    exchange(mainPort, BuildRtuFrame(Request(2, 0x06, 0x470C, 500)), BuildRtuFrame(Request(2, 0x06, 0x470C, 500)));
    w.log().commit();
    // The two exchanges add four rows: request, identification, write, echo. The checks take the
    // last three, counted from the end.
    EXPECT_EQ(cell(rows() - 3, TrafficLog::ColMeaning), QStringLiteral("identification: KXB V1.50"));
    EXPECT_EQ(cell(rows() - 2, TrafficLog::ColMeaning), QStringLiteral("write 470CH (Pb) = 0x01F4 (50.0)"));
    EXPECT_EQ(cell(rows() - 1, TrafficLog::ColMeaning), QStringLiteral("echo write 470CH (Pb) = 0x01F4 (50.0)"));

    // The firmware updater's boot-loader requests on the second line.
    const struct { QByteArray frame; const char* meaning; } boot[] = {
        {Hex("01050006"), "boot loader: read option bytes"},
        {Hex("0103010106"), "boot loader: erase, 01"},
        {Hex("01070008"), "boot loader: finish erase"},
        {Hex("010106031234AABBCC82"), "boot loader: write record 1234H, 3 data bytes"},
        {Hex("01060234124F"), "boot loader: verify checksum 1234"},
    };
    for (const auto& b : boot) {
        secondPort.putBlock(b.frame);
        w.log().commit();
        EXPECT_EQ(cell(rows() - 1, TrafficLog::ColMeaning), QString::fromUtf8(b.meaning));
        EXPECT_EQ(cell(rows() - 1, TrafficLog::ColLink), QStringLiteral("second"));
    }
}

// Nine rows are laid out once and then narrowed by each filter. Rows 0, 2, 4 and 6 are requests; 1
// and 8 are good replies, 3 is an exception, 5 a missing reply and 7 stray bytes.
TEST_F(TrafficWindow, FiltersPauseAndColours)
{
    const QByteArray read1 = BuildRtuFrame(Request(1, 3, 0x4700, 2));
    exchange(mainPort, read1, BuildRtuFrame(Hex("01030400DE0258")));
    exchange(mainPort, BuildRtuFrame(Request(3, 3, 0x4800, 1)), BuildRtuFrame(Hex("038302")));
    exchange(secondPort, BuildRtuFrame(Request(5, 3, 0x4700, 1)), {}, QStringLiteral("Received data time out error"));
    // Both pieces arrive in one read, so FF FF has to be cut off the front and the reply behind it
    // still found.
    exchange(mainPort, read1, Hex("FFFF") + BuildRtuFrame(Hex("01030400DE0258")));
    w.log().commit();
    ASSERT_EQ(rows(), 9);  // the garbage before the last reply is a row of its own
    EXPECT_EQ(cell(7, TrafficLog::ColMeaning), QStringLiteral("unframed bytes: bytes before a frame"));
    EXPECT_EQ(cell(7, TrafficLog::ColBytes), QStringLiteral("FF FF"));
    EXPECT_EQ(cell(3, TrafficLog::ColMeaning), QStringLiteral("exception 02 illegal address to function 03"));
    EXPECT_EQ(cell(5, TrafficLog::ColError), QStringLiteral("Received data time out error"));
    // The colour belongs to the row, so column 0 stands for the whole line. A normal row gives an
    // invalid QVariant and keeps the view's own background.
    const auto colour = [&](int row) { return w.log().data(w.log().index(row, 0), Qt::BackgroundRole); };
    EXPECT_FALSE(colour(1).isValid());
    EXPECT_EQ(colour(3).value<QColor>().red(), 0xFF);    // amber
    EXPECT_EQ(colour(3).value<QColor>().green(), 0xDD);
    EXPECT_EQ(colour(5).value<QColor>().green(), 0xC8);  // red
    EXPECT_EQ(colour(7).value<QColor>().green(), 0xC8);

    auto* link = w.findChild<QComboBox*>(QStringLiteral("LinkFilter"));
    auto* station = w.findChild<QSpinBox*>(QStringLiteral("StationFilter"));
    auto* errors = w.findChild<QCheckBox*>(QStringLiteral("ErrorsOnly"));
    link->setCurrentIndex(2);  // second
    EXPECT_EQ(rows(), 2);
    link->setCurrentIndex(0);
    station->setValue(1);
    EXPECT_EQ(rows(), 4);  // two reads and two replies of station 1; the garbage has no station
    // -1 lifts the station filter; with station 1 still set, no error row would be left to show.
    station->setValue(-1);
    errors->setChecked(true);
    EXPECT_EQ(rows(), 3);  // exception, time-out, unframed bytes
    errors->setChecked(false);

    // Paused: the list stands still, the frames are kept and counted.
    w.findChild<QPushButton*>(QStringLiteral("PauseBt"))->click();
    ASSERT_TRUE(w.log().paused());
    exchange(mainPort, read1, BuildRtuFrame(Hex("01030400DE0258")));
    // Moves nothing while paused, but still trims to the limit and emits countsChanged.
    w.log().commit();
    EXPECT_EQ(rows(), 9);
    EXPECT_EQ(w.log().keptRows(), 11);
    // Frames on main only: 2 + 2 + 3 from the first part and 2 sent while paused. That this equals
    // the nine rows shown is chance.
    EXPECT_EQ(w.log().counts(TrafficLink::Main).frames, 9u);
    EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("Summary"))->text().contains(QStringLiteral("paused (2 new)")));
    w.findChild<QPushButton*>(QStringLiteral("PauseBt"))->click();
    EXPECT_EQ(rows(), 11);
}

TEST_F(TrafficWindow, FollowsTheEndUnlessScrolledUp)
{
    w.resize(900, 400);
    w.show();
    const QByteArray read1 = BuildRtuFrame(Request(1, 3, 0x4700, 2));
    for (int i = 0; i < 100; ++i)
        mainPort.putBlock(read1);
    w.log().commit();
    QApplication::processEvents();
    QScrollBar* bar = w.view()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Leaving the maximum is what stops the following; the next row must then leave the bar at 0.
    bar->setValue(0);
    mainPort.putBlock(read1);
    w.log().commit();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(w.following());
    bar->setValue(bar->maximum());
    mainPort.putBlock(read1);
    w.log().commit();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());

    // A smaller window has a longer range: still following, the new rows show.
    w.resize(900, 250);
    // The range grows before the next row arrives, so the old value may no longer be the maximum.
    // That must not be taken for the user scrolling up.
    QApplication::processEvents();
    mainPort.putBlock(read1);
    w.log().commit();
    QApplication::processEvents();
    EXPECT_TRUE(w.following());
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(TrafficWindow, ColumnsShowTheirTextAndEscCloses)
{
    w.show();
    exchange(mainPort, BuildRtuFrame(Request(1, 3, 0x4728, 8)), BuildRtuFrame(Hex("01031000440081015000000000000000000000")));
    w.log().commit();
    QApplication::processEvents();
    ASSERT_EQ(rows(), 2);
    const QFontMetrics fm(w.view()->font());
    for (int col : {TrafficLog::ColTime, TrafficLog::ColDirection, TrafficLog::ColMeaning})
        for (int row = 0; row < rows(); ++row)
            EXPECT_LT(fm.horizontalAdvance(cell(row, col)) + 6, w.view()->columnWidth(col))
                << "column " << col << ": " << cell(row, col).toStdString();

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the table rather than the window, as it would with the focus there, so Esc
    // has to work from inside the view.
    QApplication::sendEvent(w.view(), &esc);
    EXPECT_FALSE(w.isVisible());
}

// Bytes of a frame whose head went by before the list listened are named so,
// not as a line fault; the same bytes later are a fault.
TEST_F(TrafficWindow, ACaptureThatStartsMidFrameSaysSo)
{
    // No request goes first: it would be the link's first chunk and use up the capture-start mark.
    auto receive = [&](const QByteArray& bytes) {
        mainFake.inject(bytes);
        mainPort.read();
        mainPort.flushReply();
    };
    receive(Hex("0103"));
    receive(Hex("0103"));
    w.log().commit();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(cell(0, TrafficLog::ColMeaning),
              QStringLiteral("capture started mid-frame: 2 bytes of a frame already under way"));
    EXPECT_EQ(cell(1, TrafficLog::ColMeaning), QStringLiteral("unframed bytes: too short for a frame"));
    // Only the second row counts, as the mid-frame row is set back to normal severity before
    // errors are counted.
    EXPECT_EQ(w.log().counts(TrafficLink::Main).errors, 1u);

    // Closed and opened again, the list missed what went by meanwhile.
    w.show();
    w.close();
    w.show();
    receive(Hex("0103"));
    w.log().commit();
    // Row 2, so closing the window kept the two earlier rows and only the capture-start mark was
    // set again.
    EXPECT_EQ(cell(2, TrafficLog::ColMeaning),
              QStringLiteral("capture started mid-frame: 2 bytes of a frame already under way"));
}

// Values 0 to 7 wait in the queue together, so the cut happens there: the oldest three are dropped
// and counted, five come in, and the first row left carries value 3.
TEST_F(TrafficWindow, KeepsTheNewestFramesAndSaysHowManyDropped)
{
    w.log().setLimit(5);
    for (int i = 0; i < 8; ++i)
        mainPort.putBlock(BuildRtuFrame(Request(1, 6, 0x4701, i)));
    w.log().commit();
    ASSERT_EQ(rows(), 5);
    EXPECT_EQ(cell(0, TrafficLog::ColMeaning), QStringLiteral("write 4701H (SV) = 0x0003 (3)"));
    EXPECT_EQ(w.log().dropped(), 3u);
    EXPECT_TRUE(w.log().summary().contains(QStringLiteral("5 kept, 3 dropped")));
}

TEST_F(TrafficWindow, SavesAndCopiesAsTheTraceReads)
{
    // AB is the LRC: 09 + 03 + 47 + 02 = 55 hex, and 100 - 55 = AB. No reply comes, so the error
    // gets a row without bytes.
    exchange(mainPort, QByteArray(":090347000002AB\r\n"), {}, QStringLiteral("Received Data Timeout !"));
    exchange(secondPort, BuildRtuFrame(Request(1, 3, 0x4700, 2)), BuildRtuFrame(Hex("01030400DE0258")));
    w.log().commit();
    // The second exchange starts at .015 because the first took 10 + 5 ms; its reply is stamped
    // when read, at .025, not when the exchange ends at .030.
    const QString expected = QStringLiteral(
        "00:16:40.000 main ->   9 3A 30 39 30 33 34 37 30 30 30 30 30 32 41 42 0D 0A  \":090347000002AB\""
        " | read 4700H (PV) ×2 | LRC ok\n"
        "00:16:40.015 main <-   ? | no reply  !! Received Data Timeout !\n"
        "00:16:40.015 second ->   1 01 03 47 00 00 02 D0 BF | read 4700H (PV) ×2 | CRC ok\n"
        "00:16:40.025 second <-   1 01 03 04 00 DE 02 58 9A 93 | reply 2 words: 00DE 0258 | CRC ok\n");

    QTemporaryDir dir;
    // The two saves use these names in turn. The first has no extension and is expected on disk as
    // t.txt; the second asks for CSV by its ending.
    prompts.saveNames = {dir.filePath(QStringLiteral("t")), dir.filePath(QStringLiteral("t.csv"))};
    w.SaveBtClick();
    w.SaveBtClick();
    QFile txt(dir.filePath(QStringLiteral("t.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(txt.readAll()), expected);
    QFile csv(dir.filePath(QStringLiteral("t.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], FrameDecoder::CsvHeader());
    // The 10 is the time since the request on the same link, .025 - .015.
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("00:16:40.025,10,second,received,1,03,reply 2 words: 00DE 0258,CRC ok,,")))
        << lines[4].toStdString();
    EXPECT_TRUE(prompts.errors.isEmpty());

    w.view()->selectRow(2);
    w.view()->selectionModel()->select(w.log().index(3, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.CopyBtClick();
    // From field 2 on, section() keeps the last two lines with their final newline, just as
    // traceText() ends its lines.
    EXPECT_EQ(QApplication::clipboard()->text(), expected.section(u'\n', 2));

    // A folder that cannot be written is said, not passed over.
    prompts.saveNames = {dir.filePath(QStringLiteral("missing/t.txt"))};
    w.SaveBtClick();
    EXPECT_EQ(prompts.errors.size(), 1);
}

// Listening follows show and close: a frame sent while the window is closed must not turn up, even
// after a commit.
TEST_F(TrafficWindow, ListensOnlyWhileOpenAndFitsTheSmallestScreen)
{
    w.show();
    EXPECT_TRUE(tap.listening());
    EXPECT_LE(w.width(), 1024);
    EXPECT_LE(w.height(), 768);
    w.close();
    EXPECT_FALSE(tap.listening());
    mainPort.putBlock(BuildRtuFrame(Request(1, 3, 0x4700, 2)));
    w.log().commit();
    EXPECT_EQ(rows(), 0);
    w.show();
    EXPECT_TRUE(tap.listening());
}

}  // namespace
