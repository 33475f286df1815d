// The recorder window against ten simulated controllers on an in-process bus
// with virtual time: a live run with one controller vanishing, saving and
// replaying the run, seeking, the scale and background controls. With
// KX_SCREENSHOT_DIR set, the window is also saved as pictures there.
#include "recorder/ui/TPRecord.h"
#include "sim/SimBus.h"
#include "sim/SimSerialPort.h"

#include "support/GuiApp.h"
#include "support/QtPrinters.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kx;

namespace {

class TPRecordTest : public ::testing::Test, public test::GuiAppGuard {
protected:
    TPRecordTest()
    {
        bus.setWireTime(false);
        // Indexed by a % 4, so address 1 gets KXB, address 4 gets KXA and address 10 gets KXC: the
        // run mixes the families.
        const SimFamily fams[4] = {SimFamily::KXA, SimFamily::KXB, SimFamily::KXC, SimFamily::KX3};
        for (int a = 1; a <= 10; ++a) {
            SimControllerConfig c;
            c.address = a;
            c.family = fams[a % 4];
            c.warmUp = true;  // switched on cold at the first request: the curves move
            // Gives set values from 360 at address 1 to 900 at address 10, so the curves head for
            // different levels.
            c.warmUpSv = 300 + 60 * a;
            bus.addController(c);
        }
        // The word comes to 804. It has to be unpacked before a test starts a run, since the
        // separate settings are filled from it.
        settings.CommSettingsWord = 3 * 256 + 36;  // COM3 9600 7E1 ASCII
        settings.UnpackSettingsWord();
        window.resize(1024, 768);
        // Qt reports a child as visible only while its window is shown, and the tests check
        // isVisible() on panels.
        window.show();
        QApplication::processEvents();
    }

    // findChild gives null when no child has this name and type, and the callers dereference the
    // result at once. The object names used in the tests must therefore match the window's.
    template <class T> T* child(const QString& name) { return window.findChild<T*>(name); }
    QString text(const QString& name) { return child<QLabel>(name)->text(); }
    void setAddresses(int count)
    {
        // Slot i gets address i + 1, so a slot index in the tests is one below the station's
        // address. The remaining slots get 0, which means no controller.
        for (int i = 0; i < 10; ++i)
            child<QSpinBox>(QStringLiteral("ComAddr%1").arg(i))->setValue(i < count ? i + 1 : 0);
    }
    // Runs virtual time, ticking the window's timer at its interval.
    void run(int ms)
    {
        // Ticks are counted from the start of this call: at an interval of 1000, run(5000) ticks
        // five times. The interval is read again at each step because a handler may change it, and
        // it should be a multiple of 5 or ticks are missed.
        for (int t = 0; t < ms; t += 5) {
            clock.advance(5);
            if (window.timer1()->isActive() && (t + 5) % window.timer1()->interval() == 0)
                window.Timer1Timer();
        }
        QApplication::processEvents();
    }
    void shot(const QString& name)
    {
        // An unset variable reads as empty, and then no picture is taken.
        const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window.grab().save(QDir(dir).filePath(name));
    }
    QColor boxColour(int slot)
    {
        return child<QSpinBox>(QStringLiteral("ComAddr%1").arg(slot))->palette().color(QPalette::Base);
    }

    ManualClock clock;
    SimBus bus;
    SimSerialPort port {bus, clock};
    CommSettings settings;
    LinkTiming timing;
    SecondLink link {port, settings, timing, clock};
    // Stands in for the dialogs. A test queues the file names and answers before the click that
    // asks for them, and afterwards reads what the window asked or reported.
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    TPRecord window {link, clock, prompts};
};

}  // namespace

TEST_F(TPRecordTest, LiveRunOfTenWithOneVanishingThenSavedAndReplayed)
{
    ASSERT_TRUE(bus.faults().parse("vanish@6=8"));
    setAddresses(10);
    const QString path = dir.filePath("ten.rec");
    prompts.saveNames.push_back(path);
    child<QPushButton>("SaveBt")->click();
    EXPECT_TRUE(window.saveArmed());

    auto* start = child<QPushButton>("StartBt");
    EXPECT_EQ(start->text(), QString("開始"));
    start->click();
    EXPECT_EQ(start->text(), QString("Stop"));
    EXPECT_EQ(start->toolTip(), QString("End of acquire data"));
    EXPECT_EQ(timing.PortOwner, OwnerRecorder);
    EXPECT_FALSE(child<QPushButton>("RePlayBt")->isEnabled());
    EXPECT_EQ(window.timer1()->interval(), 1000);
    run(20000);
    EXPECT_GE(window.engine().SampleCounter, 15);
    EXPECT_EQ(text("PV5"), QString("Err"));
    EXPECT_EQ(boxColour(5), QColor(255, 0, 0));
    EXPECT_TRUE(text("PV0").contains('.'));
    EXPECT_EQ(child<QLineEdit>("LoopCnt")->text(), rec::CounterText(window.engine().SampleCounter));
    shot("recorder-live.png");

    start->click();
    EXPECT_EQ(start->text(), QString("START"));
    run(5);  // the reply in flight is in before the port closes
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    const int samples = window.engine().SampleCounter;
    QFile f(path);
    EXPECT_EQ(f.size(), 12 + 25 * samples);

    // A second start with the same file asks first; Cancel disarms saving.
    prompts.answers.push_back(false);
    start->click();
    ASSERT_EQ(prompts.confirms.size(), 1);
    EXPECT_EQ(prompts.confirms[0], QString("Over write file : ten.rec"));
    EXPECT_FALSE(window.saveArmed());
    EXPECT_FALSE(window.engine().Acquiring);

    // Replay the run.
    prompts.openNames.push_back(path);
    child<QPushButton>("RePlayBt")->click();
    ASSERT_TRUE(child<QWidget>("PlayPL")->isVisible());
    EXPECT_FALSE(child<QWidget>("BackGndP")->isVisible());
    EXPECT_EQ(window.replay().recordCount(), samples);
    child<QPushButton>("PlayBt")->click();
    EXPECT_EQ(window.timer1()->interval(), 20);
    for (int i = 0; i < samples - 2; ++i)
        window.Timer1Timer();
    child<QPushButton>("PauseBt")->click();
    EXPECT_EQ(window.replayState(), TPRecord::ReplayState::Paused);
    EXPECT_EQ(text("PV5"), QString("Err"));
    shot("recorder-replay.png");

    // A typed sample number seeks 2 s after the key, Enter at once.
    auto* loop = child<QLineEdit>("LoopCnt");
    loop->setText("3");
    window.LoopCntKeyUp(false);
    EXPECT_EQ(window.timer1()->interval(), 2000);
    window.Timer1Timer();
    EXPECT_EQ(window.replay().SampleCounter, 3);
    loop->setText("7");
    window.LoopCntKeyUp(true);
    EXPECT_EQ(window.replay().SampleCounter, 7);
    EXPECT_EQ(loop->text(), QString(" 0000007"));

    // Fixed scale on a dark background.
    auto* mode = child<QComboBox>("DisplayMd");
    mode->setCurrentIndex(1);
    window.DisplayMdChange(1);
    EXPECT_TRUE(child<QLineEdit>("MaxScale")->isEnabled());
    child<QLineEdit>("MaxScale")->setText("1500");
    window.chart().MaxScaleText = "1500";
    window.chart().MinScaleText = "0";
    child<QComboBox>("BGColor")->setCurrentIndex(4);
    window.BGColorChange(4);  // navy
    EXPECT_EQ(window.chart().ForeColour, 0xFFFFFFu);
    EXPECT_FALSE(window.chart().AutoScale);
    EXPECT_EQ(window.chartImage().image().pixel(2, 2), QColor(0, 0, 128).rgb());
    shot("recorder-fixed-dark.png");

    // Fixed limits that are no whole numbers fall back to Auto.
    window.chart().MaxScaleText = "25.5";
    window.BGColorChange(15);
    EXPECT_EQ(mode->currentText(), QString("Auto"));
}

// Whichever of its sides holds the chart, it takes the box's whole width
// and fits its height, so no band of the window is left empty.
TEST_F(TPRecordTest, TheChartFillsItsBoxAtEverySize)
{
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080), QSize(1280, 1024), QSize(1920, 700)}) {
        SCOPED_TRACE(size.width() * 10000 + size.height());
        window.resize(size);
        QApplication::processEvents();
        const QWidget* box = child<QWidget>(QStringLiteral("RecdIme"));
        const ChartGeometry& g = window.chart().geometry();
        EXPECT_GE(g.W, box->width() - 2);
        EXPECT_LE(g.W, box->width());
        EXPECT_LE(g.H, box->height());
        EXPECT_GT(g.xr - g.x0, box->width() * 85 / 100);
    }
}

// Losing the device must end the run as fully as Stop does, with the timer off, the port released
// and replay enabled again, yet without marking the stations as failed.
TEST_F(TPRecordTest, ALostPortStopsTheRunSaysSoAndKeepsTheFileAndTheCurves)
{
    setAddresses(3);
    const QString path = dir.filePath("lost.rec");
    prompts.saveNames.push_back(path);
    child<QPushButton>("SaveBt")->click();
    auto* start = child<QPushButton>("StartBt");
    start->click();
    run(5000);
    const int samples = window.engine().SampleCounter;
    ASSERT_GE(samples, 4);
    // QImage shares its pixels until one side is changed, so this copy keeps the curves as they
    // were even if the window draws again.
    const QImage curves = window.chartImage().image();
    port.loseDevice("COM3 (/dev/ttyUSB0) was lost");
    EXPECT_EQ(text("ErrMess"), QString("COM3 (/dev/ttyUSB0) was lost"));
    EXPECT_EQ(prompts.errors, QStringList {"COM3 (/dev/ttyUSB0) was lost"});
    EXPECT_EQ(start->text(), QString("START"));
    EXPECT_FALSE(window.timer1()->isActive());
    EXPECT_TRUE(child<QPushButton>("RePlayBt")->isEnabled());
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(boxColour(i), QColor(255, 0, 0)) << "slot " << i << " was dropped as if it had failed";
    // The timer is off, so this just advances the clock and handles events. A late reply or
    // time-out must not add a sample.
    run(5000);
    EXPECT_EQ(window.engine().SampleCounter, samples);
    // The curves stay on screen, also once the layout has settled.
    EXPECT_EQ(window.chartImage().image(), curves);
    // The samples counted before the loss are in the file, with no partial record after them.
    EXPECT_EQ(QFile(path).size(), 12 + 25 * samples);
    shot("recorder-port-lost.png");

    // Once the device is back a new run starts without reopening the window.
    prompts.answers.push_back(true);  // over write lost.rec
    // Saving is still armed for lost.rec, so this start asks before it writes over the file and
    // takes the queued answer.
    start->click();
    run(2000);
    EXPECT_TRUE(window.engine().Acquiring);
    EXPECT_GT(window.engine().SampleCounter, 0);
    start->click();
}

// Covers both outcomes of opening a bad file: refused outright, or replayed as far as its records
// are sound.
TEST_F(TPRecordTest, FilesThatCannotBeReplayedAreRefused)
{
    const QString path = dir.filePath("notes.rec");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These 15 bytes are more than the 12 of a header but fewer than the 37 of a header with one
    // record.
    f.write("not a recording");
    f.close();
    for (const QString& name : {path, dir.filePath("missing.rec")}) {
        prompts.openNames.push_back(name);
        child<QPushButton>("RePlayBt")->click();
        // The click checks the button, so a refusal has to release it again or the window would
        // look as if it were replaying.
        EXPECT_FALSE(child<QPushButton>("RePlayBt")->isChecked());
        EXPECT_FALSE(child<QWidget>("PlayPL")->isVisible());
    }
    ASSERT_EQ(prompts.captions.size(), 2);
    EXPECT_EQ(prompts.captions[0], QString("File Error"));
    EXPECT_TRUE(prompts.messages[0].startsWith("Can't perform one of the following file operations: Open, Seek, Read"));

    // An unusual header and garbage after two records: the two replay, and
    // the window says what was left out.
    RecordHeader h;
    h.addresses = {250, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    h.sampleTime = 120;
    h.reserved = 9;
    SampleRecordData r;
    // Values are in tenths: 215 is shown as 21.5. The -5 checks that the sign survives when the
    // whole part is 0.
    r.values = {215, -5};
    const QString odd = dir.filePath("odd.rec");
    QFile o(odd);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    // The 75 zero bytes have the length of three records, so the file size alone does not give
    // them away. They are recognised by how a record must end, and the message counts from 1:
    // record 3 is the first bad one.
    o.write(RecordFile::HeaderBytes(h) + RecordFile::RecordBytes(r) + RecordFile::RecordBytes(r)
            + QByteArray(25 * 3, '\0'));
    o.close();
    prompts.openNames.push_back(odd);
    child<QPushButton>("RePlayBt")->click();
    EXPECT_TRUE(child<QPushButton>("RePlayBt")->isChecked());
    EXPECT_EQ(window.replay().recordCount(), 2);
    ASSERT_EQ(prompts.messages.size(), 3);
    EXPECT_TRUE(prompts.messages[2].contains("record 3 does not end as a record must")) << prompts.messages[2].toStdString();
    // The slots take their addresses from the file's header, in place of those set in the window.
    EXPECT_EQ(window.engine().Slots[0].Address, 250);
    child<QPushButton>("PlayBt")->click();
    window.Timer1Timer();
    window.Timer1Timer();
    EXPECT_EQ(text("PV0"), QString("21.5"));
    EXPECT_EQ(text("PV1"), QString("-0.5"));
}

// Covers the limits of the setup: no addresses, the shortest sample time, and a slot hidden from
// the chart.
TEST_F(TPRecordTest, NothingStartsWithoutAddressesAndHiddenSlotsAreGrey)
{
    setAddresses(0);
    child<QPushButton>("StartBt")->click();
    EXPECT_FALSE(window.engine().Acquiring);
    EXPECT_EQ(timing.PortOwner, OwnerNone);

    auto* spin = child<QSpinBox>("SampleTime");
    // Zero stands for half a second. The label shows 0.5, and the run below ticks every 500 ms.
    spin->setValue(0);
    EXPECT_TRUE(child<QLabel>("SampleEdit")->isVisible());
    EXPECT_EQ(child<QLabel>("SampleEdit")->text(), QString("0.5"));

    setAddresses(2);
    // The argument is a slot index, so this hides the station at address 2.
    window.DevicePL0Click(1);
    EXPECT_FALSE(window.engine().Slots[1].Shown);
    EXPECT_EQ(boxColour(1), QColor(192, 192, 192));
    window.DevicePL0Click(4);  // address 0: nothing
    EXPECT_TRUE(window.engine().Slots[4].Shown);
    child<QPushButton>("StartBt")->click();
    EXPECT_EQ(window.timer1()->interval(), 500);
    run(3000);
    EXPECT_GE(window.engine().SampleCounter, 4);
    EXPECT_TRUE(text("PV1").contains('.'));  // hidden, still read
}

TEST_F(TPRecordTest, AFailedExchangeShowsNoOldValueTheTimeComesBackAndSaveAfterARunWritesIt)
{
    setAddresses(2);
    auto* start = child<QPushButton>("StartBt");
    start->click();
    run(3000);
    ASSERT_GE(window.engine().SampleCounter, 2);
    // Virtual time in small steps, the timer ticking at its interval.
    int elapsed = 0;
    auto step = [&] {
        clock.advance(5);
        elapsed += 5;
        if (elapsed % window.timer1()->interval() == 0)
            window.Timer1Timer();
        QApplication::processEvents();
    };

    // Station 2's replies get lost: its box shows no value while it waits.
    bus.faults().add({FaultInjector::Kind::Drop, 2, 1.0});
    const int before = window.engine().SampleCounter;
    for (int t = 0; t < 3000 && !text("ErrMess").startsWith("DEVICE"); t += 5)
        step();
    EXPECT_EQ(text("ErrMess"), QString("DEVICE  2 Received data time out error"));
    EXPECT_EQ(text("PV1"), QString("----"));
    EXPECT_TRUE(text("PV0").contains('.'));

    // It answers again: the sample completes with its reading, the status
    // line gives the sample's time with the failure it waited out, and the
    // next sample's time alone.
    bus.faults() = FaultInjector();
    for (int t = 0; t < 3000 && window.engine().SampleCounter == before; t += 5)
        step();
    ASSERT_EQ(window.engine().SampleCounter, before + 1);
    EXPECT_TRUE(text("PV1").contains('.'));
    EXPECT_TRUE(text("ErrMess").endsWith("  (DEVICE  2 Received data time out error)")) << text("ErrMess").toStdString();
    EXPECT_TRUE(window.engine().store().retried(1, before));
    for (int t = 0; t < 3000 && window.engine().SampleCounter == before + 1; t += 5)
        step();
    EXPECT_TRUE(QRegularExpression("^\\d+:\\d+:\\d+$").match(text("ErrMess")).hasMatch()) << text("ErrMess").toStdString();
    EXPECT_EQ(window.engine().Slots[1].FailedAt, -1);
    EXPECT_EQ(boxColour(1), QColor(Qt::white));
    shot("recorder-retried.png");
    start->click();
    const int samples = window.engine().SampleCounter;

    // Save after the run writes that run, every sample of it.
    const QString path = dir.filePath("after.rec");
    prompts.saveNames.push_back(path);
    child<QPushButton>("SaveBt")->click();
    EXPECT_FALSE(window.saveArmed());
    EXPECT_FALSE(child<QPushButton>("SaveBt")->isChecked());
    RecordFile file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(file.recordCount(), samples);
    EXPECT_EQ(file.unreadBytes(), 0);
    EXPECT_EQ(file.header().addresses[0], 1);
    EXPECT_EQ(file.header().addresses[1], 2);
    EXPECT_EQ(file.header().addresses[2], 0);
    std::vector<SampleRecordData> records;
    ASSERT_TRUE(file.read(0, samples, records));
    const SampleStore::Stamp last = window.engine().store().stamp(samples - 1);
    EXPECT_EQ(records.back().second, last.second);
    EXPECT_EQ(records.back().values[1], window.engine().store().value(1, samples - 1));
    EXPECT_EQ(records[before].values[1], window.engine().store().value(1, before));

    // That run is in a file now: Save arms saving for the next run, as before
    // a run.
    prompts.saveNames.push_back(dir.filePath("next.rec"));
    child<QPushButton>("SaveBt")->click();
    EXPECT_TRUE(window.saveArmed());
}
