// The monitor engine on a line that misbehaves: simulated controllers answer
// through a wire that adds what real lines do (noise before a reply, a tail
// left from before the port opened, glued or foreign frames, a controller
// that is not there, a device that never stops sending). Each case must end
// with the right answer, or with the silent slots declared lost, in bounded
// time.
#include "monitor/link/MonitorLink.h"
#include "support/MonitorLinkTestAccess.h"

#include "codec/FrameCodec.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <vector>

using namespace kx;

namespace {

// Runs the monitor link against a simulated bus on a manual clock and spoils the traffic between
// the two. A write on the fake port goes to the bus, each answer passes through a hook that a case
// may set, and the outcome is injected into the port by a clock callback, so time moves only when
// the test advances the clock. The view just counts cycles, lost slots and messages, and the end
// conditions read those counts. Each case sets up its fault before the slots are connected, so the
// first exchange already meets it.
struct CountingView : MonitorView {
    int cycles = 0;
    QList<int> lost;
    QStringList errors;
    void pollCycleCompleted() override { ++cycles; }
    void slotLost(int slot) override { lost << slot; }
    void showErrorMessage(const QString& t, bool) override { errors << t; }
};

// A fake port whose time-outs run on the clock, to the millisecond, as a
// real port's timers do.
class ClockedPort : public FakeSerialPort {
public:
    explicit ClockedPort(Clock& clock) : m_clock(clock) {}
    int addTimerTrigger() override
    {
        // Handles count from 1: the first trigger gets element 0 and handle 1, which is why the
        // setter subtracts 1.
        m_generation.push_back(0);
        return int(m_generation.size());
    }
    void setTimerTrigger(int handle, int ticks, bool on) override
    {
        // Every call, on or off, raises the generation, so a callback still queued from an earlier
        // call no longer matches and does nothing. Armed as generation 1 and rearmed as 2, a
        // trigger expires once, at the second deadline.
        const int generation = ++m_generation[size_t(handle - 1)];
        if (!on)
            return;
        m_clock.callLater(ticks * TickMs, this, [this, handle, generation] {
            // The open check drops a time-out that falls due after the port was closed.
            if (m_generation[size_t(handle - 1)] == generation && isOpen())
                emit triggerExpired(handle);
        });
    }

private:
    Clock& m_clock;
    std::vector<int> m_generation;
};

// The frame `reply` (as it came from the bus) with its address replaced.
QByteArray FromAddress(const QByteArray& reply, bool rtu, int address)
{
    // The address is covered by the check bytes, so these are cut off (two in RTU, one in the
    // decoded ASCII frame) and the frame is built again with a valid check. The reply must hold a
    // frame: byte 0 is overwritten without a length test.
    QByteArray body = rtu ? reply.left(reply.size() - 2)
                          : HexFrameToBytes(QString::fromLatin1(reply.trimmed())).chopped(1);
    body[0] = char(address);
    return rtu ? BuildRtuFrame(body) : BuildAsciiFrame(body);
}

// Builds a three-byte exception body under the station address of the request. The caller passes
// the function with its top bit already set: a read (03) sent to station 2 and refused with 0x83
// and code 2 gives 02 83 02 plus the check.
QByteArray Exception(const QByteArray& request, bool rtu, int function, int code)
{
    const QByteArray req = rtu ? request.left(6) : HexFrameToBytes(QString::fromLatin1(request.trimmed()));
    const QByteArray body = QByteArray().append(req[0]).append(char(function)).append(char(code));
    return rtu ? BuildRtuFrame(body) : BuildAsciiFrame(body);
}

int AddressOf(const QByteArray& request, bool rtu)
{
    // The cast to uint8_t keeps bytes from 0x80 up positive where char is signed.
    return rtu ? uint8_t(request[0]) : uint8_t(HexFrameToBytes(QString::fromLatin1(request.trimmed())).at(0));
}

int FunctionOf(const QByteArray& request, bool rtu)
{
    return rtu ? uint8_t(request[1]) : uint8_t(HexFrameToBytes(QString::fromLatin1(request.trimmed())).at(1));
}

// The demo bus (1 KXA, 2 KXB, 3 KXC, 4 KX3) behind a fake port; every reply
// passes through `wire` on its way, and `babble` bytes come on their own.
struct FaultyLine {
    // The clock stands before the port and the link because both are built on it, and members are
    // destroyed in reverse order.
    ManualClock clock;
    SimBus bus;
    ClockedPort port{clock};
    CommSettings settings;
    LinkTiming timing;
    CountingView view;
    MonitorLink link{port, clock, settings, timing};
    MonitorLinkState& state = MonitorLinkTestAccess::state(link);
    bool rtu = false;
    // Goes up once per write, not per reply, so several replies to one request reach the hook with
    // the same number.
    int exchanges = 0;
    // What goes on the wire for the n-th reply (0 based); empty: nothing.
    std::function<QByteArray(const QByteArray& request, const QByteArray& reply, int n)> wire;
    // A fixed seed, so the babble is the same in every run.
    std::mt19937 random{7};

    explicit FaultyLine(const QString& line)
    {
        SimLineSettings ls;
        EXPECT_TRUE(SimLineSettings::Parse(line, &ls));
        settings = ls.programSettings(3);
        rtu = settings.RtuMode;
        for (const SimControllerConfig& c : SimOptions::DemoControllers(ls))
            bus.addController(c);
        bus.setWireTime(true);
        // The quiet a real line keeps after it opens and after a failure.
        LineEngine::of(port, clock).setQuietMs(110);
        link.setView(&view);
        link.ResetMonitorState();
        port.onWrite = [this](const QByteArray& request) {
            // The bus is told the settings of this rig, not those the port was opened with, so a
            // mismatch of line settings is never the fault under test.
            ObservedLine observed;
            observed.baud = settings.BaudRate;
            observed.dataBits = settings.DataBits;
            observed.parity = settings.ParityCode;
            observed.stopBits = settings.StopBits;
            QList<SimBus::Reply> replies = bus.receive(request, observed, clock.nowMs());
            if (replies.isEmpty())
                replies.append(SimBus::Reply{{}, 20});  // nobody answers: the wire may still carry something
            for (const SimBus::Reply& r : replies) {
                // The hook runs while the request is being written, but its bytes arrive later,
                // after at least 1 ms, so a reply is never due at the very moment of the write.
                const QByteArray bytes = wire ? wire(request, r.bytes, exchanges) : r.bytes;
                clock.callLater(std::max(1, r.delayMs), &port, [this, bytes] { port.inject(bytes); });
            }
            ++exchanges;
        };
    }
    // Random bytes, `count` every `everyMs`, from now on.
    void babble(int everyMs, int count)
    {
        clock.callLater(everyMs, &port, [this, everyMs, count] {
            QByteArray b;
            for (int i = 0; i < count; ++i)
                b.append(char(random() & 0xFF));
            port.inject(b);
            // Schedules itself again after each burst and so goes on as long as the clock is
            // advanced. With 4 bytes every 5 ms that makes 800 bytes a second.
            babble(everyMs, count);
        });
    }
    // Slot i gets the i-th address. A failed ASSERT leaves only this function; the test itself
    // goes on to its wait.
    void connect(const QList<int>& addresses)
    {
        for (int i = 0; i < addresses.size(); ++i) {
            link.SetSlotAddress(i, addresses[i]);
            ASSERT_TRUE(link.ConnectSlot(i));
        }
    }
    // The limit is simulated time, walked in steps of 5 ms: 180,000 ms are at most 36,000 steps.
    // The condition is looked at before each step and once more after the last.
    bool runUntil(const std::function<bool()>& done, qint64 limitMs)
    {
        for (qint64 t = 0; t < limitMs; t += 5) {
            if (done())
                return true;
            clock.advance(5);
        }
        return done();
    }
};

// The family expected at each address. An address missing here, such as 9, marks a slot that must
// be lost.
const std::map<int, Family> DemoModel = {{1, Family::KXA}, {2, Family::KXB}, {3, Family::KXC}, {4, Family::KX3}};

}  // namespace

TEST(MonitorFaultyWire, EveryCaseEndsWithTheRightAnswerOrTheSilentSlotLost)
{
    // Polls wants six cycles, SlotLost wants six cycles and at least one lost slot, and AllLost
    // wants no slot connected any more.
    enum class End { Polls, SlotLost, AllLost };
    struct Case {
        const char* name;
        QString line;
        QList<int> addresses;
        std::function<void(FaultyLine&)> setUp;
        End end;
        int maxErrors;  // charged to the slots, -1: any
    };
    const Case cases[] = {
        {"noise 00 23 FF before every ASCII reply", "9600-7E1-ASCII", {1, 2, 3, 4},
         [](FaultyLine& l) { l.wire = [](auto&, const QByteArray& r, int) { return QByteArray("\x00\x23\xFF", 3) + r; }; },
         End::Polls, 0},
        {"a tail of an earlier reply right after the port opens", "9600-7E1-ASCII", {2, 4},
         [](FaultyLine& l) { l.clock.callLater(1, &l.port, [&l] { l.port.inject("0304B2\r\n:0103"); }); },
         End::Polls, 0},
        {"two glued replies", "9600-7E1-ASCII", {2, 4},
         [](FaultyLine& l) { l.wire = [](auto&, const QByteArray& r, int) { return r + r; }; }, End::Polls, 0},
        {"two glued replies, RTU", "38400-8N1-RTU", {2, 4},
         [](FaultyLine& l) { l.wire = [](auto&, const QByteArray& r, int) { return r + r; }; }, End::Polls, 0},
        {"another station answers first", "38400-8N1-RTU", {2, 4},
         [](FaultyLine& l) {
             // The foreign frame carries a valid check, so only its address tells it from the real
             // reply.
             l.wire = [&l](auto&, const QByteArray& r, int) { return FromAddress(r, l.rtu, 9) + r; };
         },
         End::Polls, 0},
        {"an RTU exception reply to a read now and then", "38400-8N1-RTU", {2, 4},
         [](FaultyLine& l) {
             l.wire = [&l](const QByteArray& q, const QByteArray& r, int n) {
                 // Hits exchanges 9, 19, 29 and so on, and only when that request is a read (03);
                 // other requests at those numbers get their real reply.
                 return n % 10 == 9 && FunctionOf(q, true) == 0x03 ? Exception(q, true, 0x83, 2) : r;
             };
         },
         End::Polls, -1},
        {"a KXB refuses its first identification", "9600-7E1-ASCII", {2},
         [](FaultyLine& l) {
             l.wire = [&l](const QByteArray& q, const QByteArray& r, int n) {
                 // Only the very first request is refused, so a repeated identification gets the
                 // real answer.
                 return n == 0 ? Exception(q, l.rtu, 0xE7, 1) : r;
             };
         },
         End::Polls, 0},
        {"one slot silent while another station answers in its time", "9600-7E1-ASCII", {2, 9, 4},
         [](FaultyLine& l) {
             l.wire = [](const QByteArray& q, const QByteArray& r, int) {
                 // A well-formed reply of station 4 to a read, sent whenever station 9 is asked.
                 // Station 4 is also polled in this case, so the frame looks familiar and must
                 // still not count as an answer from 9.
                 return AddressOf(q, false) == 9 ? BuildAsciiFrame(QByteArray::fromHex("04030200FA")) : r;
             };
         },
         End::SlotLost, -1},
        {"one stray byte every 200 ms", "9600-7E1-ASCII", {2, 4}, [](FaultyLine& l) { l.babble(200, 1); },
         End::Polls, -1},
        {"a device that never stops sending", "9600-7E1-ASCII", {2, 4}, [](FaultyLine& l) { l.babble(5, 4); },
         End::AllLost, -1},
        {"a device that never stops sending, RTU", "38400-8N1-RTU", {2, 4}, [](FaultyLine& l) { l.babble(2, 8); },
         End::AllLost, -1},
    };
    // Each case gets a line, bus and clock of its own, so no fault or error count carries over to
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyLine l(c.line);
        if (c.setUp)
            c.setUp(l);
        l.connect(c.addresses);
        const auto ended = [&] {
            switch (c.end) {
            case End::Polls: return l.view.cycles >= 6;
            case End::SlotLost: return !l.view.lost.isEmpty() && l.view.cycles >= 6;
            case End::AllLost: return l.state.connectedCount == 0;
            }
            return false;
        };
        ASSERT_TRUE(l.runUntil(ended, 180'000)) << l.view.cycles << " cycles, errors: "
                                                 << l.view.errors.join(u'|').left(300).toStdString();
        if (c.end == End::AllLost) {
            // With every slot gone the link must also have closed the port; there is no slot left
            // to check.
            EXPECT_FALSE(l.port.isOpen());
            continue;
        }
        for (int i = 0; i < c.addresses.size(); ++i) {
            const int address = c.addresses[i];
            if (!DemoModel.count(address)) {
                // The view reports slot numbers, not addresses: for the addresses 2, 9, 4 the list
                // must be exactly {1}, so neither neighbour was lost along the way.
                EXPECT_EQ(l.view.lost, QList<int>{i});
                EXPECT_FALSE(l.state.slotConnected[i]);
                continue;
            }
            EXPECT_TRUE(l.state.slotConnected[i]) << address;
            EXPECT_EQ(l.state.slotState[i].slotFamily, DemoModel.at(address)) << address;
            // Errors are compared only where the case gives a limit; with 0 the fault must have
            // been absorbed without charging the slot.
            if (c.maxErrors >= 0)
                EXPECT_LE(l.state.errorCount[i], c.maxErrors) << address << " " << l.view.errors.join(u'|').left(400).toStdString();
        }
    }
}
