// The monitor engine's reply handling on the fake port. A script of actions
// delivers the scripted controllers' replies whole, split, cut, with flipped
// bytes, with flipped bytes and a recomputed checksum, from another address,
// or garbage; lets time run; and connects, disconnects and selects slots.
// After every action:
//  - while a slot is connected, the engine has a request out (its time-out
//    running) or a send scheduled: it never stalls;
//  - every PV and SV the slots hold came from a reply whose checksum is
//    right and that answers the request it was taken for: the station and
//    function asked, the count of words asked, and the PV and SV at the
//    registers they were read from (checked here, independently of the
//    engine). A late answer to an earlier request never counts.
#include "FuzzInput.h"

#include "monitor/MonitorRig.h"

#include <map>
#include <set>

using namespace kx;
using kx::fuzz::FuzzInput;

namespace {

// The words, by register, of every well-formed frame the engine could have
// assembled from the bytes of the current exchange (wherever it starts among
// them) that answers the request of that exchange.
struct Witness {
    bool rtu = false;
    QByteArray exchange;
    test::Request asked;
    std::map<int, std::set<int>> allowed;  // station x 65536 + register -> words it was read as

    bool mayHold(int station, int reg, int word) const
    {
        if (word == 0)
            return true;  // nothing read yet
        const auto it = allowed.find(station << 16 | reg);
        return it != allowed.end() && it->second.count(word);
    }
    void request(const test::Request& r)
    {
        exchange.clear();
        asked = r;
    }
    void received(const QByteArray& bytes)
    {
        exchange += bytes.left(200);
        exchange = exchange.right(400);
        // A frame may start anywhere among the bytes: the line engine drops
        // what comes before it as noise.
        const int count = asked.value & 0xFF;
        const int n = int(exchange.size());
        for (int start = 0; start < n; ++start) {
            if (rtu) {
                const int len = 5 + 2 * count;
                if (start + len > n)
                    break;
                const QByteArray frame = exchange.mid(start, len);
                const uint16_t crc = uint16_t(uint8_t(frame[len - 2]) | uint8_t(frame[len - 1]) << 8);
                if (Crc16(frame.left(len - 2)) == crc)
                    take(frame.left(len - 2));
                continue;
            }
            if (exchange[start] != ':')
                continue;
            for (int end = start + 1; end <= n; ++end) {
                if (exchange[end - 1] != '\n')
                    continue;
                QByteArray buf = exchange.mid(start, end - start);
                const int bytesIn = (int(buf.size()) - 3) / 2;
                if (bytesIn <= 0)
                    continue;
                HexFrameToBytes(buf, bytesIn);
                uint8_t sum = 0;
                for (int i = 0; i < bytesIn; ++i)
                    sum = uint8_t(sum + uint8_t(buf[i]));
                if (sum != 0 && uint8_t(buf[1]) != 0x77)
                    continue;
                take(buf.left(bytesIn - 1));  // without the LRC
            }
        }
    }
    // Only an answer to the request in flight: its station, its function,
    // and exactly the words it asked for.
    void take(const QByteArray& body)
    {
        const int count = asked.value & 0xFF;
        if (body.size() < 3 || uint8_t(body[0]) != asked.address || asked.function != 0x03
            || uint8_t(body[1]) != 0x03 || uint8_t(body[2]) != 2 * count || body.size() != 3 + 2 * count)
            return;
        for (int i = 0; i < count; ++i)
            allowed[asked.address << 16 | (asked.reg + i)].insert(uint8_t(body[3 + 2 * i]) << 8 | uint8_t(body[4 + 2 * i]));
    }
};

QByteArray WithChecksum(const QByteArray& body, bool rtu)
{
    return rtu ? BuildRtuFrame(body) : BuildAsciiFrame(body);
}

QByteArray BodyOf(const QByteArray& frame, bool rtu)
{
    if (rtu)
        return frame.left(std::max<int>(0, int(frame.size()) - 2));
    const QByteArray text = frame.left(std::max<int>(0, int(frame.size()) - 2));  // no CR LF
    QByteArray bytes = HexFrameToBytes(QString::fromLatin1(text));
    return bytes.left(std::max<int>(0, int(bytes.size()) - 1));  // no LRC
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int setup = in.byte();
    const bool rtu = setup & 1;
    test::MonitorRig rig(rtu, (setup & 2) ? 38400 : 9600);
    Witness witness;
    witness.rtu = rtu;
    const char models[] = {'A', 'B', 'C', 'G'};
    for (int a = 1; a <= 2; ++a) {
        test::FakeController& c = rig.bus[a];
        c.model = models[(setup >> (2 + 2 * a)) & 3];
        for (int reg = 0x4700; reg < 0x4740; ++reg)
            c.regs[reg] = (reg * 37 + a * 1000) & 0xFFFF;
        rig.link.SetSlotAddress(a - 1, a);
    }
    rig.port.onWrite = [&](const QByteArray& f) {
        rig.answer(f);
        witness.request(rig.last());
    };
    auto deliver = [&](const QByteArray& bytes) {
        if (bytes.isEmpty() || !rig.port.isOpen())
            return;
        witness.received(bytes);
        rig.port.inject(bytes);
    };
    rig.link.ConnectSlot(0);

    for (int step = 0; step < 300 && !in.empty(); ++step) {
        const int op = in.byte();
        QByteArray reply = rig.pending.value_or(QByteArray());
        switch (op % 12) {
        case 0:
        case 1:  // the reply as the controller sent it
            rig.pending.reset();
            deliver(reply);
            break;
        case 2: {  // split in two batches
            rig.pending.reset();
            const int k = reply.isEmpty() ? 0 : in.byte() % reply.size();
            deliver(reply.left(k));
            deliver(reply.mid(k));
            break;
        }
        case 3:  // cut short
            rig.pending.reset();
            deliver(reply.left(reply.isEmpty() ? 0 : in.byte() % reply.size()));
            break;
        case 4:  // a flipped byte
            rig.pending.reset();
            if (!reply.isEmpty())
                reply[in.byte() % reply.size()] ^= char(in.byte() | 1);
            deliver(reply);
            break;
        case 5: {  // flipped bytes, checksum made right again
            rig.pending.reset();
            QByteArray body = BodyOf(reply, rtu);
            if (!body.isEmpty())
                body[in.byte() % body.size()] ^= char(in.byte());
            deliver(WithChecksum(body, rtu));
            break;
        }
        case 6: {  // the same reply from another station
            rig.pending.reset();
            QByteArray body = BodyOf(reply, rtu);
            if (!body.isEmpty())
                body[0] = char(in.byte());
            deliver(WithChecksum(body, rtu));
            break;
        }
        case 7:  // garbage
            deliver(in.bytes(in.byte() % 40));
            break;
        case 8:  // time passes
            rig.clock.advance(in.byte());
            rig.port.advanceTicks(in.byte() % 20);
            break;
        case 9:
            rig.link.ToggleSlot(in.byte() % 2);
            break;
        case 10:
            rig.link.SelectSlot(in.byte() % 2);
            break;
        case 11:  // a write from the page
            rig.state.pendingRegister = 0x4701;
            rig.state.pendingValue = in.word();
            rig.state.writePending = true;
            break;
        }

        if (rig.state.connectedCount > 0)
            KX_FUZZ_CHECK((rig.state.busy && rig.port.triggerRunning(1)) || rig.clock.pendingCalls() > 0);
        for (int slot = 0; slot < 2; ++slot) {
            // Slot 0 talks to station 1, slot 1 to station 2.
            KX_FUZZ_CHECK(witness.mayHold(slot + 1, 0x4700, rig.state.slotState[slot].pv & 0xFFFF));
            KX_FUZZ_CHECK(witness.mayHold(slot + 1, 0x4701, rig.state.slotState[slot].sv & 0xFFFF));
        }
    }
    return 0;
}
