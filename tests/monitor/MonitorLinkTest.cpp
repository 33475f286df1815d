// The monitor's engine on the fake port: frames, reception, validation,
// limits, the cycle and the jobs' priority.
#include "MonitorRig.h"

#include "codec/KxConstants.h"
#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "monitor/page/ParamPageModel.h"

#include <gtest/gtest.h>

using namespace kx;
using kx::test::MonitorRig;

namespace {

// Connects slot 0 at address 1 with a KXB behind it and runs until its first
// poll cycle is done.
void StartOneKxb(MonitorRig& rig, int address = 1)
{
    // Register 0x4725 holds the number of decimals, so with 1 the words 250 and 300 stand for 25.0
    // and 30.0. Tests that store a new PV choose a value other than 250, so that an old reading
    // can't be taken for the new one.
    rig.bus[address].model = 'B';
    rig.bus[address].regs = {{0x4700, 250}, {0x4701, 300}, {0x4724, 1}, {0x4725, 1}};
    rig.link.SetSlotAddress(0, address);
    // A failed ASSERT returns from this helper only; the calling test runs on with a rig that
    // never reached its first cycle.
    ASSERT_TRUE(rig.link.ConnectSlot(0));
    // The step that ends a cycle also sends the first request of the next, so callers get the rig
    // back with an exchange already under way.
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 1; }));
}

}  // namespace

// The last two digits are the LRC, the two's complement of the byte sum: 01 + 03 + 47 + 00 + 00 +
// 02 = 4D, and 100 - 4D = B3 (all hex).
TEST(MonitorLinkFrames, AsciiReadRequestIsTheKnownFrame)
{
    MonitorRig rig;
    rig.link.OpenMonitorPort();
    rig.state.currentAddress = 1;
    rig.link.SendFrame(0x03, 0x4700, 2);
    EXPECT_EQ(rig.written(), 0);  // the line is quiet a while after it opens
    // SendFrame only queues the frame here. The fake clock has to pass the quiet time after the
    // opening before the port sees any byte.
    rig.clock.advance(2 * TickMs);
    ASSERT_EQ(rig.written(), 1);
    EXPECT_EQ(rig.port.written[0], QByteArray(":010347000002B3\r\n"));
    EXPECT_EQ(rig.state.timerTicks, 18);
    EXPECT_TRUE(rig.state.busy);
    EXPECT_EQ(rig.timing.PortOwner, OwnerMonitor);
}

// In RTU the baud rate sets the wait: 1 tick at 38400, 2 at 9600, 3 at 4800. In ASCII it depends
// on the job: 18 ticks for an ordinary request, 50 with a write pending, and 5 for a broadcast,
// which no controller answers.
TEST(MonitorLinkFrames, TimeOutTicksByModeAndFunction)
{
    struct Case { bool rtu; int baud; int function; int value; bool write; bool broadcast; int ticks; };
    const Case cases[] = {
        {true, 38400, 0x03, 8, false, false, 1},
        {true, 9600, 0x06, 5, false, false, 2},
        {true, 4800, 0x67, 3, false, false, 3},
        {true, 9600, 0x10, 3, false, false, 2},
        {false, 9600, 0x06, 5, true, false, 50},
        {false, 9600, 0x06, 5, true, true, 5},
        {false, 9600, 0x67, 3, false, false, 18},
        {false, 9600, 0x10, 3, false, false, 18},
    };
    for (const Case& c : cases) {
        // Each case gets its own rig, because SendFrame leaves the line busy and the quiet time
        // after opening must start afresh.
        MonitorRig rig(c.rtu, c.baud);
        rig.link.OpenMonitorPort();
        rig.state.currentAddress = 7;
        rig.state.writePending = c.write;
        rig.state.broadcast = c.broadcast;
        rig.link.SendFrame(c.function, 0x4700, c.value);
        rig.clock.advance(2 * TickMs);
        // timerTicks is the time-out the link chose; the check on the port below proves that the
        // same number really reached the timer.
        EXPECT_EQ(rig.state.timerTicks, c.ticks) << c.rtu << " " << c.baud << " " << c.function;
        // The time-out the line waits for the reply, from its last byte.
        EXPECT_EQ(rig.port.ticksLeft(1), c.ticks) << c.rtu << " " << c.baud << " " << c.function;
        const QByteArray sent = rig.port.written.value(0);
        if (c.rtu) {
            ASSERT_EQ(sent.size(), 8);
            // Address, function, register and value, high bytes first: the second case gives 07 06
            // 47 00 00 05. The values in the table fit one byte, so the high byte of the value is
            // 0.
            EXPECT_EQ(sent.left(6), QByteArray::fromHex("07") + char(c.function) + QByteArray::fromHex("4700")
                                        + char(0) + char(c.value));
            // The CRC covers the six bytes before it and goes out low byte first, unlike the
            // register and the value.
            const uint16_t crc = Crc16(sent.left(6));
            EXPECT_EQ(uint8_t(sent[6]), crc & 0xFF);
            EXPECT_EQ(uint8_t(sent[7]), crc >> 8);
        } else {
            // One colon, twelve hex digits for six bytes, two for the LRC, then CR and LF: 1 + 12
            // + 2 + 2 = 17.
            EXPECT_EQ(sent.size(), 17);
            // A broadcast goes to address 0 although currentAddress is still 7.
            EXPECT_TRUE(sent.startsWith(c.broadcast ? ":00" : ":07"));
        }
    }
}

// An RTU request at 9600 baud would wait 2 ticks; with rtuLongWait it waits 10. SendFrame clears
// the flag itself, before the clock moves, so the request after it is back to the normal wait.
TEST(MonitorLinkFrames, RtuLongWaitAppliesToOneRequest)
{
    MonitorRig rig(true, 9600);
    rig.link.OpenMonitorPort();
    rig.state.rtuLongWait = true;
    rig.link.SendFrame(0x06, 0x1200, 1);
    EXPECT_EQ(rig.state.timerTicks, 10);
    EXPECT_FALSE(rig.state.rtuLongWait);
}

// Counts identification requests (function 0x67) to all addresses, so it tells how often a slot
// was asked only while a single slot is connected.
static int IdentRequests(const MonitorRig& rig)
{
    return int(std::count_if(rig.requests.begin(), rig.requests.end(), [](auto& r) { return r.function == 0x67; }));
}

TEST(MonitorLinkIdent, ModelFromIdentificationReply)
{
    // A controller that does not know identification is asked twice before
    // it is taken for a KXA.
    struct Case { int model; bool exception; int expected; int asks; };
    // The letter comes from the reply itself, even 0xFF, which is no letter, and one request is
    // enough. Only the 'A' row answers with an exception, and so needs the second request.
    const Case cases[] = {{'C', false, 'C', 1}, {'G', false, 'G', 1}, {'D', false, 'D', 1}, {0xFF, false, 0xFF, 1},
                          {'A', true, 'A', 2}};
    for (const Case& c : cases) {
        MonitorRig rig;
        rig.bus[1].model = c.model;
        rig.bus[1].identAsException = c.exception;
        rig.link.ConnectSlot(0);
        ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotIdentified[0]; }, 5)) << c.model;
        EXPECT_EQ(rig.state.slotState[0].slotFamily, FamilyFromLetter(c.expected)) << c.model;
        EXPECT_EQ(IdentRequests(rig), c.asks) << c.model;
        // A refused identification is an expected answer from a KXA, so it must not show up as an
        // error.
        EXPECT_EQ(rig.view.errors.size(), 0);
    }
}

TEST(MonitorLinkIdent, OneRefusedIdentificationIsAskedAgainBeforeTheSlotIsAKxa)
{
    // A KXB or KX3 that refuses one identification in passing (function
    // unknown, ASCII 77H without LRC or E7H) keeps its family: only a second
    // refusal in a row makes the slot a KXA.
    const QByteArray refusals[] = {":0177010000\r\n", BuildAsciiFrame(QByteArray::fromHex("01E701"))};
    // The first refusal carries 00 where its LRC should be, so the link has to recognise it before
    // the checksum test rejects it. The second is a regular exception frame: 0x67 with the top bit
    // set is 0xE7, followed by code 1.
    for (const QByteArray& refusal : refusals) {
        for (int refused : {1, 2}) {
            MonitorRig rig;
            rig.bus[1].model = 'G';
            // Counts the refusals still to come. With 1 the second request gets the true reply 'G'
            // and the slot becomes a KX3; with 2 both are refused and it becomes a KXA. Two
            // requests leave in either run, so only the family tells them apart.
            int left = refused;
            rig.tamper = [&](const kx::test::Request& r, QByteArray& reply) {
                if (r.function == 0x67 && left > 0) {
                    --left;
                    reply = refusal;
                }
            };
            rig.link.ConnectSlot(0);
            ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotIdentified[0]; }, 10)) << refusal.constData();
            EXPECT_EQ(rig.state.slotState[0].slotFamily, refused == 1 ? Family::KX3 : Family::KXA) << refusal.constData();
            EXPECT_EQ(IdentRequests(rig), 2) << refusal.constData();
            EXPECT_TRUE(rig.view.errors.isEmpty());
        }
    }
}

// A controller confirms a write by sending the same frame back. An echo with another value is
// reported as ErrWriteCompare, but the write is finished all the same: sending it again could
// repeat a change the controller has already made.
TEST(MonitorLinkReceive, WriteEchoIsAcceptedAndADifferentOneIsNotRepeated)
{
    for (bool alter : {false, true}) {
        MonitorRig rig(true, 9600);
        StartOneKxb(rig);
        rig.tamper = [alter](const kx::test::Request& r, QByteArray& reply) {
            if (alter && r.function == 0x06) {
                // Byte 5 is the low byte of the value, so 0x0123 comes back as 0x0122. The CRC is
                // computed anew, because otherwise the frame would fail as a checksum error and
                // never reach the comparison.
                reply[5] = char(reply[5] ^ 1);
                const uint16_t crc = Crc16(reply.left(6));
                reply[6] = char(crc & 0xFF);
                reply[7] = char(crc >> 8);
            }
        };
        rig.state.pendingRegister = 0x4701;
        rig.state.pendingValue = 0x0123;
        // The test only raises the flag; the running cycle picks up the pending register and value
        // when it chooses its next request.
        rig.state.writePending = true;
        ASSERT_TRUE(rig.runUntil([&] { return !rig.view.writes.isEmpty(); }));
        const int writesSent = int(std::count_if(rig.requests.begin(), rig.requests.end(),
                                                 [](auto& r) { return r.function == 0x06; }));
        EXPECT_EQ(writesSent, 1);
        EXPECT_EQ(rig.view.writes[0].first, 0x4701);
        EXPECT_EQ(rig.view.writes[0].second, alter ? ErrWriteCompare : ErrNone);
        // Both outcomes clear the flag and ask for a new page read, so the page shows what the
        // controller really holds and not what was typed.
        EXPECT_FALSE(rig.state.writePending);
        EXPECT_TRUE(rig.state.pageRefreshPending);
        EXPECT_EQ(rig.view.errors.contains(msg::MsgWriteCompareFail), alter);
        // The cycle goes on after either outcome and no second write leaves.
        const int before = rig.written();
        // Several more requests have to leave before the second count, or a late repeat of the
        // write would go unnoticed.
        rig.runUntil([&] { return rig.written() > before + 5; });
        EXPECT_EQ(std::count_if(rig.requests.begin(), rig.requests.end(), [](auto& r) { return r.function == 0x06; }),
                  1);
    }
}

// A good echo has eight bytes, an exception only five: address, 0x86 (function 06 with the top bit
// set), code and two CRC bytes. The link must tell them apart by the function byte, or it would
// wait for three bytes that never come until the time-out.
TEST(MonitorLinkReceive, RtuWriteExceptionIsCompleteAtItsFifthByte)
{
    MonitorRig rig(true, 9600);
    StartOneKxb(rig);
    rig.tamper = [&rig](const kx::test::Request& r, QByteArray& reply) {
        if (r.function == 0x06)
            reply = rig.frame(QByteArray::fromHex("018602"));
    };
    rig.state.pendingRegister = 0x472A;
    rig.state.pendingValue = 1;
    rig.state.writePending = true;
    // Stops between the request and its answer: rig.pending holds the altered reply, which has not
    // been delivered yet.
    ASSERT_TRUE(rig.runUntil([&] { return rig.last().function == 0x06 && rig.pending.has_value(); }));
    rig.step();  // the five bytes, no tick in between
    ASSERT_EQ(rig.view.writes.size(), 1);
    EXPECT_EQ(rig.view.writes[0].second, ErrWriteCompare);
    // The existing text, and why in words.
    EXPECT_EQ(rig.view.errors.last(), msg::MsgWriteCompareFail + QStringLiteral(" (no such register on this controller)"));
    EXPECT_TRUE(rig.state.busy);  // the next request left at once
}

// The third byte of a read reply gives the number of data bytes, which fixes the frame's length:
// for four words it is 8, and the frame has 3 + 8 + 2 = 13 bytes. The reply may arrive in pieces
// of any size and is taken in only when the last byte is there.
TEST(MonitorLinkReceive, RtuReadReplyCompleteByByteCountAcrossBatches)
{
    MonitorRig rig(true, 9600);
    StartOneKxb(rig);
    rig.runUntil([&] { return rig.pending.has_value() && rig.last().function == 0x03; });
    const QByteArray reply = *rig.pending;
    // Takes the reply away from the rig, so that it isn't delivered a second time while the test
    // feeds it by hand.
    rig.pending.reset();
    const int before = rig.written();
    rig.port.inject(reply.left(3));
    rig.port.advanceTicks(1);  // the time-out restarts with each batch
    rig.port.inject(reply.mid(3, 2));
    // Two ticks have now passed, the whole RTU time-out at 9600 baud. The request is still waiting
    // only because the batches in between started the time-out again.
    rig.port.advanceTicks(1);
    EXPECT_EQ(rig.written(), before);
    rig.port.inject(reply.mid(5));
    // With a single slot the next request leaves inside the call that delivers the last byte; the
    // gap between requests is for several slots.
    EXPECT_EQ(rig.written(), before + 1);
    EXPECT_TRUE(rig.view.errors.isEmpty());
}

// Each case spoils one reply in its own way and expects the same treatment: one error counted, a
// text shown, nothing stored, the LED red, and the identical request sent again until a good reply
// turns the LED back to lime.
TEST(MonitorLinkReceive, BadRepliesAreCountedAndSentAgainUnchanged)
{
    struct Case { const char* name; bool rtu; std::function<void(QByteArray&)> spoil; QString text; };
    // The offsets count from the end of the frame. In ASCII the last four characters are two LRC
    // digits, CR and LF, so size - 3 is the second LRC digit and size - 4 the place just before
    // the LRC. In RTU the last byte is the high half of the CRC.
    const Case cases[] = {
        {"ascii lrc", false, [](QByteArray& r) { r[r.size() - 3] = r[r.size() - 3] == '0' ? '1' : '0'; },
         msg::MsgRxChecksum},
        {"ascii no colon", false, [](QByteArray& r) { r[0] = '!'; }, msg::MsgRxFormat},
        {"rtu crc", true, [](QByteArray& r) { r[r.size() - 1] = char(r[r.size() - 1] ^ 0x55); }, msg::MsgRxChecksum},
        // Zero bytes keep the LRC right: a whole frame longer than asked.
        {"ascii too long", false, [](QByteArray& r) { r.insert(r.size() - 4, QByteArray(120, '0')); },
         msg::MsgRxFormat},
        {"read exception", false,
         [](QByteArray& r) { r = BuildAsciiFrame(QByteArray::fromHex("018302")); },
         msg::TxtReadError + msg::MsgIllegalAddress},
        {"unknown function", false, [](QByteArray& r) { r = BuildAsciiFrame(QByteArray::fromHex("014401")); },
         msg::MsgUnknowCommand},
    };
    for (const Case& c : cases) {
        MonitorRig rig(c.rtu, 9600);
        StartOneKxb(rig);
        const int pv = rig.state.slotState[0].pv;
        // Changed after the first cycle, so that slotState still holds the old PV. The new one can
        // get there only through a good reply.
        rig.bus[1].regs[0x4700] = 999;
        bool spoilt = false;
        rig.tamper = [&](const kx::test::Request& r, QByteArray& reply) {
            // Picks the poll's read of four words at 0x4700; for a read, the low byte of value is
            // the word count. Only the first match is spoilt, so the repeated request gets a true
            // answer.
            if (!spoilt && r.function == 0x03 && r.reg == 0x4700 && (r.value & 0xFF) == 4) {
                c.spoil(reply);
                spoilt = true;
            }
        };
        ASSERT_TRUE(rig.runUntil([&] { return spoilt; })) << c.name;
        // The spoilt reply is built but not delivered yet, so the last request is still the one it
        // answers.
        const auto bad = rig.last();
        // The spoilt reply; bytes that make no frame are noise, and the
        // request ends at its time-out.
        ASSERT_TRUE(rig.runUntil([&] { return rig.state.errorCount[0] == 1; }, 30)) << c.name;
        EXPECT_EQ(rig.view.errors.last(), c.text) << c.name;
        EXPECT_EQ(rig.state.slotState[0].pv, pv) << c.name;  // nothing of it was stored
        EXPECT_EQ(rig.view.leds[0], LedColour::Red) << c.name;
        // The same request goes out again.
        EXPECT_EQ(rig.last().reg, bad.reg) << c.name;
        EXPECT_EQ(rig.last().value, bad.value) << c.name;
        ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotState[0].pv == 999; })) << c.name;
        EXPECT_EQ(rig.view.leds[0], LedColour::Lime) << c.name;
    }
}

// On a shared line a frame from another station may come in while the link waits. It is reported,
// but the exchange stays open and no error is charged to the slot, since its own controller did
// nothing wrong.
TEST(MonitorLinkReceive, ReplyFromAnotherAddressIsIgnoredAndTheRightOneStillCounts)
{
    MonitorRig rig;
    StartOneKxb(rig);
    rig.bus[1].regs[0x4700] = 777;
    bool done = false;
    rig.tamper = [&](const kx::test::Request& r, QByteArray& reply) {
        if (!done && r.reg == 0x4700 && (r.value & 0xFF) == 4) {
            done = true;
            // The foreign frame has the right function, the right length and a good checksum; the
            // address 9 is the only reason to refuse it.
            QByteArray foreign = rig.frame(MonitorRig::words(9, 0x03, {1, 2, 3, 4}));
            reply = foreign + reply;  // another station answers first
        }
    };
    ASSERT_TRUE(rig.runUntil([&] { return done; }));
    const int errorsBefore = rig.state.errorCount[0];
    // Deliver the foreign frame and ours as two batches.
    const QByteArray both = *rig.pending;
    rig.pending.reset();
    // An ASCII frame ends in CR LF, so the first line feed marks the end of the foreign one.
    const int split = both.indexOf('\n') + 1;
    rig.port.inject(both.left(split));
    EXPECT_EQ(rig.view.errors.last(), msg::MsgAddressNotCorrect);
    EXPECT_TRUE(rig.state.busy);
    rig.port.inject(both.mid(split));
    EXPECT_EQ(rig.state.slotState[0].pv, 777);
    EXPECT_EQ(rig.state.errorCount[0], errorsBefore);
}

// The checksum and the address are right, but the reply is shorter than the request asked for.
// Decoding it would store 12345 as the PV and read the other values from words that never came.
TEST(MonitorLinkReceive, ReplyThatDoesNotFitTheRequestIsNotDecoded)
{
    MonitorRig rig;
    StartOneKxb(rig);
    const int pv = rig.state.slotState[0].pv;
    bool done = false;
    rig.tamper = [&](const kx::test::Request& r, QByteArray& reply) {
        if (!done && r.reg == 0x4700 && (r.value & 0xFF) == 4) {
            done = true;  // two words where four were asked for
            reply = rig.frame(MonitorRig::words(1, 0x03, {12345, 1}));
        }
    };
    ASSERT_TRUE(rig.runUntil([&] { return done; }));
    rig.step();
    EXPECT_EQ(rig.state.slotState[0].pv, pv);
    EXPECT_EQ(rig.view.errors.last(), msg::MsgRxFormat);
}

TEST(MonitorLinkLimits, FourTimeOutsDisconnectThreeDoNot)
{
    for (int timeouts : {3, 4}) {
        MonitorRig rig;
        StartOneKxb(rig);
        // A second controller keeps the port open when slot 0 is lost, and shows that the cycle
        // goes on without it.
        rig.bus[2].model = 'G';
        rig.link.SetSlotAddress(1, 2);
        rig.link.ConnectSlot(1);
        ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotState[1].slotFamily == Family::KX3 && rig.view.cycles >= 3; }));
        // Slot 0's controller leaves the next `timeouts` requests unanswered.
        int drop = timeouts;
        // An empty reply is a silence to the link, so each dropped answer costs one full time-out.
        // Once drop is 0 the controller answers again, which in the run with three comes just in
        // time.
        rig.tamper = [&](const kx::test::Request& r, QByteArray& reply) {
            if (r.address == 1 && drop > 0) {
                --drop;
                reply.clear();
            }
        };
        const int errorsBefore = rig.state.errorCount[0];
        ASSERT_TRUE(rig.runUntil([&] { return drop == 0 && rig.view.cycles >= 6; }));
        // The errors are compared with the count before the drops; errorCount is a running total
        // and isn't cleared by a good reply.
        EXPECT_EQ(rig.state.errorCount[0] - errorsBefore, timeouts);
        EXPECT_EQ(rig.state.slotConnected[0], timeouts == 3) << timeouts;
        EXPECT_EQ(rig.view.lostSlots.size(), timeouts == 3 ? 0 : 1);
        EXPECT_TRUE(rig.state.slotConnected[1]);
        EXPECT_EQ(rig.view.errors.last(), msg::MsgRxTimeoutError);
        if (timeouts == 4) {
            EXPECT_EQ(rig.state.activeSlot, 1);  // the next connected slot took over
            EXPECT_EQ(rig.state.connectedCount, 1);
        }
    }
}

TEST(MonitorLinkLimits, ASilentSlotIsLostThoughAnotherAnswersBetweenItsTimeOuts)
{
    // Slot 1's controller goes silent; after each of its time-outs the user
    // writes to the active slot 0, which answers. Only slot 1's own valid
    // reply may start its count again, so it is lost after four.
    MonitorRig rig;
    StartOneKxb(rig);
    rig.bus[2].model = 'B';
    rig.link.SetSlotAddress(1, 2);
    rig.link.ConnectSlot(1);
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotIdentified[1] && rig.view.cycles >= 3; }));
    rig.bus[2].silent = true;
    const int before = rig.state.errorCount[1];
    int writes = 0;
    // The predicate also acts as the user. At the first time-out the count is before + 1, above
    // before + 0, so it starts write 1 with the value 101; at the next it starts write 2 with 102.
    // Waiting for writePending to fall keeps one write at a time.
    ASSERT_TRUE(rig.runUntil(
        [&] {
            if (rig.state.errorCount[1] > before + writes && !rig.state.writePending) {
                ++writes;
                rig.state.pendingRegister = 0x4701;
                rig.state.pendingValue = 100 + writes;
                rig.state.writePending = true;
            }
            return !rig.view.lostSlots.isEmpty();
        },
        3000));
    EXPECT_EQ(rig.view.lostSlots, QList<int>{1});
    EXPECT_EQ(rig.state.errorCount[1] - before, 4);
    // The last write may still be under way when the slot is lost, so not all of them need an
    // answer, but at least two must have come between the time-outs.
    EXPECT_GE(rig.view.writes.size(), 2) << writes;  // answered between the time-outs
    for (const auto& w : rig.view.writes)
        EXPECT_EQ(w.second, ErrNone);
    EXPECT_TRUE(rig.state.slotConnected[0]);
}

TEST(MonitorLinkLimits, LastSlotLostClosesThePortAndReleasesTheLock)
{
    MonitorRig rig;
    StartOneKxb(rig);
    rig.bus[1].silent = true;
    ASSERT_TRUE(rig.runUntil([&] { return !rig.port.isOpen(); }));
    EXPECT_EQ(rig.state.connectedCount, 0);
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
    EXPECT_EQ(rig.view.stopped, 1);
    const int sent = rig.written();
    // A predicate that is never true lets the rig run to its limit. Anything still scheduled would
    // leave in that time and change the count.
    rig.runUntil([] { return false; }, 50);
    EXPECT_EQ(rig.written(), sent);
}

TEST(MonitorLinkLimits, MonitorThatJoinedALineLeavesItOpenWhenEverySlotIsLost)
{
    // The line belongs to another (a gateway): the monitor is one of its
    // engine's clients and must not take it down with its own cycle.
    MonitorRig rig;
    LineEngine& engine = LineEngine::of(rig.port, rig.clock);
    ASSERT_TRUE(engine.open());
    // After JoinLine the link sends its requests as client 7 of an engine that is already open. It
    // neither opens the port again nor takes PortOwner, which is why the checks below find one
    // opening and OwnerNone.
    rig.link.JoinLine(7);
    QList<int> clients;
    QObject::connect(&engine, &LineEngine::finished,
                     [&](const LineRequest& r, const LineResult&) { clients << r.client; });
    StartOneKxb(rig);
    EXPECT_EQ(rig.port.openCount, 1);
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
    rig.bus[1].silent = true;
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.connectedCount == 0; }));
    EXPECT_EQ(rig.view.stopped, 1);
    EXPECT_EQ(rig.view.lostSlots, QList<int>{0});
    EXPECT_TRUE(rig.port.isOpen());
    EXPECT_EQ(rig.port.openCount, 1);
    // So far the monitor has been the only one to use the line, so the finished requests must all
    // bear its number.
    EXPECT_EQ(clients.count(7), clients.size());
    const int sent = rig.written();
    rig.runUntil([] { return false; }, 50);
    EXPECT_EQ(rig.written(), sent);

    // The owner's other clients go on using the line.
    bool answered = false;
    LineRequest r;
    r.bytes = rig.frame(QByteArray::fromHex("020300000001"));
    r.address = 2;
    r.function = 0x03;
    r.client = 3;
    // The result isn't looked at: what counts is that the engine still carries a request to its
    // end for another client. The flag is captured by reference, so the test has to wait for it
    // before leaving.
    r.done = [&](const LineResult&) { answered = true; };
    engine.submit(std::move(r));
    EXPECT_TRUE(rig.runUntil([&] { return answered; }));
    EXPECT_TRUE(rig.port.isOpen());

    // A connect later starts the cycle again on the same open line.
    rig.bus[1].silent = false;
    // Losing the last slot stopped the cycle but not the membership in the line, so a plain
    // ConnectSlot is enough to poll again.
    ASSERT_TRUE(rig.link.ConnectSlot(0));
    const int cycles = rig.view.cycles;
    EXPECT_TRUE(rig.runUntil([&] { return rig.view.cycles > cycles; }));
    EXPECT_EQ(rig.port.openCount, 1);
}

// A lost device is no matter of one slot, so the limit of four time-outs doesn't apply. The port's
// signal ends everything at once, and the checks follow it without a single step of the rig.
TEST(MonitorLinkLimits, LostDeviceDisconnectsEverySlotAtOnceAndAReconnectOpensAgain)
{
    // Lost while a request is in flight, and while the RTU gap holds one back.
    for (const bool rtu : {false, true}) {
        MonitorRig rig(rtu);
        for (int a : {1, 2}) {
            rig.bus[a].model = 'B';
            rig.link.SetSlotAddress(a - 1, a);
            ASSERT_TRUE(rig.link.ConnectSlot(a - 1));
        }
        ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 1; }));
        // A job waiting to start must be dropped as well, or it would begin by itself after the
        // next connect.
        rig.state.paramUploadStart = true;
        rig.port.loseDevice(QStringLiteral("COM3 (/dev/pts/9) was lost"));
        EXPECT_EQ(rig.state.connectedCount, 0) << rtu;
        EXPECT_FALSE(rig.state.slotConnected[0] || rig.state.slotConnected[1]) << rtu;
        EXPECT_FALSE(rig.state.busy || rig.state.paramUploadStart) << rtu;
        EXPECT_EQ(rig.timing.PortOwner, OwnerNone) << rtu;
        // The loss is reported once for the port. lostSlots stays empty further down, because that
        // list is for controllers that stopped answering.
        EXPECT_EQ(rig.view.portsLost, QStringList{"COM3 (/dev/pts/9) was lost"}) << rtu;
        EXPECT_EQ(rig.view.errors.last(), "COM3 (/dev/pts/9) was lost") << rtu;
        EXPECT_EQ(rig.view.stopped, 1) << rtu;
        // Nothing more leaves: no retry, no scheduled send, no time-out.
        rig.pending.reset();
        const int requests = int(rig.requests.size());
        rig.runUntil([] { return false; }, 100);
        EXPECT_EQ(int(rig.requests.size()), requests) << rtu;
        EXPECT_TRUE(rig.view.lostSlots.isEmpty()) << rtu;

        // The device is back: a connect opens the port and polls again.
        ASSERT_TRUE(rig.link.ConnectSlot(1)) << rtu;
        EXPECT_EQ(rig.port.openCount, 2) << rtu;
        const int cycles = rig.view.cycles;
        EXPECT_TRUE(rig.runUntil([&] { return rig.view.cycles > cycles; })) << rtu;
        EXPECT_EQ(rig.timing.PortOwner, OwnerMonitor) << rtu;
    }
}

TEST(MonitorLinkLimits, FourReadExceptionsDropTheUpload)
{
    MonitorRig rig;
    StartOneKxb(rig);
    rig.state.paramUploadStart = true;
    rig.state.pendingRegister = 0x474C;
    // Puts the bar on the screen as a running upload would, so that the last check can see it
    // being taken down.
    rig.view.setProgress(0);
    rig.bus[1].exceptionCode = 3;
    // Before the upload starts, paramUploadActive is false and readErrorCount is 0 too. Only the
    // condition on errorCount keeps the wait from ending at once.
    ASSERT_TRUE(rig.runUntil([&] { return !rig.state.paramUploadActive && rig.state.readErrorCount == 0
                                          && rig.state.errorCount[0] >= 4; }));
    EXPECT_EQ(rig.state.errorCount[0], 4);
    EXPECT_EQ(rig.view.errors.last(), msg::TxtReadError + msg::MsgIllegalData);
    EXPECT_FALSE(rig.state.paramUploadStart);
    EXPECT_TRUE(rig.state.pageRefreshPending);
    EXPECT_FALSE(rig.view.progressShown);  // no bar left standing for a job that ended
}

TEST(MonitorLinkLimits, BroadcastEndsByItsTimeOutWithoutError)
{
    // Stands in for the download job: the link asks for an item through BuildDownloadItem and
    // reports its end through AdvanceDownload. This one offers a single item.
    struct Hooks : ParamTransferHooks {
        MonitorLinkState* s = nullptr;
        int advanced = 0;
        void BuildDownloadItem() override
        {
            s->pendingRegister = 0x4701;
            s->pendingValue = 500;
            s->writePending = true;
        }
        void AdvanceDownload() override
        {
            ++advanced;
            // Ends the job after its only item, so that the cycle returns to the poll instead of
            // sending another broadcast.
            s->downloadActive = s->broadcast = false;
            s->writePending = false;
        }
    } hooks;
    MonitorRig rig;
    // The hooks write into the link's own state, so the pointer must be set before the download
    // starts and the link calls them.
    hooks.s = &rig.state;
    rig.link.setParamHooks(&hooks);
    StartOneKxb(rig);
    rig.state.downloadActive = true;
    rig.state.broadcast = true;
    ASSERT_TRUE(rig.runUntil([&] { return rig.last().address == 0; }));
    EXPECT_EQ(rig.state.timerTicks, 5);
    EXPECT_EQ(rig.port.ticksLeft(1), 5);
    // Nobody answers a broadcast, so its time-out is the normal end of it. It counts as done and
    // not as an error: the next item is due and the slot's error count stays 0.
    rig.port.advanceTicks(5);
    EXPECT_EQ(hooks.advanced, 1);
    EXPECT_TRUE(rig.view.errors.isEmpty());
    EXPECT_EQ(rig.state.errorCount[0], 0);
    EXPECT_EQ(rig.bus[1].regs[0x4701], 500);
    EXPECT_EQ(rig.last().address, 1);  // polling again
}

// The poll goes by kind first and by slot second: both controllers get kind 2, then both get kind
// 3, and so on. The same kind reads different registers in a KXB and a KXA. Slots 0 and 2 are used
// so that the empty slot 1 between them has to be skipped.
TEST(MonitorLinkCycle, OneCycleVisitsEverySlotByKindThenReadsThePage)
{
    MonitorRig rig;
    rig.bus[1].model = 'B';
    rig.bus[2].model = 'A';
    rig.link.SetSlotAddress(0, 1);
    rig.link.SetSlotAddress(2, 2);
    rig.link.ConnectSlot(0);
    rig.link.ConnectSlot(2);
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.pages >= 1 && rig.view.cycles >= 2; }));
    // The step that ends a cycle also sends the first request of the next.
    const int from = int(rig.requests.size()) - 1;
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 3; }));
    QList<std::pair<int, int>> got;  // address, register
    // Eight kinds for two slots make 16 requests, kinds 2 to 7, 9 and 10. The third cycle has
    // ended by now, so they have all been sent.
    for (int i = from; i < from + 16; ++i)
        got.append({rig.requests[i].address, rig.requests[i].reg});
    const QList<std::pair<int, int>> want = {
        {1, 0x4717}, {2, 0x4728},  // kind 2
        {1, 0x4700}, {2, 0x4700},  // 3
        {1, 0x4728}, {2, 0x4718},  // 4
        {1, 0x4700}, {2, 0x4700},  // 5
        {1, 0x4723}, {2, 0x471C},  // 6
        {1, 0x4751}, {2, 0x4733},  // 7 (no program runs: no kind 8)
        {1, 0x4700}, {2, 0x4700},  // 9
        {1, 0x4700}, {2, 0x4700},  // 10
    };
    EXPECT_EQ(got, want);
    // The first cycle identified both and then read the page of the active slot 0.
    QList<int> page;
    // The poll also reads registers in this range, such as 0x4717, but fewer words at a time. A
    // count of 7 or more picks out the page groups.
    for (const auto& r : rig.requests.mid(0, from))
        if (r.address == 1 && r.reg >= 0x4701 && r.reg <= 0x4720 && (r.value & 0xFF) >= 7)
            page << r.reg;
    EXPECT_EQ(page, (QList<int>{0x4720, 0x4710, 0x4718, 0x4708, 0x4701}));
}

TEST(MonitorLinkCycle, Kx3PageReadsAllGroupsAndProgramSlotsGetKind8)
{
    MonitorRig rig;
    rig.bus[1].model = 'G';
    rig.bus[1].regs[0x4717] = 0x20;  // program running
    rig.bus[1].regs[0x472B] = 1;
    rig.link.ConnectSlot(0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.pages >= 1; }));
    QList<int> page;
    bool inPage = false;
    // The page read begins with 0x4720. From there on each request is collected, so an extra one
    // in between or a changed order makes the comparison fail.
    for (const auto& r : rig.requests) {
        if (r.reg == 0x4720)
            inPage = true;
        if (inPage)
            page << r.reg;
    }
    ASSERT_GE(page.size(), 18);
    EXPECT_EQ(page.mid(0, 18), (QList<int>{0x4720, 0x4710, 0x4718, 0x4708, 0x4701, 0x1108, 0x1116, 0x1120, 0x1100, 0x4756,
                                0x4730, 0x4737, 0x1128, 0x4760, 0x1180, 0x111C, 0x110E, 0x475F}));
    // 0x4762 is the request of kind 8, which is left out of the cycle while no program runs.
    EXPECT_TRUE(std::any_of(rig.requests.begin(), rig.requests.end(), [](auto& r) { return r.reg == 0x4762; }));
    EXPECT_EQ(rig.view.leds[0], LedColour::Lime);
}

TEST(MonitorLinkCycle, RestrictedKxcUsesShortRequestsAndSkipsThePage)
{
    struct Page : MonitorPageRoutes {
        int built = 0;
        void UpdatePageEnabling() override { ++built; }
    } page;
    MonitorRig rig;
    rig.link.setPageRoutes(&page);
    rig.bus[1].model = 'C';
    // The level stands above the three lowest bits: 2 << 3 is 0x10, and the link gets 2 back by
    // shifting it down.
    rig.bus[1].regs[0x4751] = 2 << 3;  // level "PV,SV"
    rig.link.ConnectSlot(0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 3; }));
    EXPECT_EQ(rig.state.slotState[0].kxcLevel, 2);
    // Without a page read the link still has to call the routes, so that the page is enabled to
    // suit the level, and it marks the page as shown.
    EXPECT_GE(page.built, 2);
    EXPECT_TRUE(rig.state.pageShown);
    for (const auto& r : rig.requests) {
        EXPECT_LE(r.value & 0xFF, 3) << std::hex << r.reg;  // identification is the longest
        EXPECT_FALSE(r.reg >= 0x4701 && r.reg <= 0x4720 && r.reg != 0x4700) << std::hex << r.reg;
    }
}

// The family is known from the identification, but the poll has nothing special for it. The cycle
// must still come to its end for this slot, or the other slots would wait for ever.
TEST(MonitorLinkCycle, UnservedModelKeepsTheCycleRunning)
{
    MonitorRig rig;
    rig.bus[1].model = 'D';
    rig.link.ConnectSlot(0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 3; }));
    EXPECT_TRUE(rig.state.busy || rig.pending);
    EXPECT_TRUE(rig.state.slotConnected[0]);
}

TEST(MonitorLinkCycle, RtuGapDelaysTheNextRequestWithSeveralSlots)
{
    MonitorRig rig(true, 38400);
    rig.bus[1].model = 'B';
    rig.bus[2].model = 'B';
    rig.link.SetSlotAddress(1, 2);
    rig.link.ConnectSlot(0);
    rig.link.ConnectSlot(1);
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 1 && rig.pending; }));
    const int before = rig.written();
    // The reply is injected by hand because a step of the rig could move the clock, and the next
    // lines measure the gap to the millisecond.
    rig.port.inject(*rig.pending);
    rig.pending.reset();
    EXPECT_EQ(rig.written(), before);  // not yet: the gap runs on the clock
    rig.clock.advance(19);
    EXPECT_EQ(rig.written(), before);
    // 20 ms after the reply was taken in: the line has been silent since
    // its last byte, before that.
    rig.clock.advance(1);
    EXPECT_EQ(rig.written(), before + 1);
}

// The order on the line matters: the unlock word has to reach 0x472A before the controller is sent
// the value for 0x4730. Both are sent for one pending write, and unlockDone is down again at the
// end, so it doesn't carry over to a later write.
TEST(MonitorLinkCycle, WritesGoBeforeThePollAndUnlockBeforeTheWrite)
{
    MonitorRig rig;
    StartOneKxb(rig);
    rig.state.unlockPending = true;
    rig.state.writePending = true;
    rig.state.pendingRegister = 0x4730;
    rig.state.pendingValue = 2;
    ASSERT_TRUE(rig.runUntil([&] { return !rig.state.writePending; }));
    QList<std::pair<int, int>> writes;
    for (const auto& r : rig.requests)
        if (r.function == 0x06)
            writes.append({r.reg, r.value});
    EXPECT_EQ(writes, (QList<std::pair<int, int>>{{0x472A, UnlockWord}, {0x4730, 2}}));
    EXPECT_FALSE(rig.state.unlockDone);
}

TEST(MonitorLinkCycle, KxgUploadReadsTheImageRegistersThenResumesThePoll)
{
    MonitorRig rig;
    rig.bus[1].model = 'G';
    // The high byte repeats the low byte of the register number and the low byte is a fixed A5.
    // Register 0x1001 holds 0x01A5, which shows both a wrong register and swapped bytes in the
    // buffer.
    for (int r = 0x1001; r <= 0x103C; ++r)
        rig.bus[1].regs[r] = ((r & 0xFF) << 8) | 0xA5;
    rig.bus[1].regs[0x4728 + 2] = 0x0150;  // firmware version
    rig.link.ConnectSlot(0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 2; }));
    rig.state.paramUploadCount = 0;
    rig.state.pendingRegister = 0x1001;
    rig.state.paramUploadStart = true;
    const int from = int(rig.requests.size());
    // paramUploadStart asks for the job and paramUploadActive marks it running. Both must be down,
    // or the wait could end before the first register is read.
    ASSERT_TRUE(rig.runUntil([&] { return !rig.state.paramUploadActive && !rig.state.paramUploadStart; }));
    QList<int> regs;
    for (int i = from; i < rig.requests.size(); ++i)
        regs << rig.requests[i].reg;
    // One register per request: 60 from 0x1001 to 0x103C, at index 0 to 59, then 48 from 0x1100 to
    // 0x112F, at index 60 to 107.
    ASSERT_GE(regs.size(), 108);
    EXPECT_EQ(regs.first(), 0x1001);
    EXPECT_EQ(regs[59], 0x103C);
    EXPECT_EQ(regs[60], 0x1100);
    EXPECT_EQ(regs[107], 0x112F);
    if (regs.size() > 108)
        EXPECT_GE(regs[108], 0x4700);  // the poll goes on
    const auto& buf = rig.state.ParamUploadBuffer;
    EXPECT_EQ(buf[0], 0xA5);  // low byte first
    EXPECT_EQ(buf[1], 0x01);
    // Behind the image come the model letter, the two bytes of the firmware version and their sum
    // in one byte: 0x47 + 0x01 + 0x50 = 0x98.
    EXPECT_EQ(buf[256], 'G');
    EXPECT_EQ(buf[257], 0x01);
    EXPECT_EQ(buf[258], 0x50);
    EXPECT_EQ(buf[259], uint8_t('G' + 0x01 + 0x50));
}

// The search for a new active slot goes upward from the one that was left: from 1 it passes the
// empty slot 2 and stops at 3, though slot 0 is connected too. The new slot's page is then read.
TEST(MonitorLinkSlots, DisconnectingTheActiveSlotSearchesOnward)
{
    MonitorRig rig;
    for (int a : {1, 2, 4})
        rig.bus[a].model = 'B';
    rig.link.SetSlotAddress(1, 2);
    rig.link.SetSlotAddress(3, 4);
    rig.link.ConnectSlot(0);
    rig.link.ConnectSlot(1);
    rig.link.ConnectSlot(3);
    rig.runUntil([&] { return rig.view.cycles >= 2; });
    rig.link.SelectSlot(1);
    EXPECT_EQ(rig.state.activeSlot, 1);
    EXPECT_TRUE(rig.state.pageRefreshPending);
    rig.link.DisconnectSlot(1);
    EXPECT_EQ(rig.state.activeSlot, 3);
    EXPECT_EQ(rig.state.connectedCount, 2);
    ASSERT_TRUE(rig.runUntil([&] { return rig.view.pages >= 2; }));
}

TEST(MonitorLinkSlots, SlotConnectedLaterIsIdentifiedWhenTheCycleReachesIt)
{
    MonitorRig rig;
    StartOneKxb(rig);
    rig.bus[5].model = 'G';
    rig.link.SetSlotAddress(2, 5);
    const int sent = rig.written();
    rig.link.ConnectSlot(2);
    EXPECT_EQ(rig.written(), sent);  // nothing leaves at once
    EXPECT_EQ(rig.state.activeSlot, 0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotState[2].slotFamily == Family::KX3; }));
}

// There are two ways to fail: another owner holds the line, or the port itself doesn't open. In
// both the slot must not stay connected, and in the second the lock must be given back, or no one
// could use the line after it.
TEST(MonitorLinkSlots, PortThatCannotOpenUndoesTheConnect)
{
    MonitorRig rig;
    rig.timing.PortOwner = OwnerRecorder;
    EXPECT_FALSE(rig.link.ConnectSlot(0));
    EXPECT_EQ(rig.view.portError, "COM Port In Use !!! (held by the recorder)");
    EXPECT_FALSE(rig.state.slotConnected[0]);
    EXPECT_EQ(rig.state.connectedCount, 0);
    rig.timing.PortOwner = OwnerNone;
    rig.port.failNextOpen("no such device");
    EXPECT_FALSE(rig.link.ConnectSlot(0));
    EXPECT_EQ(rig.view.portError, "no such device");
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
}

TEST(MonitorLinkSlots, CloseWhileBusyWaitsForTheExchange)
{
    MonitorRig rig;
    StartOneKxb(rig);
    ASSERT_TRUE(rig.state.busy || rig.pending);
    // The request to close must fall into an open exchange, so one more step is made if the line
    // happens to be idle.
    if (!rig.state.busy)
        rig.step();
    EXPECT_FALSE(rig.link.RequestClose());
    EXPECT_EQ(rig.view.closed, 0);
    // The reply comes in with this step, and only now does the link close the port, release the
    // lock and tell the view.
    rig.step();
    EXPECT_EQ(rig.view.closed, 1);
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
}

TEST(MonitorLinkSlots, ClosingWaitsForTheReplyInFlightOrItsTimeOut)
{
    // A program that ends (kxctl, the window) closes the line only once the
    // controller's answer is in, so no tail of it is left for the next one.
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the reply comes" : "the reply never comes");
        MonitorRig rig;
        StartOneKxb(rig);
        ASSERT_TRUE(rig.state.busy);
        // Without the pending reply the exchange can end only by its time-out.
        if (!answers)
            rig.pending.reset();
        int closed = 0;
        rig.link.CloseMonitorPort([&] { ++closed; });
        EXPECT_TRUE(rig.port.isOpen());
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(rig.timing.PortOwner, OwnerMonitor);  // no other window takes the line meanwhile
        const int sent = rig.written();
        // The limit of 1 shows that a reply closes the line as soon as it is in. The silent case
        // needs more room, since the whole time-out has to pass first.
        ASSERT_TRUE(rig.runUntil([&] { return closed > 0; }, answers ? 1 : 20));
        EXPECT_FALSE(rig.port.isOpen());
        EXPECT_EQ(rig.timing.PortOwner, OwnerNone);
        EXPECT_EQ(rig.written(), sent);  // nothing more went out
        EXPECT_EQ(closed, 1);
    }
}

TEST(MonitorLinkDecode, SlotTextsFollowTheFamilyDecimals)
{
    struct Case { int model; std::map<int, int> regs; QString pv, sv; };
    // With point 0 and unit C the words are tenths, rounded for the text: 1235 is 123.5 and
    // becomes 124, 1231 is 123.1 and becomes 123. A negative PV is a two's complement word: 0xFF9C
    // is -100, shown with one decimal as "- 10.0", with a blank after the sign.
    const Case cases[] = {
        // KXB, point 0, unit C: rounded tenths.
        {'B', {{0x4724, 1}, {0x4725, 0}, {0x4700, 1235}, {0x4701, 1231}}, "124", "123"},
        // KXB, point 0, unit EU: whole numbers.
        {'B', {{0x4724, 2}, {0x4725, 0}, {0x4700, 1235}, {0x4701, 0}}, "1235", "0"},
        // KX3 with one decimal and a negative PV.
        {'G', {{0x4724, 1}, {0x4725, 1}, {0x4700, 0xFF9C}, {0x4701, 255}}, "- 10.0", "25.5"},
        // PV error word.
        {'B', {{0x4724, 1}, {0x4725, 1}, {0x4700, 0x8003}, {0x4701, 10}}, msg::TxtNoConnect, "1.0"},
        // KXA input type JPt100-1: one decimal; its PV error comes from 0x472B.
        {'A', {{0x4710, 11}, {0x4700, 123}, {0x4701, 456}}, "12.3", "45.6"},
        {'A', {{0x4710, 0}, {0x4700, 125}, {0x4701, 456}, {0x472B, 0x8005}}, msg::TxtOverRange, "46"},
    };
    for (const Case& c : cases) {
        MonitorRig rig;
        rig.bus[1].model = c.model;
        rig.bus[1].regs = c.regs;
        rig.link.ConnectSlot(0);
        ASSERT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 1; }));
        EXPECT_EQ(rig.state.slotState[0].pvText, c.pv) << char(c.model);
        EXPECT_EQ(rig.state.slotState[0].svText, c.sv) << char(c.model);
    }
}

// The link must charge an error to the slot its request was sent to. Neither the active slot nor
// the slot the poll stands at will do: the first case fails while another slot is active, the
// second while an upload runs beside the poll.
TEST(MonitorLinkLimits, ErrorsAreChargedToTheSlotTheRequestWentTo)
{
    // Slot 0: a KXB at address 1; slot 1: address 4. One of them goes silent;
    // only that one may be charged and, after four time-outs, disconnected.
    struct Case {
        const char* what;
        int model4;      // the family at address 4
        int active;      // the active slot
        bool upload;     // an upload job runs on the active slot
        int silentSlot;  // the slot whose controller goes silent
        // The first request the silent controller leaves unanswered.
        std::function<bool(const kx::test::Request&)> from;
    };
    const Case cases[] = {
        {"non-active KX3 vanishes at its kind-10 request", 'G', 0, false, 1,
         [](const kx::test::Request& r) { return r.address == 4 && r.reg == 0x118B; }},
        {"upload of the active slot fails while the poll stands below kind 10", 'B', 1, true, 1,
         [](const kx::test::Request& r) { return r.address == 4 && r.reg == 0x474C; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRig rig;
        StartOneKxb(rig);
        rig.bus[4].model = c.model4;
        rig.link.SetSlotAddress(1, 4);
        rig.link.ConnectSlot(1);
        ASSERT_TRUE(rig.runUntil([&] { return rig.state.slotState[1].slotFamily == FamilyFromLetter(c.model4) && rig.view.cycles >= 3; }));
        rig.link.SelectSlot(c.active);
        // Both cases start from the same place, with the page read and the poll at kind 3, so the
        // upload begins well below kind 10.
        ASSERT_TRUE(rig.runUntil([&] { return !rig.state.pageRefreshPending && rig.state.requestKind == 3; }));
        if (c.upload) {
            rig.state.paramUploadStart = true;
            rig.state.pendingRegister = 0x474C;
        }
        const int healthy = 1 - c.silentSlot;
        const int healthyErrors = rig.state.errorCount[healthy];
        bool vanished = false;
        rig.tamper = [&](const kx::test::Request& r, QByteArray& reply) {
            // Once the chosen request has been seen, the controller stays silent for good, also
            // for the repeats and for requests the condition doesn't match.
            vanished = vanished || c.from(r);
            if (vanished && r.address == 4)
                reply.clear();
        };
        ASSERT_TRUE(rig.runUntil([&] { return !rig.view.lostSlots.isEmpty(); }));
        // Runs on after the loss, so that an error charged late to the healthy slot would still be
        // found.
        rig.runUntil([] { return false; }, 100);
        EXPECT_EQ(rig.view.lostSlots, QList<int>{c.silentSlot});
        EXPECT_TRUE(rig.state.slotConnected[healthy]);
        EXPECT_EQ(rig.state.errorCount[healthy], healthyErrors);
        EXPECT_EQ(rig.state.activeSlot, healthy);
    }
}

TEST(MonitorLinkCycle, RunLedShowsThePageReadAndFactoryMode)
{
    // Yellow while the active slot's page groups are read, blue while the
    // calibration groups of factory mode are, lime again after.
    MonitorRig rig;
    StartOneKxb(rig);
    // Keeps the changes of slot 0's LED and not the calls: the same colour set again for each good
    // reply counts once. The base class is still called, so that its own records, such as the page
    // count, go on.
    struct Seen : kx::test::RecordingView {
        QList<LedColour> slot0;
        void setRunLed(int slot, LedColour c) override
        {
            kx::test::RecordingView::setRunLed(slot, c);
            if (slot == 0 && (slot0.isEmpty() || slot0.last() != c))
                slot0 << c;
        }
    } seen;
    rig.link.setView(&seen);
    rig.state.factoryMode = true;
    rig.state.pageRefreshPending = true;
    ASSERT_TRUE(rig.runUntil([&] { return seen.pages >= 1; }));
    EXPECT_EQ(seen.slot0, (QList<LedColour>{LedColour::Yellow, LedColour::Blue, LedColour::Lime}));
    // While yellow, good replies of the page groups keep it yellow.
    seen.slot0.clear();
    rig.state.factoryMode = false;
    rig.state.pageRefreshPending = true;
    ASSERT_TRUE(rig.runUntil([&] { return seen.pages >= 2; }));
    // Good polls before the page read may set lime first, so the comparison starts at the first
    // yellow.
    EXPECT_EQ(seen.slot0.mid(seen.slot0.indexOf(LedColour::Yellow)),
              (QList<LedColour>{LedColour::Yellow, LedColour::Lime}));
}

TEST(MonitorLinkSlots, ResetHidesTheCalibrationFieldsAndTheirButtons)
{
    MonitorRig rig;
    ScriptedPrompts prompts;
    ParamPageModel page{rig.state, prompts};
    rig.link.setPageRoutes(&page.decoder);
    StartOneKxb(rig);
    page.decoder.ShowCalibrationFields(true);
    // The fields have to be visible first, or the checks after the reset would hold without the
    // reset doing anything.
    ASSERT_TRUE(page.page.control(QStringLiteral("ClearBt1")).visible);
    rig.link.ResetMonitorState();  // the window is shown again
    for (const char* name : {"ClearBt1", "ClearBt2", "RTDOfs", "TCGain", "mVGain"})
        EXPECT_FALSE(page.page.control(QLatin1String(name)).visible) << name;
    EXPECT_FALSE(rig.state.calibrationFieldsShown);
    // The page is declared after the rig and so destroyed before it. The link must let go of the
    // decoder while it still exists.
    rig.link.setPageRoutes(nullptr);
}
