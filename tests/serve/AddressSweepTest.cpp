// The sweep that finds a served line's controllers by identification, on an
// in-process 38400 RTU line with wire timing.
#include "serve/mqtt/AddressSweep.h"

#include "codec/MbapFrame.h"
#include "line/LineEngine.h"
#include "sim/SimSerialPort.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::mqtt;
using kx::test::WaitUntil;

namespace {

// Marks the sweep's requests on the engine, so that a test can tell them from another client's.
constexpr int SweepClient = 7000;

// Builds a simulated bus, a port on it and the port's engine, and records what a sweep reports.
// The engine pointer is borrowed, not owned. The bus is declared before the port that refers to
// it, so it is destroyed after it.
class AddressSweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureCoreApp();
        // Must come before add(), which gives these settings to each controller.
        SimLineSettings::Parse(QStringLiteral("38400-8N1-RTU"), &line);
        port = std::make_unique<SimSerialPort>(bus);
        port->setLineSettings({38400, 8, 1, 0});
        engine = &LineEngine::of(*port);
        engine->setQuietMs(0);
        ASSERT_TRUE(engine->open());
    }
    void add(int address, SimFamily family, bool legacy = false)
    {
        bus.addController({.address = address, .family = family, .line = line, .legacyIdentify = legacy});
    }
    // Connects the recorders before the caller starts the sweep, so no report is missed. The
    // client set here replaces the one in the options.
    std::unique_ptr<AddressSweep> sweep(AddressSweep::Options o)
    {
        o.client = SweepClient;
        auto s = std::make_unique<AddressSweep>(*engine, Framing::Rtu, o);
        QObject::connect(s.get(), &AddressSweep::controllerFound, [this](int a) { found << a; });
        QObject::connect(s.get(), &AddressSweep::passDone, [this](const QList<int>& f) { passes << f; });
        return s;
    }

    SimLineSettings line;
    SimBus bus;
    std::unique_ptr<SimSerialPort> port;
    LineEngine* engine = nullptr;
    QList<int> found;
    QList<QList<int>> passes;
};

}  // namespace

TEST_F(AddressSweepTest, EveryFamilyThatAnswersIdentificationIsFoundInAddressOrder)
{
    add(23, SimFamily::KXB);
    add(5, SimFamily::KX3);
    add(9, SimFamily::KXA, true);  // refuses identification: there all the same
    add(14, SimFamily::KXC);
    add(40, SimFamily::KXB);  // beyond the range asked
    auto s = sweep({.first = 1, .last = 30});
    s->start();
    ASSERT_TRUE(WaitUntil([&] { return !passes.isEmpty(); }, 10000));
    EXPECT_EQ(found, (QList<int>{5, 9, 14, 23}));
    EXPECT_EQ(passes, (QList<QList<int>>{{5, 9, 14, 23}}));
    EXPECT_FALSE(s->running());  // found something: no second pass
    // Each address asked once, by identification.
    ASSERT_EQ(port->written.size(), 30);
    // Block a - 1 belongs to address a: for address 9, written[8] begins with the bytes 09 67.
    for (int a = 1; a <= 30; ++a)
        EXPECT_EQ(port->written[a - 1].left(2), QByteArray(1, char(a)) + '\x67') << a;
}

TEST_F(AddressSweepTest, TheMostThatArePolledEndsTheSweep)
{
    for (int a : {3, 4, 6, 8})
        add(a, SimFamily::KXB);
    // The third controller found is at address 6, so the sweep ends after six requests, and 7 and
    // 8 are never asked.
    auto s = sweep({.first = 1, .last = 247, .max = 3});
    s->start();
    ASSERT_TRUE(WaitUntil([&] { return !passes.isEmpty(); }, 10000));
    EXPECT_EQ(found, (QList<int>{3, 4, 6}));
    EXPECT_EQ(port->written.size(), 6);
}

TEST_F(AddressSweepTest, AnEmptyLineIsSweptAgainUntilAControllerIsSwitchedOn)
{
    auto s = sweep({.first = 1, .last = 4, .againMs = 300});
    s->start();
    // Passes that find nothing are reported too, each with an empty list, and the sweep goes on
    // running.
    ASSERT_TRUE(WaitUntil([&] { return passes.size() >= 2; }, 5000));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(s->running());
    add(3, SimFamily::KXB);
    ASSERT_TRUE(WaitUntil([&] { return !found.isEmpty(); }, 5000));
    EXPECT_EQ(found, (QList<int>{3}));
    // A find is reported before its pass is over, since address 4 may still have to be asked, so
    // the end is waited for separately.
    ASSERT_TRUE(WaitUntil([&] { return !s->running(); }, 5000));
    s->stop();
}

TEST_F(AddressSweepTest, ABusyLineGivesTheSweepOneTurnPerWaitAndKeepsTheRest)
{
    add(2, SimFamily::KXB);
    add(7, SimFamily::KXB);
    // Another client that keeps the line busy back to back, as a gateway's
    // clients at full load.
    int busyAnswers = 0;
    bool busy = true;
    // Each answer submits the next request from within its own callback, so this client has a
    // request waiting almost without a break. Clearing busy is what ends the chain.
    std::function<void()> ask = [&] {
        LineRequest r;
        r.bytes = PduToSerialFrame(Framing::Rtu, 2, QByteArray::fromHex("0347000002"));
        r.framing = Framing::Rtu;
        r.address = 2;
        r.function = 3;
        r.timeoutTicks = 4;
        r.client = 1;
        r.done = [&](const LineResult& res) {
            if (res.ok())
                ++busyAnswers;
            if (busy)
                ask();
        };
        engine->submit(std::move(r));
    };
    ask();
    QList<qint64> probeSentAt;
    // The engine announces the finished requests of all its clients, so the client number picks
    // out the probes. The time kept is when a probe was sent, not when it was answered or timed
    // out.
    QObject::connect(engine, &LineEngine::finished, [&](const LineRequest& r, const LineResult& res) {
        if (r.client == SweepClient)
            probeSentAt << res.sentAtMs;
    });
    constexpr int WaitMs = 200;
    auto s = sweep({.first = 1, .last = 8, .waitMs = WaitMs});
    QElapsedTimer t;
    t.start();
    s->start();
    ASSERT_TRUE(WaitUntil([&] { return !passes.isEmpty(); }, 20000));
    busy = false;
    EXPECT_EQ(found, (QList<int>{2, 7}));
    ASSERT_EQ(probeSentAt.size(), 8);
    // Each probe gave way for its wait; meanwhile the other client had the line.
    for (int i = 1; i < probeSentAt.size(); ++i)
        EXPECT_GE(probeSentAt[i] - probeSentAt[i - 1], WaitMs) << i;
    // Eight waits of 200 ms make 1600 ms, and one answer per 20 ms of that gives the least
    // accepted, 80. A sweep that held the line during its waits would fall short of it.
    EXPECT_GE(busyAnswers, 8 * WaitMs / 20);
}
