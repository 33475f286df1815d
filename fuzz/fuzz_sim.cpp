// The simulator's request handling: any bytes, or requests built from the
// input with a right checksum, go to a bus of one controller of each family.
// Every reply of a controller that is not in its boot loader is a well-formed
// frame of the line's framing from the station that answered, and comes with
// a sane delay.
#include "FuzzInput.h"

#include "codec/FrameCodec.h"
#include "sim/SimBus.h"
#include "sim/SimOptions.h"

using namespace kx;
using kx::fuzz::FuzzInput;

namespace {

bool WellFormed(const QByteArray& frame, bool rtu, int address)
{
    if (rtu) {
        if (frame.size() < 4 || uint8_t(frame[0]) != address)
            return false;
        const uint16_t crc = uint16_t(uint8_t(frame[frame.size() - 2]) | uint8_t(frame[frame.size() - 1]) << 8);
        return Crc16(frame.left(frame.size() - 2)) == crc;
    }
    if (frame.size() < 9 || frame[0] != ':' || !frame.endsWith("\r\n") || (frame.size() - 3) % 2 != 0)
        return false;
    for (int i = 1; i < frame.size() - 2; ++i)
        if (!((frame[i] >= '0' && frame[i] <= '9') || (frame[i] >= 'A' && frame[i] <= 'F')))
            return false;
    const QByteArray bytes = QByteArray::fromHex(frame.mid(1, frame.size() - 3));
    uint8_t sum = 0;
    for (char c : bytes)
        sum = uint8_t(sum + uint8_t(c));
    return sum == 0 && uint8_t(bytes[0]) == address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    SimLineSettings line;
    const bool rtu = in.byte() & 1;
    SimLineSettings::Parse(QString::fromLatin1(rtu ? "38400-8N1-RTU" : "9600-7E1-ASCII"), &line);
    SimBus bus;
    bus.setWireTime(true);
    for (const SimControllerConfig& c : SimOptions::DemoControllers(line))
        bus.addController(c);
    qint64 now = 1000;

    for (int step = 0; step < 100 && !in.empty(); ++step) {
        QByteArray bytes;
        const int op = in.byte();
        if (op & 1) {
            QByteArray body;
            body.append(char(op & 0x80 ? in.byte() : 1 + in.byte() % 4));  // mostly a station on the bus
            const int fn = in.byte() % 4;
            body.append(char(fn == 0 ? 0x03 : fn == 1 ? 0x06 : fn == 2 ? 0x67 : in.byte()));
            body.append(char(0x47)).append(char(in.byte()));
            body += in.bytes(2 + (op >> 1) % 4);
            bytes = rtu ? BuildRtuFrame(body) : BuildAsciiFrame(body);
        } else {
            bytes = in.bytes(in.byte() % 64);
        }
        bool bootBefore[4];
        for (int i = 0; i < 4; ++i)
            bootBefore[i] = bus.controller(i).inBootLoader();
        const QList<SimBus::Reply> replies = bus.receive(bytes, ObservedLine::Exact(line), now);
        for (const SimBus::Reply& r : replies) {
            KX_FUZZ_CHECK(r.address >= 1 && r.address <= 247);
            KX_FUZZ_CHECK(r.delayMs >= 0 && r.delayMs < 600000);
            // A KXC that took a new address or framing with this request
            // answers from its old ones; find it by the old address first.
            const SimController* unit = nullptr;
            bool boot = false;
            for (int i = 0; i < 4; ++i) {
                if (bus.controller(i).address() == r.address)
                    unit = &bus.controller(i);
                boot = boot || bootBefore[i] || bus.controller(i).inBootLoader();
            }
            if (!boot && (!unit || unit->line().rtu == rtu))
                KX_FUZZ_CHECK(WellFormed(r.bytes, rtu, r.address));
        }
        now += 1 + in.byte() * 10;
        bus.advanceTo(now);
    }
    return 0;
}
