/*
 * Checks the serial port and clock classes, partly on fakes whose time the test moves by hand and
 * partly on a real event loop. The Qt port opens the slave end of a pseudo-terminal while the test
 * plays the device on the master end, so bytes, time-outs and a hang-up pass through the operating
 * system. Results arrive by signals and callbacks, which the tests collect in local variables and
 * compare once time has passed. One shared routine holds the manual and the system clock to the
 * same timer rules.
 */
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"
#include "serial/QtSerialPort.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace kx;
using kx::test::WaitUntil;

// Tick by tick: a is due at 5 and b at 3, and re-arming b at tick 2 moves it to 5. At tick 4
// nothing may have fired, though b's first wait would have ended at 3. With b switched off, a
// alone fires at 5, and running on to tick 14 shows that it fires just once.
TEST(FakeSerialPort, TriggersFireInOrderRestartAndCancel)
{
    FakeSerialPort port;
    ASSERT_TRUE(port.open());
    const int a = port.addTimerTrigger();
    const int b = port.addTimerTrigger();
    QList<int> fired;
    QObject::connect(&port, &SerialPort::triggerExpired, [&](int h) { fired << h; });

    port.setTimerTrigger(a, 5, true);
    port.setTimerTrigger(b, 3, true);
    port.advanceTicks(2);
    port.setTimerTrigger(b, 3, true);  // re-armed: counts again from now, due at 5
    port.advanceTicks(2);
    EXPECT_TRUE(fired.isEmpty());
    port.setTimerTrigger(b, 3, false);  // off cancels the pending expiry
    port.advanceTicks(10);
    EXPECT_EQ(fired, QList<int>{a});
    EXPECT_FALSE(port.triggerRunning(a));
}

TEST(FakeSerialPort, FailedOpenReportsTheReason)
{
    FakeSerialPort port;
    port.failNextOpen(QStringLiteral("Permission denied"));
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.errorString(), QStringLiteral("Permission denied"));
    EXPECT_FALSE(port.isOpen());
    port.putBlock("x");  // nothing is written on a closed port
    EXPECT_TRUE(port.written.isEmpty());
}

TEST(ManualClock, RunsDueCallsInOrderAndSkipsDeadContexts)
{
    ManualClock clock;
    QStringList calls;
    auto* gone = new QObject;
    // Queued as 20, 5, 10, so the result shows that due time decides the order, not the order of
    // queueing.
    clock.callLater(20, nullptr, [&] { calls << "b"; });
    clock.callLater(5, nullptr, [&] { calls << "a"; });
    clock.callLater(10, gone, [&] { calls << "dead"; });
    delete gone;
    // By 19 the calls due at 5 and 10 have both come up, and the second is dropped because its
    // context object is gone. One more step reaches 20 exactly, which is enough for the last call
    // to run.
    clock.advance(19);
    EXPECT_EQ(calls, QStringList{"a"});
    clock.advance(1);
    EXPECT_EQ(calls, (QStringList{"a", "b"}));
}

// Port number 3 leads to the pseudo-terminal's slave end, any other number to no path. The port is
// declared after the terminal pair and so is destroyed before it.
class QtPortOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureCoreApp();
        ASSERT_TRUE(pty.ok());
        port = std::make_unique<QtSerialPort>([this](int com) { return com == 3 ? pty.slavePath() : QString(); });
        port->setPortNumber(3);
        port->setLineSettings({9600, 8, 1, 0});
    }
    test::PtyPair pty;
    std::unique_ptr<QtSerialPort> port;
};

TEST_F(QtPortOnPty, BytesBothWays)
{
    ASSERT_TRUE(port->open()) << port->errorString().toStdString();
    port->putBlock(":010347000002B3\r\n");
    EXPECT_EQ(pty.readMaster(1000), QByteArray(":010347000002B3\r\n"));

    QByteArray got;
    // The bytes may come in several pieces, so they are appended until all seven are there. The 03
    // among them would be an interrupt character to a terminal in its default mode; here it must
    // arrive as data.
    QObject::connect(port.get(), &SerialPort::dataAvailable, [&](int n) {
        EXPECT_GT(n, 0);
        got += port->read(n);
    });
    pty.writeMaster(QByteArray::fromHex("0103020064B9AF"));
    EXPECT_TRUE(WaitUntil([&] { return got.size() >= 7; }, 2000));
    EXPECT_EQ(got, QByteArray::fromHex("0103020064B9AF"));
}

TEST_F(QtPortOnPty, TriggerExpiresRestartsOnDataAndOffCancels)
{
    ASSERT_TRUE(port->open());
    const int h = port->addTimerTrigger();
    int expired = 0;
    QElapsedTimer clock;
    qint64 expiredAt = 0;
    QObject::connect(port.get(), &SerialPort::triggerExpired, [&](int handle) {
        if (handle == h) {
            ++expired;
            expiredAt = clock.elapsed();
        }
    });
    // Re-arm on every batch, the way the links do: the time-out counts from the last byte.
    qint64 dataAt = -1;
    QObject::connect(port.get(), &SerialPort::dataAvailable, [&](int n) {
        port->read(n);
        dataAt = clock.elapsed();
        port->setTimerTrigger(h, 2, true);
    });

    clock.start();
    port->setTimerTrigger(h, 2, true);  // 110 ms
    // Without a restart the trigger would expire at 110 ms, only about 70 ms after this byte.
    // Re-armed at about 40 ms it expires near 150, so the check for at least 100 ms after the byte
    // tells the two apart.
    QTimer::singleShot(40, [&] { pty.writeMaster("A"); });
    EXPECT_TRUE(WaitUntil([&] { return expired > 0; }, 2000));
    EXPECT_EQ(expired, 1);
    // Still -1 if the byte never arrived, and then the difference below would prove nothing.
    ASSERT_GE(dataAt, 0);
    EXPECT_GE(expiredAt - dataAt, 100);  // counted again from the byte

    port->setTimerTrigger(h, 1, true);
    port->setTimerTrigger(h, 1, false);
    // The condition never holds, so this is a plain wait, well past the 55 ms of one tick. The
    // unchanged count also shows that the first expiry did not repeat.
    WaitUntil([] { return false; }, 150);
    EXPECT_EQ(expired, 1);
}

TEST_F(QtPortOnPty, UnknownPortGivesAReadableError)
{
    port->setPortNumber(7);
    EXPECT_FALSE(port->open());
    EXPECT_TRUE(port->errorString().contains(QStringLiteral("COM7")));
}

TEST(QtSerialPortLoss, HungUpDeviceClosesThePortReportsItOnceAndOpensAgainLater)
{
    test::EnsureCoreApp();
    auto first = std::make_unique<test::PtyPair>();
    QString device = first->slavePath();
    // The path is captured by reference and looked up on opening, so assigning device later leads
    // the same port to another terminal.
    QtSerialPort port([&device](int) { return device; });
    port.setPortNumber(3);
    port.setLineSettings({9600, 8, 1, 0});
    ASSERT_TRUE(port.open());
    EXPECT_FALSE(port.lowLatency());  // a pseudo-terminal refuses it; harmless
    QStringList lost;
    QObject::connect(&port, &SerialPort::portLost, [&](const QString& t) { lost << t; });

    first->closeMaster();
    ASSERT_TRUE(WaitUntil([&] { return !lost.isEmpty(); }, 2000));
    EXPECT_EQ(lost, QStringList{QStringLiteral("COM3 (%1) was lost").arg(device)});
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.errorString(), lost[0]);
    port.putBlock("nothing goes out");
    // Leaves time for a second report to turn up.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(lost.size(), 1);

    test::PtyPair back;  // the device is there again
    device = back.slavePath();
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    port.putBlock("x");
    // Only the x arrives: the block put while the port was closed was not kept for the reopened
    // device.
    EXPECT_EQ(back.readMaster(1000), QByteArray("x"));
}

TEST(SystemClock, TimerWaitsToTheMicrosecondAndNeverRunsAfterItIsGone)
{
    test::EnsureCoreApp();
    SystemClock& clock = SystemClock::instance();
    qint64 firedUs = 0;
    auto timer = clock.makeTimer([&] { firedUs = clock.nowUs(); });
    const qint64 startUs = clock.nowUs();
    timer->startUs(1750);
    bool gone = false;
    {
        // Due at 500 us, before the other timer's 1750, so an expiry that outlived its timer would
        // have shown by the time the test checks.
        auto shortLived = clock.makeTimer([&] { gone = true; });
        shortLived->startUs(500);
    }
    ASSERT_TRUE(test::WaitUntil([&] { return firedUs != 0; }, 1000));
    EXPECT_GE(firedUs - startUs, 1750);
    EXPECT_LT(firedUs - startUs, 20000);
    EXPECT_FALSE(gone);
}

namespace {

// What every clock's reusable timer must do, with `run(ms)` letting that
// much time pass on the clock.
void CheckReusableTimer(Clock& clock, const std::function<void(int)>& run)
{
    int fired = 0;
    auto timer = clock.makeTimer([&] { ++fired; });
    timer->start(60);
    EXPECT_TRUE(timer->isActive());
    run(30);
    timer->start(60);  // started again: the earlier wait is replaced
    // The restart at 30 ms moves the end from 60 to 90. This step reaches 70, past the old end but
    // short of the new one; the next reaches 130.
    run(40);
    EXPECT_EQ(fired, 0);
    run(60);
    EXPECT_EQ(fired, 1) << "fires once, at the end of the latest wait";
    EXPECT_FALSE(timer->isActive());

    timer->startUs(1500);
    timer->stop();
    run(30);
    EXPECT_EQ(fired, 1) << "stopped";
    timer->startUs(1500);  // the same timer serves the next wait
    run(30);
    EXPECT_EQ(fired, 2);

    timer->start(5);
    timer.reset();  // gone before its wait ends
    run(30);
    EXPECT_EQ(fired, 2);
}

}  // namespace

TEST(ManualClock, ReusableTimerRestartsStopsAndOutlivesItsClock)
{
    auto clock = std::make_unique<ManualClock>();
    CheckReusableTimer(*clock, [&](int ms) { clock->advance(ms); });

    QStringList order;
    auto late = clock->makeTimer([&] { order << "timer"; });
    late->start(10);
    // Queued after the timer but due before it: timers and single calls share one order by due
    // time.
    clock->callLater(5, nullptr, [&] { order << "call"; });
    EXPECT_EQ(clock->pendingCalls(), 2);
    clock->advance(10);
    EXPECT_EQ(order, (QStringList{"call", "timer"}));
    late->start(10);
    clock.reset();  // the clock goes first: the timer is inert, not dangling
    late->start(5);
    late->stop();
    EXPECT_FALSE(late->isActive());
}

TEST(SystemClock, ReusableTimerRestartsStopsAndForgetsAnExpiryNotYetHandled)
{
    test::EnsureCoreApp();
    SystemClock& clock = SystemClock::instance();
    const auto run = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    CheckReusableTimer(clock, run);

    // The wait ended while the event loop was busy elsewhere: a stop or a
    // new start before the loop comes round calls that expiry off.
    int fired = 0;
    auto timer = clock.makeTimer([&] { ++fired; });
    timer->startUs(200);
    // Sleeping blocks the thread that runs the event loop, so the 200 us wait ends with its expiry
    // still undelivered.
    usleep(3000);
    timer->stop();
    run(20);
    EXPECT_EQ(fired, 0);
    timer->startUs(200);
    usleep(3000);
    // The new wait is 200 ms and the loop runs for only 20, so a count above 0 could come only
    // from the old expiry.
    timer->startUs(200'000);
    run(20);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer->isActive());

    const qint64 startUs = clock.nowUs();
    qint64 firedUs = 0;
    auto precise = clock.makeTimer([&] { firedUs = clock.nowUs(); });
    precise->startUs(1750);
    ASSERT_TRUE(test::WaitUntil([&] { return firedUs != 0; }, 1000));
    EXPECT_GE(firedUs - startUs, 1750);
}
