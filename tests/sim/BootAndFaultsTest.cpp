// The boot loader of KXC and KXB, fault injection, the thermal model, and the
// in-process port.
#include "SimTestClient.h"

#include "codec/KxConstants.h"
#include "sim/SimSerialPort.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Builds a loader frame: head bytes, a one-byte parameter count, the parameters, then the low byte
// of the sum of everything before it. With head 01 03 and the single parameter 01 the sum is
// 1+3+1+1, giving 01 03 01 01 06. Replies share this form, so the tests also use it for expected
// answers and find the status at index 3.
QByteArray BootFrame(std::initializer_list<int> head, const QByteArray& params = {})
{
    QByteArray f;
    for (int b : head)
        f.append(char(b));
    f.append(char(params.size()));
    f.append(params);
    uint8_t sum = 0;
    for (char c : f)
        sum = uint8_t(sum + uint8_t(c));
    return f.append(char(sum));
}

// Parameters of a write command: data count, address high byte first, data. Record(0x8010, AABBCC)
// gives 03 80 10 AA BB CC; the count leaves out the two address bytes.
QByteArray Record(int address, const QByteArray& data)
{
    QByteArray p;
    p.append(char(data.size()));
    p.append(char(address >> 8));
    p.append(char(address & 0xFF));
    return p + data;
}

struct Boot : ::testing::Test {
    SimBus bus;
    ObservedLine bootLine = ObservedLine::Exact(SimLineSettings::BootLoader());
    qint64 now = 1000;
    // Without wire time, a reply's delay shows only what the device itself takes, which the erase
    // check relies on.
    void SetUp() override { bus.setWireTime(false); }
    // Each call moves the clock on by 100 ms and returns the first reply, or an empty array on
    // silence. In that case delay keeps its old value.
    QByteArray send(const QByteArray& frame, int* delay = nullptr)
    {
        const auto r = bus.receive(frame, bootLine, now += 100);
        if (r.isEmpty())
            return {};
        if (delay)
            *delay = r[0].delayMs;
        return r[0].bytes;
    }
    // Cuts everything before the first 01, so it works only while the stray bytes hold no 01
    // themselves.
    static QByteArray StripStray(QByteArray reply)
    {
        const int i = reply.indexOf(char(1));
        return i < 0 ? QByteArray() : reply.mid(i);
    }
};

TEST_F(Boot, KxcUpdateSessionFromModbusToNewFirmware)
{
    bus.addController(Unit(1, SimFamily::KXC));
    SimTestClient m {bus, Line("9600-7E1-ASCII")};
    EXPECT_EQ(m.write(1, 0x474F, BootLoaderEntryWord), 4);  // not without the unlock
    ASSERT_EQ(m.write(1, 0x472A, UnlockWord), 0);
    ASSERT_EQ(m.write(1, 0x474F, BootLoaderEntryWord), 0);  // echoed, then restarts
    EXPECT_TRUE(bus.controller(0).inBootLoader());
    // The running loader no longer answers Modbus requests.
    EXPECT_FALSE(m.readWord(1, 0x4700));

    const QByteArray opt = send(BootFrame({0x01, 0x05}));
    ASSERT_GT(opt.size(), 6);
    EXPECT_NE(opt[0], char(1));  // a few stray bytes come first after the restart
    // The option reply proper is 6 bytes: two head bytes, count, two options, sum. Whatever
    // precedes them is stray, and a 01 there would make StripStray cut too early.
    EXPECT_FALSE(opt.left(opt.size() - 6).contains(char(1)));
    EXPECT_EQ(StripStray(opt), BootFrame({0x01, 0x05}, QByteArray().append(char(ExpectedOptionByte1)).append(char(ExpectedOptionByte2))));

    int delay = 0;
    // QByteArray(1, 1) is one byte of value 1, not two bytes.
    EXPECT_EQ(send(BootFrame({0x01, 0x03}, QByteArray(1, 1)), &delay), QByteArray::fromHex("0103010005"));
    EXPECT_GE(delay, 1000);  // erasing takes its time
    EXPECT_EQ(send(BootFrame({0x01, 0x07})).size(), 6);
    const QByteArray r1 = QByteArray::fromHex("0102030405060708090A0B0C0D0E0F10");
    const QByteArray r2 = QByteArray::fromHex("AABBCC");
    // The verify sum runs over the data bytes alone, without counts or addresses: 0x88 + 0x231 =
    // 0x2B9. It is sent low byte first, B9 02, the reverse of the address order in a record.
    uint16_t sum = 0;
    for (char c : r1 + r2)
        sum = uint16_t(sum + uint8_t(c));
    EXPECT_EQ(send(BootFrame({0x01, 0x01}, Record(0x8000, r1))).at(3), 0);
    // The first record fills 16 bytes from 0x8000, so this one follows without a gap.
    EXPECT_EQ(send(BootFrame({0x01, 0x01}, Record(0x8010, r2))).at(3), 0);
    const QByteArray verify = send(BootFrame({0x01, 0x06}, QByteArray().append(char(sum & 0xFF)).append(char(sum >> 8))));
    EXPECT_EQ(uint8_t(verify.at(3)), 0);
    EXPECT_FALSE(bus.controller(0).inBootLoader());
    EXPECT_TRUE(m.readWord(1, 0x4700));  // back at its own settings
}

TEST_F(Boot, FailingSessionsReportTheirStatus)
{
    auto cfg = Unit(2, SimFamily::KXB);
    cfg.startInBootLoader = true;
    bus.addController(cfg);
    EXPECT_TRUE(bus.controller(0).inBootLoader());
    // Takes the first answer, which may open with stray bytes, out of the way. The checks below
    // index the reply directly and would read the wrong byte.
    send(BootFrame({0x01, 0x05}));
    // A record before the erase, a record whose frame sum is wrong, a record
    // whose count does not match: all fail with a status whose high nibble is set.
    EXPECT_NE(uint8_t(send(BootFrame({0x01, 0x01}, Record(0, "ab"))).at(3)) & 0xF0, 0);
    // With the erase done, the next two failures can only come from the damage to the frames
    // themselves.
    send(BootFrame({0x01, 0x03}, QByteArray(1, 1)));
    QByteArray bad = BootFrame({0x01, 0x01}, Record(0, "ab"));
    bad[bad.size() - 1] = char(bad.back() + 1);
    EXPECT_NE(uint8_t(send(bad).at(3)) & 0xF0, 0);
    QByteArray wrongCount = Record(0, "abc");
    // Changed before BootFrame runs, so the outer count and sum are right and only the record's
    // own count, 5 for three bytes, is wrong.
    wrongCount[0] = 5;
    EXPECT_NE(uint8_t(send(BootFrame({0x01, 0x01}, wrongCount)).at(3)) & 0xF0, 0);
    // A verify against the wrong checksum: 0xFF, and the loader stays.
    EXPECT_EQ(send(BootFrame({0x01, 0x01}, Record(0, "ab"))).at(3), 0);
    // The bytes of "ab" add up to 0x00C3, so a sum of 0000 cannot match.
    EXPECT_EQ(uint8_t(send(BootFrame({0x01, 0x06}, QByteArray::fromHex("0000"))).at(3)), 0xFF);
    EXPECT_TRUE(bus.controller(0).inBootLoader());
    // Other line settings reach nobody while the loader runs.
    bootLine.baud = 9600;
    EXPECT_TRUE(send(BootFrame({0x01, 0x05})).isEmpty());
}

// Sends 200 reads, alternately to stations 1 and 2, and keeps each first reply, or "-" for
// silence. Bus, times and requests are the same on every run, so only the seed and the fault list
// can change the result.
std::vector<QByteArray> RunWithFaults(quint32 seed, const QString& faults)
{
    SimBus bus;
    bus.setWireTime(false);
    bus.faults().reseed(seed);
    EXPECT_TRUE(bus.faults().parse(faults));
    bus.addController(Unit(1, SimFamily::KXB));
    bus.addController(Unit(2, SimFamily::KXB));
    std::vector<QByteArray> out;
    for (int i = 0; i < 200; ++i) {
        const auto r = bus.receive(BuildAsciiFrame(SimTestClient::Body(1 + i % 2, 3, 0x4701, 1)),
                                   ObservedLine::Exact(Line("9600-7E1-ASCII")), 1000 + i);
        out.push_back(r.isEmpty() ? QByteArray("-") : r[0].bytes);
    }
    return out;
}

TEST(Faults, SameSeedSameFaultsAndEachKindShows)
{
    const QString list = QStringLiteral("drop=0.1,crc=0.1,wrongaddr=0.1,exception=0.1,garbage=0.1");
    const auto a = RunWithFaults(7, list), b = RunWithFaults(7, list), c = RunWithFaults(8, list);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    int dropped = 0, badSum = 0, foreign = 0, exceptions = 0, garbage = 0;
    for (const QByteArray& f : a) {
        if (f == "-") {
            ++dropped;
            continue;
        }
        const int colon = f.indexOf(':');
        // Counted before the checksum test, so a reply with leading noise can also count under
        // another kind.
        garbage += colon > 0;
        const QByteArray body = SimTestClient::Decode(f.mid(colon), false);
        // Decode gives an empty body for a bad checksum; leaving here also protects the indexing
        // below.
        if (body.isEmpty()) {
            ++badSum;
            continue;
        }
        exceptions += (uint8_t(body[1]) & 0x80) != 0;
        // Only stations 1 and 2 are asked, so a higher address is a false one.
        foreign += uint8_t(body[0]) > 2;
    }
    // At a rate of 0.1, about 20 of 200 replies are expected per kind; the wide limits allow for
    // chance and for faults hiding each other.
    for (int n : {dropped, badSum, foreign, exceptions, garbage}) {
        EXPECT_GT(n, 5);
        EXPECT_LT(n, 45);
    }
}

TEST(Faults, VanishSlowSensorAndBadLists)
{
    SimBus bus;
    bus.setWireTime(false);
    ASSERT_TRUE(bus.faults().parse(QStringLiteral("vanish@1=3,slow@2=250,sensor@2=3")));
    bus.addController(Unit(1, SimFamily::KXB));
    bus.addController(Unit(2, SimFamily::KXB));
    SimTestClient m {bus, Line("9600-7E1-ASCII")};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m.readWord(1, 0x4700));
    // vanish@1=3 lets station 1 answer three times and then silences it, while station 2 goes on
    // answering.
    EXPECT_FALSE(m.readWord(1, 0x4700));
    EXPECT_EQ(m.readWord(2, 0x4700), 0x8003);  // "No connect"
    const auto r = bus.receive(BuildAsciiFrame(SimTestClient::Body(2, 3, 0x4701, 1)),
                               ObservedLine::Exact(Line("9600-7E1-ASCII")), 99'000);
    EXPECT_EQ(r.value(0).delayMs, 250);

    FaultInjector f;
    QString why;
    // Each entry breaks one rule: value missing, chance above 1, unknown name, sensor code out of
    // range, station out of range, value not a number.
    for (const char* bad : {"drop", "drop=2", "boom=0.1", "sensor=9", "slow@300=5", "crc=x"})
        EXPECT_FALSE(f.parse(QString::fromLatin1(bad), &why)) << bad;
}

TEST(Faults, TrailingBytesDoubledRepliesAndBabble)
{
    const QByteArray ask = BuildAsciiFrame(SimTestClient::Body(1, 3, 0x4700, 1));
    QByteArray clean;
    {
        SimBus bus;
        bus.setWireTime(false);
        bus.addController(Unit(1, SimFamily::KXB));
        clean = bus.receive(ask, ObservedLine::Exact(Line("9600-7E1-ASCII")), 1000).value(0).bytes;
        ASSERT_TRUE(clean.startsWith(':'));
    }
    for (const char* fault : {"trailing=1", "glue=1"}) {
        SimBus bus;
        bus.setWireTime(false);
        ASSERT_TRUE(bus.faults().parse(QLatin1String(fault)));
        bus.addController(Unit(1, SimFamily::KXB));
        // The PV drifts with simulated time, so the comparison with clean needs a fresh bus and
        // the same time, 1000.
        const QByteArray got = bus.receive(ask, ObservedLine::Exact(Line("9600-7E1-ASCII")), 1000).value(0).bytes;
        if (fault[0] == 't') {
            EXPECT_EQ(got.left(clean.size()), clean);
            EXPECT_EQ(got.size(), clean.size() + 2);
        } else {
            EXPECT_EQ(got, clean + clean);
        }
    }
    FaultInjector f;
    EXPECT_EQ(f.babblePeriodMs(), -1);
    ASSERT_TRUE(f.parse(QStringLiteral("babble=200")));
    EXPECT_EQ(f.babblePeriodMs(), 200);
}

TEST(Thermal, PvFollowsTheSvAndFallsWhenStopped)
{
    SimBus bus;
    bus.setWireTime(false);
    bus.addController(Unit(2, SimFamily::KXB));
    SimTestClient m {bus, Line("9600-7E1-ASCII")};
    EXPECT_LT(*m.readWord(2, 0x4700), 400);  // warming up from room temperature
    // Nothing waits here: the model follows the time passed with the next request. Temperatures
    // are in tenths of a degree, so 1000 is 100.0.
    m.now += 15 * 60'000;
    EXPECT_NEAR(*m.readWord(2, 0x4700), 1000, 20);  // settled near SV 100.0
    EXPECT_GT(*m.readWord(2, 0x4702), 0);           // holding power
    EXPECT_EQ(m.readWord(2, 0x4728).value() & 0x14, 0x04);  // degrees C, no alarm 1
    ASSERT_EQ(m.write(2, 0x4701, 2000), 0);
    m.now += 10'000;
    // Mask 0x50 joins 0x10 for alarm 1 and 0x40 for output 1. Ten seconds after the jump to SV
    // 200.0 the PV is still far below it, so both are set.
    EXPECT_EQ(m.readWord(2, 0x4728).value() & 0x50, 0x50);  // alarm 1 band left, output 1 on
    ASSERT_EQ(m.write(2, 0x4723, 0), 0);
    m.now += 15 * 60'000;
    EXPECT_LT(*m.readWord(2, 0x4700), 400);
    EXPECT_EQ(m.readWord(2, 0x4702), 0);
}

TEST(SimSerialPortTest, ConversationTimersAndClose)
{
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; hence static.
        static int argc = 1;
        static char arg0[] = "test";
        static char* argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
    ManualClock clock;
    SimBus bus;
    bus.addController(Unit(1, SimFamily::KXB));
    SimSerialPort port(bus, clock);
    port.setLineSettings({9600, 7, 1, 1});
    ASSERT_TRUE(port.open());
    QByteArray got;
    QList<int> expired;
    // Each signal drains the port into got, so its size is the number of characters received so
    // far.
    QObject::connect(&port, &SerialPort::dataAvailable, [&](int) { got += port.read(); });
    QObject::connect(&port, &SerialPort::triggerExpired, [&](int h) { expired << h; });
    const int t = port.addTimerTrigger();
    port.setTimerTrigger(t, 2, true);
    port.putBlock(":010347000002B3\r\n");
    // 17 characters out and the turnaround (20.7 ms), then the reply's 19
    // come in at the line's pace, the last 40.5 ms after the request.
    clock.advance(21);
    EXPECT_TRUE(got.isEmpty());
    // At 10 bits per character and 9600 baud a character takes 1.04 ms, so the first is complete
    // at 21.75 ms: absent at 21, present at 22.
    clock.advance(1);
    EXPECT_EQ(got, QByteArray(":"));
    clock.advance(10);
    EXPECT_EQ(got.size(), 10);
    clock.advance(8);
    EXPECT_EQ(got.size(), 18);
    clock.advance(1);
    EXPECT_EQ(got.size(), 19);
    EXPECT_TRUE(expired.isEmpty());
    clock.advance(70);
    // Armed at 0, the timer was silent at 41 ms and has fired exactly once by 111 ms.
    EXPECT_EQ(expired, QList<int>{t});
    // Re-arming restarts; switching off cancels.
    port.setTimerTrigger(t, 1, true);
    port.setTimerTrigger(t, 1, false);
    clock.advance(200);
    EXPECT_EQ(expired.size(), 1);
    // Other settings: no answer. A reply in flight is dropped by close().
    port.setLineSettings({9600, 8, 0, 1});
    port.putBlock(":010347000002B3\r\n");
    clock.advance(100);
    EXPECT_EQ(got.size(), 19);
    // Matching settings again, so the silence that follows is due to close() alone.
    port.setLineSettings({9600, 7, 1, 1});
    port.putBlock(":010347000002B3\r\n");
    port.close();
    // Reopened before time moves on, so a reply that had survived close() would still be delivered
    // and counted.
    ASSERT_TRUE(port.open());
    clock.advance(100);
    EXPECT_EQ(got.size(), 19);
    port.failNextOpen(QStringLiteral("busy"));
    port.close();
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.errorString(), QStringLiteral("busy"));
}

}  // namespace
