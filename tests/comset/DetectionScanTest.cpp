/*
 * Drives the search for controllers on a serial line without hardware and checks what it sends,
 * finds and reports. A line such as "*-8N1-RTU" is parsed into presets, start() takes the port and
 * sends the first probe, and the search then moves on as the test advances ticks or the manual
 * clock, or injects a reply. The fake port serves checks of exact frames and counts; the simulated
 * bus lets controllers answer at their own settings. The port owner in LinkTiming is shared state:
 * a search is refused while another owner holds it, and it reads OwnerNone again after each ending
 * checked here.
 */
#include "codec/FrameCodec.h"
#include "codec/Messages.h"
#include "comset/DetectionScan.h"
#include "comset/ScanCombination.h"
#include "serial/FakeSerialPort.h"
#include "sim/SimSerialPort.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace kx;

namespace {

// A parse failure is reported with its reason but does not stop the test, so a mistyped line shows
// up here first. The preset rules are not applied; a test that needs them calls applyRules()
// itself.
DetectionPresets Presets(const char* line, int addr = 0)
{
    DetectionPresets p;
    QString why;
    EXPECT_TRUE(DetectionPresets::Parse(QString::fromLatin1(line), true, &p, &why)) << why.toStdString();
    p.addr = addr;
    return p;
}

// A search against a port that never answers: every probe times out.
struct SilentRun {
    // Zero for both addresses leaves the range to the presets: with addr 1 the search covers 1 to
    // 16, with addr 0 it covers 1 to 247.
    explicit SilentRun(const DetectionPresets& p, int first = 0, int last = 0)
    {
        EXPECT_TRUE(scan.start(p, 3, first, last));
        while (scan.running()) {
            // Counted before the ticks advance, while the probe is still out. Advancing first
            // could move the search to the next combination and book the probe under the wrong
            // one.
            combos[scan.combination()]++;
            port.advanceTicks(timing.ScanTimeoutTicks);
        }
    }
    FakeSerialPort port;
    LinkTiming timing;
    // Holds references to the port and timing, so both must be declared above it: members are
    // built in declaration order and destroyed in reverse.
    DetectionScan scan{port, timing};
    std::map<int, int> combos;  // combination -> probes sent with it
};

// A reply (ASCII text without CR LF, or RTU as hex pairs) as the line's
// engine hands it over after probing `address`.
LineResult Judged(const char* reply, bool rtu, int address)
{
    const QByteArray frame = rtu ? QByteArray::fromHex(reply) : QByteArray(reply) + "\r\n";
    // The engine compares only the low byte of the address, so probing 256 expects station 0. 0x03
    // is the function code that the answer must carry.
    const JudgedReply j = JudgeReply(rtu ? Framing::Rtu : Framing::Ascii, frame, address & 0xFF, 0x03);
    LineResult r;
    r.outcome = j.outcome;
    r.frame = frame;
    r.pdu = j.pdu;
    return r;
}

}  // namespace

TEST(DetectionScan, EverythingOpenVisitsNinetyCombinationsAsEstimated)
{
    const DetectionPresets open = Presets("*-***-*");
    // 90 combinations times 247 addresses make 22230. The 90 are 5 bauds x 3 parities x 2 stop
    // bits, or 30, for each of 7-bit ASCII, 8-bit ASCII and 8-bit RTU.
    EXPECT_EQ(open.totalTries(247), 22230);
    SilentRun run(open);
    EXPECT_EQ(run.port.written.size(), 22230);
    EXPECT_EQ(run.scan.triesDone(), 22230);
    EXPECT_EQ(run.combos.size(), 90u);
    int ascii7 = 0, ascii8 = 0, rtu8 = 0;
    // An even count of 247 per combination shows that no combination is visited twice or left
    // early, which the total alone would not prove.
    for (auto [c, probes] : run.combos) {
        EXPECT_EQ(probes, 247) << c;
        const bool rtu = ScanCombination::Rtu(c), eight = ScanCombination::LengthDigit(c) == 1;
        EXPECT_FALSE(rtu && !eight) << "7-bit RTU tried: " << c;
        (rtu ? rtu8 : eight ? ascii8 : ascii7)++;
    }
    EXPECT_EQ(std::tie(ascii7, ascii8, rtu8), std::make_tuple(30, 30, 30));
    EXPECT_EQ(run.scan.statusText(), "Search Completed,Found 0 items");
    EXPECT_FALSE(run.port.isOpen());
    EXPECT_EQ(run.timing.PortOwner, OwnerNone);
    // About 68 minutes by the estimate of 183 ms a probe.
    EXPECT_EQ(DetectionScan::TimeLeftText(22230, 0), "Estimate time left : 67  min,,48 sec");
}

TEST(DetectionScan, AllFixedSearchesSixteenAddressesOnce)
{
    SilentRun run(Presets("9600-7E1-ASCII", 1));
    // Must stop the test on failure, because the loop below indexes 16 frames.
    ASSERT_EQ(run.port.written.size(), 16);
    for (int a = 1; a <= 16; ++a)
        EXPECT_EQ(run.port.written[a - 1], DetectionScan::ProbeFrame(a, false));
    // The check digits are the two's complement of the byte sum: 01+03+47+01+00+01 = 4D hex, and
    // 100 - 4D = B3.
    EXPECT_EQ(run.port.written[0], QByteArray(":010347010001B3\r\n"));
    EXPECT_EQ(run.scan.totalTries(), 16);
    const LineSettings line = run.port.lineSettings();
    EXPECT_EQ(std::tie(line.baud, line.dataBits, line.parity, line.stopBits), std::make_tuple(9600, 7, 1, 1));
}

TEST(DetectionScan, FixedSettingsStayFixedWhileOpenOnesCount)
{
    // Parity NONE with the baud open: after 2400 comes 9600 with the next
    // data length, parity still none; 7N1 never appears (7 bits without
    // parity use 2 stop bits by the preset rules).
    DetectionPresets p = Presets("*-*N*-ASCII", 1);
    p.applyRules();
    std::vector<QString> texts;
    int c = p.startCombination();
    // Starts from the presets' own first combination and follows Next() until End, the same walk a
    // search makes, but without a port. The flag is true for the first text alone, since the first
    // text may be laid out differently.
    for (bool first = true; c < ScanCombination::End; c = ScanCombination::Next(c, p), first = false)
        texts.push_back(ScanCombination::Text(3, c, first));
    // The order is part of the expectation: baud turns fastest, in the order 9600, 19200, 38400,
    // 4800, 2400, then data length, then stop bits.
    EXPECT_EQ(texts, (std::vector<QString>{
                         "COM03, 9600,7,N,1,ASCII", "COM03,19200,7,N,1,ASCII", "COM03,38400,7,N,1,ASCII",
                         "COM03, 4800,7,N,1,ASCII", "COM03, 2400,7,N,1,ASCII", "COM03, 9600,8,N,1,ASCII",
                         "COM03,19200,8,N,1,ASCII", "COM03,38400,8,N,1,ASCII", "COM03, 4800,8,N,1,ASCII",
                         "COM03, 2400,8,N,1,ASCII", "COM03, 9600,7,N,2,ASCII", "COM03,19200,7,N,2,ASCII",
                         "COM03,38400,7,N,2,ASCII", "COM03, 4800,7,N,2,ASCII", "COM03, 2400,7,N,2,ASCII",
                         "COM03, 9600,8,N,2,ASCII", "COM03,19200,8,N,2,ASCII", "COM03,38400,8,N,2,ASCII",
                         "COM03, 4800,8,N,2,ASCII", "COM03, 2400,8,N,2,ASCII"}));
    // The estimate: 5 bauds x 2 lengths x 2 stop bits x 16 addresses.
    EXPECT_EQ(p.totalTries(16), 320);
    // RTU shows as "  RTU" in the first text and "RTU  " once replaced.
    EXPECT_EQ(ScanCombination::Text(12, 75, true), "COM12, 9600,8,O,1,  RTU");
    // One step from 75 to 76 moves the baud from 9600 to 19200 and leaves the framing alone.
    EXPECT_EQ(ScanCombination::Text(12, 76, false), "COM12,19200,8,O,1,RTU  ");
}

// Every progress step, the last included, names settings that were searched.
TEST(DetectionScan, EveryProgressStepNamesSettingsTried)
{
    struct Case {
        const char* line;
        const char* last;
    } cases[] = {
        {"9600-7E1-ASCII", "COM03, 9600,7,E,1,ASCII"},
        {"*-8N1-RTU", "COM03, 2400,8,N,1,RTU  "},
    };
    for (const Case& c : cases) {
        FakeSerialPort port;
        LinkTiming timing;
        DetectionScan scan{port, timing};
        QStringList steps;
        // Reads the combination at the moment of each signal, so a step sent after the search had
        // already moved past its last combination would show up as a wrong text.
        QObject::connect(&scan, &DetectionScan::progress,
                         [&] { steps << ScanCombination::Text(3, scan.combination(), false); });
        DetectionPresets p = Presets(c.line, 1);
        p.applyRules();
        ASSERT_TRUE(scan.start(p, 3, 0, 0));
        while (scan.running())
            port.advanceTicks(timing.ScanTimeoutTicks);
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.last(), QString::fromLatin1(c.last)) << c.line;
        // The closing step repeats the settings of the step before it instead of naming a
        // combination that was never probed.
        EXPECT_EQ(steps.last(), steps[steps.size() - 2]) << c.line;
    }
}

TEST(DetectionScan, PresetRulesAndRanges)
{
    // The line and address item go in; the line after the rules and the resulting address range
    // come out.
    struct Case { const char* line; int addr; const char* after; int first, last; };
    // The rows show the rules: RTU forces 8 data bits, 8 bits with even or odd parity forces 1
    // stop bit, 7 bits without parity forces 2, and 7E2 is left alone. Address item n covers
    // 16(n-1)+1 to 16n, so item 15 gives 225 to 240.
    const Case cases[] = {
        {"*-***-RTU", 0, "*-8**-RTU", 1, 247},
        {"*-8E2-*", 1, "*-8E1-*", 1, 16},
        {"*-8O*-*", 2, "*-8O1-*", 17, 32},
        {"*-7N1-*", 15, "*-7N2-*", 225, 240},
        {"*-7E2-*", 16, "*-7E2-*", 241, 256},
        {"*-***-*", 17, "*-***-*", 1, 247},  // the empty item searches everything
    };
    for (const Case& k : cases) {
        DetectionPresets p = Presets(k.line, k.addr);
        p.applyRules();
        EXPECT_EQ(p.text(), k.after) << k.line;
        EXPECT_EQ(p.firstAddress(), k.first) << k.addr;
        EXPECT_EQ(p.lastAddress(), k.last) << k.addr;
    }
    // Item 0, sixteen ranges of 16 addresses and the empty item 17 make 18. Item 15 is written in
    // hex: E1H is 225 and F0H is 240.
    EXPECT_EQ(DetectionPresets::AddrItems().size(), 18);
    EXPECT_EQ(DetectionPresets::AddrItems().at(15), "E1H~F0H");
    DetectionPresets bad;
    // In turn: protocol missing, a baud that is not offered, RTU with 7 bits, and 9 data bits.
    // Passing null for the reason is allowed.
    for (const char* text : {"9600-7E1", "9601-7E1-ASCII", "*-7E1-RTU", "9600-9E1-ASCII"})
        EXPECT_FALSE(DetectionPresets::Parse(QString::fromLatin1(text), true, &bad, nullptr)) << text;
    // With the second argument false an open "*" is refused, as needed where one exact setting is
    // required.
    EXPECT_FALSE(DetectionPresets::Parse("*-7E1-ASCII", false, &bad, nullptr));
}

// Item 16 runs from 241 to 256, and 256 does not fit the one-byte station field: 256 & 0xFF is 0,
// so the last probe goes out to station 00. Its check digits are one higher than those for station
// 01, B4 against B3.
TEST(DetectionScan, LastRangeSendsStation256AsZero)
{
    SilentRun run(Presets("9600-7E1-ASCII", 16));
    ASSERT_EQ(run.port.written.size(), 16);
    EXPECT_EQ(run.port.written.first(), DetectionScan::ProbeFrame(241, false));
    EXPECT_EQ(run.port.written.last(), QByteArray(":000347010001B4\r\n"));
    // An answer from station 00 is not the one probed.
    EXPECT_FALSE(DetectionScan::IsAnswer(Judged(":0003020000FB", false, 256), 256));
}

TEST(DetectionScan, OnlyTheProbedStationsReadReplyCounts)
{
    // Each reply is judged as if station 5 had just been probed; found tells whether it may be
    // listed.
    struct Case { const char* reply; bool rtu; bool found; };
    // The replies differ from a good one in a single respect where possible. In an exception reply
    // the function code has its high bit set, so 03 comes back as 83.
    const Case cases[] = {
        {":050302000AEC", false, true},
        {":0503", false, false},          // cut short
        {":058302F6", false, false},      // exception reply
        {":060302000AEB", false, false},  // another station
        {"050302000A", false, false},     // no colon
        {"0503020064486F", true, true},
        {"0503020064883A", true, false},  // wrong CRC
        {"058302D0F1", true, false},
        {"0A0302000A", true, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DetectionScan::IsAnswer(Judged(k.reply, k.rtu, 5), 5), k.found) << k.reply;
    // 1136 - 16 = 1120 probes remain; at 183 ms each that is 204.96 s, shown as 3 min 24 sec with
    // the fraction dropped.
    EXPECT_EQ(DetectionScan::TimeLeftText(1136, 16), "Estimate time left : 3  min,,24 sec");
    // With nothing left to try the minutes part is left out altogether.
    EXPECT_EQ(DetectionScan::TimeLeftText(16, 16), "Estimate time left : 0 sec");
}

namespace {
// Simulated controllers on one line, each at its own settings.
struct SimLine {
    // Only stations 5 and 9 use 8N1, so a search with 8N1 fixed can find those two but not station
    // 2.
    SimLine()
    {
        bus.setTurnaroundMs(3);
        add(2, SimFamily::KXC, "9600-7E1-ASCII");
        add(5, SimFamily::KXB, "19200-8N1-RTU");
        add(9, SimFamily::KXA, "9600-8N1-ASCII");
    }
    void add(int address, SimFamily family, const char* line)
    {
        SimControllerConfig c;
        c.address = address;
        c.family = family;
        SimLineSettings::Parse(QString::fromLatin1(line), &c.line);
        bus.addController(c);
    }
    void runToEnd()
    {
        // The guard turns a search that never ends into failed checks rather than a hung test.
        for (int guard = 0; scan.running() && guard < 2'000'000; ++guard)
            clock.advance(5);
    }
    ManualClock clock;
    SimBus bus;
    SimSerialPort port{bus, clock};
    LinkTiming timing;
    // Runs on the same manual clock as the port, so simulated answers and the search's time-outs
    // stay in step.
    DetectionScan scan{port, timing, nullptr, clock};
};
}  // namespace

// Noise before an answer, stray bytes after it and an answer sent twice
// find the same controllers as a clean line: the tail of one probe's answer
// is never read as the next probe's.
TEST(DetectionScan, FindsControllersAtTheirOwnSettingsAndKeepsSearching)
{
    // A fresh line for every fault keeps one run's findings and leftover bytes out of the next.
    for (const char* faults : {"", "garbage=1", "trailing=1", "glue=1"}) {
        SCOPED_TRACE(faults);
        SimLine line;
        line.bus.faults().parse(QString::fromLatin1(faults));
        QStringList rows;
        QObject::connect(&line.scan, &DetectionScan::controllerFound, [&](int row, const DetectionScan::Found& f) {
            rows << QStringLiteral("%1|%2|%3").arg(row).arg(f.addressText, f.protocolText);
        });
        // Baud and framing open, 8N1 fixed, addresses 1..16.
        ASSERT_TRUE(line.scan.start(Presets("*-8N1-*", 1), 3));
        // The port is owned by the setup side for as long as the search runs.
        EXPECT_EQ(line.timing.PortOwner, OwnerSetup);
        line.runToEnd();
        // Rows come in the order of the search, not of the addresses: 9600 ASCII is tried before
        // 19200 RTU, so station 9 takes row 1.
        EXPECT_EQ(rows, (QStringList{"1|09H| 9600,8,N,1,ASCII", "2|05H|19200,8,N,1,RTU  "}));
        EXPECT_EQ(line.scan.statusText(), "Search Completed,Found 2 items");
        // 5 bauds x 2 protocols = 10, all visited although both controllers were found on the way.
        EXPECT_EQ(line.scan.combinationsVisited(), 10);
        EXPECT_EQ(line.timing.PortOwner, OwnerNone);
        EXPECT_FALSE(line.port.isOpen());
    }
}

TEST(DetectionScan, ExceptionAnswersAreNotListedAndCancelKeepsTheFound)
{
    SimLine line;
    // Station 2 matches the settings searched and would be listed if its answer were not an
    // exception.
    line.bus.faults().parse(QStringLiteral("exception@2=1"));
    ASSERT_TRUE(line.scan.start(Presets("9600-7E1-ASCII", 1), 3));
    // Runs past station 2 before cancelling, so a count of zero means its answer was rejected and
    // not that it was never probed.
    while (line.scan.running() && line.scan.probeAddress() < 8)
        line.clock.advance(5);
    line.scan.cancel();
    EXPECT_EQ(line.scan.foundCount(), 0);
    EXPECT_EQ(line.scan.statusText(), "Search abort,Found 0 items");
    EXPECT_FALSE(line.port.isOpen());
    EXPECT_EQ(line.timing.PortOwner, OwnerNone);
}

TEST(DetectionScan, PortThatCannotBeOpenedOrIsHeldStartsNothing)
{
    FakeSerialPort port;
    LinkTiming timing;
    DetectionScan scan(port, timing);
    // The failure applies to the next open only. The search must give the port owner back, or each
    // later attempt would be refused as in use.
    port.failNextOpen("no such device");
    EXPECT_FALSE(scan.start(Presets("9600-7E1-ASCII", 1), 3));
    EXPECT_EQ(scan.errorString(), "no such device");
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    // Ownership is checked apart from the port itself: this start is refused although nothing
    // makes the open fail.
    timing.PortOwner = OwnerMonitor;
    EXPECT_FALSE(scan.start(Presets("9600-7E1-ASCII", 1), 3));
    EXPECT_EQ(scan.errorString(), "COM Port In Use !!! (held by the monitor)");
    EXPECT_TRUE(port.written.isEmpty());
}

TEST(DetectionScan, LostPortEndsTheSearchAtOnceAndKeepsTheFound)
{
    FakeSerialPort port;
    LinkTiming timing;
    DetectionScan scan(port, timing);
    QList<bool> ends;
    QObject::connect(&scan, &DetectionScan::finished, [&](bool completed) { ends << completed; });
    ASSERT_TRUE(scan.start(Presets("9600-7E1-ASCII", 1), 3));
    // Station 1 answers and becomes the one found controller that has to survive the loss.
    port.inject(BuildAsciiFrame(QByteArray::fromHex("0103020064")));
    port.advanceTicks(timing.ScanTimeoutTicks);  // station 2 stays silent
    ASSERT_EQ(scan.probeAddress(), 3);
    port.loseDevice("COM3 (/dev/ttyUSB0) was lost");
    EXPECT_FALSE(scan.running());
    EXPECT_EQ(ends, QList<bool>{false});
    EXPECT_EQ(scan.statusText(), "COM3 (/dev/ttyUSB0) was lost");
    EXPECT_EQ(scan.portLostText(), "COM3 (/dev/ttyUSB0) was lost");
    EXPECT_EQ(scan.foundCount(), 1);
    EXPECT_EQ(timing.PortOwner, OwnerNone);
    // Compared after ten more time-outs, to show that no timer left running sends another probe or
    // ends the search a second time.
    const qsizetype sent = port.written.size();
    port.advanceTicks(10 * timing.ScanTimeoutTicks);
    EXPECT_EQ(port.written.size(), sent);
    EXPECT_EQ(ends.size(), 1);
}
