// The epoll event loop that kxctl serve runs on. These cases run when the
// test program was started with KX_TEST_EVENT_LOOP=epoll (ctest's
// serial_epoll); the rest of the program's tests then run on it as well.
#include "serial/Clock.h"
#include "serial/EpollDispatcher.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace kx;

// A test body may use loop without a null check: when the current dispatcher is not an
// EpollDispatcher, the skip in SetUp keeps the body from running at all.
struct EpollFixture : ::testing::Test {
    void SetUp() override
    {
        test::EnsureCoreApp();
        loop = EpollDispatcher::current();
        if (!loop)
            GTEST_SKIP() << "runs with KX_TEST_EVENT_LOOP=epoll";
    }
    void TearDown() override
    {
        // Closes whatever is still listed. A test that closes a descriptor itself must take it out
        // of fds first, or the same number is closed twice and may by then belong to something
        // else.
        for (int fd : fds)
            ::close(fd);
    }
    // A connected pair of sockets; both ends closed after the test.
    std::pair<int, int> socketPair()
    {
        int sv[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
        fds.push_back(sv[0]);
        fds.push_back(sv[1]);
        return {sv[0], sv[1]};
    }
    EpollDispatcher* loop = nullptr;
    std::vector<int> fds;
};

qint64 NowUs() { return SystemClock::instance().nowUs(); }

TEST_F(EpollFixture, TimersAndWaitsFireByDeadlineNeverEarlyAndCalledOffNever)
{
    std::vector<std::string> order;
    // Taken before any wait is started, so the time measured to waitRanAt can only be longer than
    // the wait itself, and the check for 1500 us cannot fail by rounding at the start.
    const qint64 t0 = NowUs();
    qint64 waitRanAt = 0;
    QTimer slow, fast;
    slow.setSingleShot(true);
    fast.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, [&] { order.push_back("qt 30 ms"); });
    QObject::connect(&fast, &QTimer::timeout, [&] { order.push_back("qt 10 ms"); });
    slow.start(30);
    loop->waitUs(5000, [&] { order.push_back("wait 5 ms"); });
    loop->waitUs(1500, [&] {
        waitRanAt = NowUs();
        order.push_back("wait 1.5 ms");
    });
    // Due between the 1.5 ms and the 5 ms wait, so if cancelling failed, its entry would land in
    // the middle of the list and break the comparison.
    const int off = loop->waitUs(2000, [&] { order.push_back("called off"); });
    fast.start(10);
    loop->cancelWait(off);
    loop->cancelWait(off);  // twice is harmless
    ASSERT_TRUE(test::WaitUntil([&] { return order.size() == 4; }, 2000));
    EXPECT_EQ(order, (std::vector<std::string>{"wait 1.5 ms", "wait 5 ms", "qt 10 ms", "qt 30 ms"}));
    EXPECT_GE(waitRanAt - t0, 1500);
    // The condition is never true, so this just lets the loop run for 20 ms; a call that came
    // twice or after being called off would show up as a fifth entry.
    test::WaitUntil([] { return false; }, 20);
    EXPECT_EQ(order.size(), 4u);
}

TEST_F(EpollFixture, RepeatingTimerKeepsItsBeatAndAnEventLoopInsideItDoesNotReenterIt)
{
    QTimer tick;
    int ticks = 0, depth = 0, deepest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        // Depth goes up on entry and down on exit, so deepest would reach 2 if a tick were
        // delivered while another was still in its handler.
        deepest = std::max(deepest, ++depth);
        if (ticks == 2) {
            // A nested loop lasting several beats: the timer must not be
            // delivered again while its first delivery is still running.
            QEventLoop inner;
            // 40 ms is eight beats of the 5 ms timer, enough for a second delivery to happen if
            // the loop allowed it.
            QTimer::singleShot(40, &inner, &QEventLoop::quit);
            inner.exec();
        }
        --depth;
        if (ticks == 5)
            tick.stop();
    });
    // No timer has the id 0, and an unknown id gives -1 rather than 0, which would mean due now.
    EXPECT_EQ(loop->remainingTime(0), -1);
    tick.start(5);
    EXPECT_GE(loop->remainingTime(tick.timerId()), 0);
    EXPECT_LE(loop->remainingTime(tick.timerId()), 5);
    ASSERT_EQ(loop->registeredTimers(&tick).size(), 1);
    EXPECT_EQ(loop->registeredTimers(&tick).first().interval, 5);
    ASSERT_TRUE(test::WaitUntil([&] { return ticks == 5; }, 3000));
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(tick.isActive());
    EXPECT_TRUE(loop->registeredTimers(&tick).isEmpty());
}

TEST_F(EpollFixture, ObjectDestroyedTakesItsTimersWithIt)
{
    int fired = 0;
    {
        // Started but destroyed before the loop gets to run, so its 1 ms deadline passes with no
        // object left to tell. Any count from it would make fired exceed 1.
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] { ++fired; });
        t.start(1);
    }
    auto* self = new QTimer;
    QObject::connect(self, &QTimer::timeout, [&] {
        ++fired;
        delete self;  // from inside its own timer event
    });
    self->start(1);
    ASSERT_TRUE(test::WaitUntil([&] { return fired == 1; }, 1000));
    test::WaitUntil([] { return false; }, 20);
    EXPECT_EQ(fired, 1);
}

TEST_F(EpollFixture, NotifiersSeeDataHangUpAndNoneIsToldAfterBeingDisabled)
{
    auto [a, b] = socketPair();
    QSocketNotifier readA(a, QSocketNotifier::Read), writeA(a, QSocketNotifier::Write);
    int reads = 0, writes = 0;
    QObject::connect(&writeA, &QSocketNotifier::activated, [&] {
        ++writes;
        writeA.setEnabled(false);  // a free socket is always writable
    });
    QByteArray got;
    bool hangUp = false;
    QObject::connect(&readA, &QSocketNotifier::activated, [&] {
        ++reads;
        char buf[64];
        const ssize_t n = ::read(a, buf, sizeof buf);
        if (n > 0)
            got.append(buf, int(n));
        // Zero bytes means the other end has closed. That state stays readable for good, so
        // without disabling the notifier it would be activated again on every round.
        if (n == 0) {
            hangUp = true;
            readA.setEnabled(false);
        }
    });
    ASSERT_TRUE(test::WaitUntil([&] { return writes == 1; }, 1000));
    EXPECT_EQ(reads, 0);
    ASSERT_EQ(::write(b, "abc", 3), 3);
    ASSERT_TRUE(test::WaitUntil([&] { return got == "abc"; }, 1000));
    ::close(b);
    // b was the last descriptor pushed, so pop_back removes exactly that one. This has to come
    // before the next socketPair(), which appends more.
    fds.pop_back();
    ASSERT_TRUE(test::WaitUntil([&] { return hangUp; }, 1000));
    EXPECT_EQ(writes, 1);

    // Two sockets ready in one round; the first one told disables the
    // second, which then hears nothing.
    auto [c, d] = socketPair();
    auto [e, f] = socketPair();
    QSocketNotifier onC(c, QSocketNotifier::Read), onE(e, QSocketNotifier::Read);
    int toldC = 0, toldE = 0;
    QObject::connect(&onC, &QSocketNotifier::activated, [&] {
        ++toldC;
        // Which socket is told first is left open, so both handlers disable both notifiers and the
        // test checks only that the sum is 1.
        onE.setEnabled(false);
        onC.setEnabled(false);
    });
    QObject::connect(&onE, &QSocketNotifier::activated, [&] {
        ++toldE;
        onC.setEnabled(false);
        onE.setEnabled(false);
    });
    // Both writes are done before the loop runs again, so both sockets are ready by the time it
    // next looks.
    ASSERT_EQ(::write(d, "x", 1), 1);
    ASSERT_EQ(::write(f, "y", 1), 1);
    ASSERT_TRUE(test::WaitUntil([&] { return toldC + toldE > 0; }, 1000));
    test::WaitUntil([] { return false; }, 20);
    EXPECT_EQ(toldC + toldE, 1);
}

// epoll refuses regular files with EPERM, while poll reports them as always ready. The dispatcher
// has to give the notifier poll's behaviour all the same.
TEST_F(EpollFixture, ARegularFileIsAlwaysReadyAsPollSaysAndDoesNotStopTheLoop)
{
    char name[] = "/tmp/kx-epoll-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::unlink(name);
    fds.push_back(fd);
    QSocketNotifier n(fd, QSocketNotifier::Read);
    int told = 0;
    QObject::connect(&n, &QSocketNotifier::activated, [&] {
        // Nothing is read from the file, so it stays ready; three activations show that readiness
        // is reported repeatedly and not just once.
        if (++told == 3)
            n.setEnabled(false);
    });
    bool timerRan = false;
    QTimer::singleShot(5, [&] { timerRan = true; });
    // Waiting for the timer as well shows that a notifier which is ready on every round does not
    // starve the timers.
    ASSERT_TRUE(test::WaitUntil([&] { return told == 3 && timerRan; }, 1000));
}

TEST_F(EpollFixture, APostFromAnotherThreadWakesAWaitingLoop)
{
    QEventLoop waiting;
    QObject receiver;
    bool arrived = false;
    std::thread poster([&] {
        // The pause gives the main thread time to enter waiting.exec(), so that the post has to
        // wake a loop that is already blocked.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Queued to receiver, which lives on the main thread, so arrived is written and read on
        // one thread only.
        QMetaObject::invokeMethod(
            &receiver,
            [&] {
                arrived = true;
                waiting.quit();
            },
            Qt::QueuedConnection);
    });
    QTimer::singleShot(3000, &waiting, &QEventLoop::quit);  // no hang if it never comes
    QElapsedTimer t;
    t.start();
    waiting.exec();
    poster.join();
    EXPECT_TRUE(arrived);
    // Below the 3000 ms guard, so a loop that was ended by the guard and not by the post fails
    // here.
    EXPECT_LT(t.elapsed(), 2000);

    // deleteLater, posted from our own thread inside a running loop, is
    // carried out by that loop.
    QEventLoop running;
    QPointer<QObject> doomed = new QObject;
    QObject::connect(doomed.data(), &QObject::destroyed, &running, &QEventLoop::quit);
    QTimer::singleShot(0, doomed.data(), &QObject::deleteLater);
    QTimer::singleShot(3000, &running, &QEventLoop::quit);
    running.exec();
    EXPECT_TRUE(doomed.isNull());
}

TEST_F(EpollFixture, ClockTimersRunOnTheLoopsOwnWaits)
{
    int fired = 0;
    auto timer = SystemClock::instance().makeTimer([&] { ++fired; });
    timer->startUs(3000);
    EXPECT_TRUE(timer->isActive());
    // If the first wait were still alive, it would fire about 3 ms after its start, inside the 10
    // ms run below, and fired would be 2.
    timer->startUs(500);  // replaces the first wait
    ASSERT_TRUE(test::WaitUntil([&] { return fired == 1; }, 1000));
    EXPECT_FALSE(timer->isActive());
    test::WaitUntil([] { return false; }, 10);
    EXPECT_EQ(fired, 1);
    timer->startUs(500);
    timer->stop();
    EXPECT_FALSE(timer->isActive());
    timer->startUs(500);
    timer.reset();  // destroyed while waiting: its call never runs
    test::WaitUntil([] { return false; }, 10);
    EXPECT_EQ(fired, 1);
}

}  // namespace
