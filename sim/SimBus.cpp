/*
 * Offers the same incoming bytes to each controller's own framer and turns complete requests into
 * timed replies. In receive() a request passes the line-settings, address and checksum filters,
 * then the injected faults that silence or refuse it, before the controller handles it; the answer
 * may be altered by further faults, is framed and gets its delay. Units are served in the order
 * they were added, so the replies come out in that order and not sorted by delay. Pending address
 * and line changes are applied once the reply is built, so they cannot affect it.
 */
#include "SimBus.h"

#include <algorithm>

#include "codec/FrameCodec.h"

#include <cmath>

namespace kx {

SimBus::SimBus() = default;
SimBus::~SimBus() = default;

SimController& SimBus::addController(const SimControllerConfig& config)
{
    // Each unit lives on the heap, so the reference returned here stays valid when the vector
    // grows.
    auto u = std::make_unique<Unit>();
    u->ctl = std::make_unique<SimController>(config);
    u->framer.setMode(u->ctl->framing());
    m_units.push_back(std::move(u));
    return *m_units.back()->ctl;
}

SimController* SimBus::find(int address)
{
    for (auto& u : m_units)
        if (u->ctl->address() == address)
            return u->ctl.get();
    return nullptr;
}

void SimBus::advanceTo(qint64 nowMs)
{
    for (auto& u : m_units)
        u->ctl->advanceTo(nowMs);
}

QByteArray SimBus::encode(SimFramer::Mode mode, const QByteArray& body, bool corrupt) const
{
    QByteArray frame;
    if (mode == SimFramer::Mode::Boot)
        frame = body;
    else if (mode == SimFramer::Mode::Rtu)
        frame = BuildRtuFrame(body);
    else
        frame = BuildAsciiFrame(body);
    if (corrupt && frame.size() >= 4) {
        // Flip the checksum: the last byte (RTU, boot) or the LRC's last digit.
        const bool ascii = mode == SimFramer::Mode::Ascii;
        // An ASCII frame ends in two LRC digits, CR and LF, which puts the last digit at size - 3.
        // It is swapped for another hex digit, so the frame fails on its checksum and not on its
        // format.
        const int i = ascii ? int(frame.size()) - 3 : int(frame.size()) - 1;
        frame[i] = ascii ? (frame[i] == '0' ? '1' : '0') : char(frame[i] ^ 0x5A);
    }
    return frame;
}

void SimBus::synchronise(const SimController& from)
{
    int next = from.address();
    for (auto& u : m_units) {
        SimController& c = *u->ctl;
        if (&c == &from || c.family() != SimFamily::KXC || c.inBootLoader())
            continue;
        // Stations are numbered upwards from the source in the order they were added, wrapping
        // after 247, the highest Modbus station address: from 246 the next three get 247, 1 and 2.
        next = next >= 247 ? 1 : next + 1;
        c.setAddressAndLine(next, from.line());
        u->framer.setMode(c.framing());
    }
}

QList<SimBus::Reply> SimBus::receive(const QByteArray& bytes, const ObservedLine& line, qint64 nowMs)
{
    QList<Reply> out;
    for (auto& up : m_units) {
        Unit& u = *up;
        SimController& c = *u.ctl;
        if (!line.matches(c.line())) {
            u.framer.reset();  // what it hears is noise
            continue;
        }
        // Framing can also change between calls, through setAddressAndLine() or enterBootLoader().
        // Setting the same mode again keeps a partly received frame.
        u.framer.setMode(c.framing());
        const SimLineSettings own = c.line();
        const double charMs = own.wireMs(1);
        // The floor of 15 ms governs fast lines: at 9600 baud a ten-bit character takes about 1.04
        // ms, so 3.5 of them are only 3.6 ms.
        const QList<SimFramer::Frame> frames = u.framer.feed(bytes, nowMs, std::max(3.5 * charMs, 15.0));
        for (const SimFramer::Frame& f : frames) {
            // The reply goes out in the framing the request came in, even when
            // the request changes it (a verified boot loader, new settings).
            const SimFramer::Mode mode = c.framing();
            const bool boot = mode == SimFramer::Mode::Boot;
            if (!boot) {
                if (f.body.isEmpty())
                    continue;
                const int addr = uint8_t(f.body[0]);
                if (addr != c.address() && addr != 0)
                    continue;
                // A bad ASCII checksum still reaches handle() when the request names this station;
                // in RTU, or on a broadcast, it is met with silence.
                if (!f.checksumOk && (c.framing() == SimFramer::Mode::Rtu || addr == 0))
                    continue;
            }
            ++u.requests;
            // Broadcasts count as requests too. With a limit of 2 the first two are processed,
            // while the third and later ones are neither answered nor carried out; a negative
            // limit turns this off.
            const int vanish = m_faults.vanishAfter(c.address());
            if (vanish >= 0 && u.requests > vanish)
                continue;
            c.setSensorError(m_faults.sensorError(c.address()));
            if (onTraffic)
                onTraffic('>', MaskSecrets(f.wire, own.rtu), c.address());

            SimController::Outcome o;
            if (!boot && f.body.size() >= 4 && uint8_t(f.body[1]) == 0x06 && uint8_t(f.body[0]) != 0
                && m_faults.refuses(c.address(), (uint8_t(f.body[2]) << 8) | uint8_t(f.body[3]))) {
                // Refused: not carried out, answered with "illegal data".
                o.answer = true;
                o.reply = QByteArray().append(f.body[0]).append(char(0x86)).append(char(3));
            } else {
                o = c.handle(f, nowMs);
            }
            if (o.answer && !o.reply.isEmpty()) {
                const FaultInjector::Decision d = m_faults.decide(c.address());
                QByteArray body = o.reply;
                if (!boot && d.exception)
                    body = QByteArray().append(body[0]).append(char(uint8_t(body[1]) | 0x80)).append(char(4));
                if (!boot && d.wrongAddress)
                    body[0] = char(c.address() == 247 ? 1 : c.address() + 1);
                const QByteArray encoded = encode(mode, body, d.corruptChecksum);
                const QByteArray frame = d.garbage + encoded + (d.glue ? encoded : QByteArray()) + d.trailing;
                if (!d.drop) {
                    double ms = o.extraDelayMs + d.extraDelayMs;
                    // The reply's wire time is taken from the altered frame, so garbage, a doubled
                    // frame or trailing bytes lengthen the delay.
                    if (m_wireTime)
                        ms += own.wireMs(f.wireChars) + m_turnaroundMs + own.wireMs(int(frame.size()));
                    out.append({frame, int(std::lround(ms)), std::llround(ms * 1000.0), c.address(),
                                m_wireTime ? std::llround(charMs * 1000.0) : 0});
                    if (onTraffic)
                        onTraffic('<', MaskSecrets(frame, own.rtu), c.address());
                }
            }
            // Runs for broadcasts and dropped replies as well, since the request was still
            // processed. It must come before synchronise(), which copies the address and line
            // settings that this call puts in force.
            c.afterReply();
            u.framer.setMode(c.framing());
            if (o.synchronise)
                synchronise(c);
        }
    }
    return out;
}

QByteArray SimBus::MaskSecrets(const QByteArray& frame, bool rtu)
{
    // Key writes: function 06 to 0x106B..0x1070. The ASCII text carries the
    // value at characters 9..12, the RTU frame at bytes 4..5. The checksum
    // goes too: with the rest of the frame known, an LRC narrows the key
    // to 256 values and a CRC gives it away.
    if (!rtu && frame.startsWith(':') && frame.size() >= 13) {
        bool ok = false;
        // A failed conversion yields 0, which is not 0x06, so it does no harm that the next line
        // overwrites ok.
        const int fn = frame.mid(3, 2).toInt(&ok, 16);
        const int reg = frame.mid(5, 4).toInt(&ok, 16);
        if (ok && fn == 0x06 && reg >= 0x106B && reg <= 0x1070) {
            QByteArray m = frame;
            m.replace(9, 4, "****");
            if (m.size() >= 15)
                m.replace(13, 2, "**");
            return m;
        }
        return frame;
    }
    if (frame.size() >= 6 && uint8_t(frame[1]) == 0x06) {
        const int reg = uint8_t(frame[2]) << 8 | uint8_t(frame[3]);
        if (reg >= 0x106B && reg <= 0x1070) {
            QByteArray m = frame;
            for (qsizetype i = 4; i < std::min<qsizetype>(m.size(), 8); ++i)
                m[i] = 0;
            return m;
        }
    }
    return frame;
}

}  // namespace kx
