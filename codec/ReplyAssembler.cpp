#include "codec/ReplyAssembler.h"

#include "codec/FrameCodec.h"

#include <algorithm>

namespace kx {

QString OutcomeName(ReplyOutcome outcome, int exceptionCode)
{
    switch (outcome) {
    case ReplyOutcome::Reply: return QStringLiteral("reply");
    case ReplyOutcome::Exception:
        return QStringLiteral("exception ") + QString::asprintf("%02X", exceptionCode & 0xFF);
    case ReplyOutcome::Timeout: return QStringLiteral("time-out");
    case ReplyOutcome::Checksum: return QStringLiteral("checksum");
    case ReplyOutcome::Format: return QStringLiteral("format");
    case ReplyOutcome::OtherAddress: return QStringLiteral("other address");
    case ReplyOutcome::OtherFunction: return QStringLiteral("other function");
    case ReplyOutcome::Late: return QStringLiteral("late");
    case ReplyOutcome::Noise: return QStringLiteral("noise");
    case ReplyOutcome::Lost: return QStringLiteral("port lost");
    case ReplyOutcome::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

int RtuReplyLength(const uint8_t* b, int n)
{
    if (n < 2)
        return 0;
    const int fn = b[1];
    if (fn & 0x80)
        return 5;
    switch (fn) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x67:
        return n < 3 ? 0 : b[2] + 5;
    case 0x05:
    case 0x06:
    case 0x0F:
    case 0x10:
    case 0x68:
        return 8;
    default:
        return -1;
    }
}

int BootReplyLength(const uint8_t* b, int n)
{
    return n < 3 ? 0 : b[2] + 4;
}

AssembledFrame ReplyAssembler::take(AssembledFrame::Status status, int from, int count, const QString& why)
{
    AssembledFrame f;
    f.status = status;
    f.frame = m_buf.mid(from, count);
    f.why = why;
    m_buf.remove(0, from + count);
    return f;
}

AssembledFrame ReplyAssembler::next()
{
    switch (m_framing) {
    case Framing::Rtu: return nextRtu(false);
    case Framing::Boot: return nextBoot(false);
    case Framing::Ascii: break;
    }
    return nextAscii();
}

AssembledFrame ReplyAssembler::silence()
{
    if (m_framing == Framing::Rtu)
        return nextRtu(true);
    if (m_framing == Framing::Boot)
        return nextBoot(true);
    AssembledFrame f = nextAscii();
    if (f.status != AssembledFrame::NeedMore || m_buf.isEmpty())
        return f;
    // A frame that never got its CR LF: it ended with the silence.
    return take(AssembledFrame::Noise, 0, int(m_buf.size()), QStringLiteral("a frame without its end (CR LF)"));
}

bool ReplyAssembler::awaitsRest() const
{
    if (m_framing != Framing::Rtu || m_buf.isEmpty())
        return false;
    const int n = int(m_buf.size());
    const int len = RtuReplyLength(reinterpret_cast<const uint8_t*>(m_buf.constData()), n);
    return len == 0 || len > n;
}

AssembledFrame ReplyAssembler::nextAscii()
{
    if (m_buf.isEmpty())
        return {};
    const int colon = int(m_buf.indexOf(':'));
    if (colon < 0)
        return take(AssembledFrame::Noise, 0, int(m_buf.size()), QStringLiteral("no ':' before them"));
    if (colon > 0)
        return take(AssembledFrame::Noise, 0, colon, QStringLiteral("no ':' before them"));
    // The buffer starts with ':'. A second ':' before the LF means this
    // frame was cut off and another began.
    for (int i = 1; i < int(m_buf.size()); ++i) {
        const char c = m_buf[i];
        if (c == ':')
            return take(AssembledFrame::Noise, 0, i, QStringLiteral("cut by a new ':'"));
        if (c == '\n')
            return take(AssembledFrame::Complete, 0, i + 1);
        if (i + 1 >= MaxAsciiFrame)
            return take(AssembledFrame::Noise, 0, i + 1, QStringLiteral("longer than any frame"));
    }
    return {};
}

AssembledFrame ReplyAssembler::nextRtu(bool silent)
{
    const int n = int(m_buf.size());
    if (n == 0)
        return {};
    const auto* b = reinterpret_cast<const uint8_t*>(m_buf.constData());
    auto crcRight = [b](int from, int len) {
        return len >= 4 && Crc16(b + from, len - 2) == uint16_t(b[from + len - 2] | (b[from + len - 1] << 8));
    };
    // The earliest offset at which a whole frame with a right CRC stands;
    // the bytes before it are noise. Offsets that start with the station
    // asked come first when several would do, since noise rarely makes a
    // right CRC and the station's frame is what is awaited.
    bool waiting = false;
    for (int off = 0; off < n; ++off) {
        const int len = RtuReplyLength(b + off, n - off);
        if (len == 0) {
            if (m_expectAddress < 0 || b[off] == m_expectAddress || off == 0)
                waiting = true;
            continue;
        }
        if (len > 0) {
            if (off + len <= n) {
                if (crcRight(off, len)) {
                    if (off > 0)
                        return take(AssembledFrame::Noise, 0, off, QStringLiteral("no frame"));
                    return take(AssembledFrame::Complete, 0, len);
                }
            } else if (m_expectAddress < 0 || b[off] == m_expectAddress || off == 0) {
                waiting = true;
            }
            continue;
        }
        // A function whose length only silence tells: the rest of the buffer.
        if (silent && crcRight(off, n - off)) {
            if (off > 0)
                return take(AssembledFrame::Noise, 0, off, QStringLiteral("no frame"));
            return take(AssembledFrame::Complete, 0, n - off);
        }
        if (off == 0)
            waiting = true;
    }
    if (n >= MaxRtuFrame)
        return take(AssembledFrame::Noise, 0, n, QStringLiteral("longer than any frame"));
    if (!silent)
        return {};
    (void)waiting;
    // Silence and no right frame: judge the bytes from the station asked
    // (or from the start) as one frame with a wrong CRC when they make its
    // length, else as noise.
    int start = 0;
    if (m_expectAddress >= 0) {
        const int at = int(m_buf.indexOf(char(m_expectAddress)));
        if (at > 0)
            return take(AssembledFrame::Noise, 0, at, QStringLiteral("no frame"));
    }
    const int len = RtuReplyLength(b + start, n - start);
    if (len > 0 && len <= n - start && n - start >= 4)
        return take(AssembledFrame::Complete, start, len);
    if (len < 0 && n - start >= 4)
        return take(AssembledFrame::Complete, start, n - start);
    return take(AssembledFrame::Noise, 0, n, n < 4 ? QStringLiteral("too short for a frame") : QStringLiteral("no frame"));
}

AssembledFrame ReplyAssembler::nextBoot(bool silent)
{
    const int n = int(m_buf.size());
    if (n == 0)
        return {};
    // Every answer starts with 0x01; what comes before it is noise.
    const int start = int(m_buf.indexOf(char(0x01)));
    if (start < 0)
        return take(AssembledFrame::Noise, 0, n, QStringLiteral("no 0x01 before them"));
    if (start > 0)
        return take(AssembledFrame::Noise, 0, start, QStringLiteral("no 0x01 before them"));
    const auto* b = reinterpret_cast<const uint8_t*>(m_buf.constData());
    auto sumRight = [b](int from, int len) {
        uint8_t sum = 0;
        for (int i = from; i < from + len - 1; ++i)
            sum = uint8_t(sum + b[i]);
        return sum == b[from + len - 1];
    };
    // The earliest 0x01 at which a whole frame with a right sum stands: a
    // stray 0x01 before the answer makes a frame that never sums up, and
    // the bytes after the frame (a stray byte) belong to no frame.
    for (int off = 0; off < n; ++off) {
        if (b[off] != 0x01)
            continue;
        const int len = BootReplyLength(b + off, n - off);
        if (len == 0 || off + len > n || !sumRight(off, len))
            continue;
        if (off > 0)
            return take(AssembledFrame::Noise, 0, off, QStringLiteral("no frame"));
        return take(AssembledFrame::Complete, 0, len);
    }
    const int len = BootReplyLength(b, n);
    // Silence after a whole frame that does not sum up: judged as it is.
    if (silent && len > 0 && len <= n)
        return take(AssembledFrame::Complete, 0, len);
    if (n >= MaxBootFrame)
        return take(AssembledFrame::Noise, 0, n, QStringLiteral("longer than any frame"));
    return {};
}

JudgedReply JudgeReply(Framing framing, const QByteArray& frame, int expectAddress, int expectFunction)
{
    JudgedReply j;
    QByteArray bytes;
    if (framing == Framing::Boot) {
        const auto* b = reinterpret_cast<const uint8_t*>(frame.constData());
        const int n = int(frame.size());
        if (n < 4 || b[0] != 0x01 || BootReplyLength(b, n) != n)
            return j;
        uint8_t sum = 0;
        for (int i = 0; i < n - 1; ++i)
            sum = uint8_t(sum + b[i]);
        if (sum != b[n - 1]) {
            j.outcome = ReplyOutcome::Checksum;
            return j;
        }
        j.pdu = frame.left(n - 1);
        j.outcome = expectFunction >= 0 && b[1] != expectFunction ? ReplyOutcome::OtherFunction : ReplyOutcome::Reply;
        return j;
    }
    if (framing == Framing::Ascii) {
        // ':' + hex pairs + CR LF.
        if (frame.size() < 3 || frame[0] != ':' || !frame.endsWith("\r\n"))
            return j;
        const int hex = int(frame.size()) - 3;
        if (hex % 2 != 0 || hex < 4)
            return j;
        bytes.resize(hex / 2);
        for (int i = 0; i < hex / 2; ++i) {
            const int hi = HexDigitValue(frame[1 + 2 * i]), lo = HexDigitValue(frame[2 + 2 * i]);
            if (hi < 0 || lo < 0)
                return j;
            bytes[i] = char(hi * 16 + lo);
        }
        const int fn = uint8_t(bytes[1]);
        if (fn != 0x77) {
            int sum = 0;
            for (char c : bytes)
                sum += uint8_t(c);
            if ((sum & 0xFF) != 0) {
                j.outcome = ReplyOutcome::Checksum;
                return j;
            }
            bytes.chop(1);
        }
    } else {
        if (frame.size() < 4)
            return j;
        const auto* b = reinterpret_cast<const uint8_t*>(frame.constData());
        const int n = int(frame.size());
        if (Crc16(b, n - 2) != uint16_t(b[n - 2] | (b[n - 1] << 8))) {
            j.outcome = ReplyOutcome::Checksum;
            return j;
        }
        bytes = frame.left(n - 2);
    }
    j.pdu = bytes;
    const int address = uint8_t(bytes[0]);
    const int fn = bytes.size() > 1 ? uint8_t(bytes[1]) : -1;
    if (expectAddress >= 0 && address != expectAddress) {
        j.outcome = ReplyOutcome::OtherAddress;
        return j;
    }
    if (expectFunction >= 0 && fn == (expectFunction | 0x80)) {
        j.outcome = ReplyOutcome::Exception;
        j.exceptionCode = bytes.size() > 2 ? uint8_t(bytes[2]) : 0;
        return j;
    }
    if (expectFunction >= 0 && fn != expectFunction) {
        j.outcome = ReplyOutcome::OtherFunction;
        return j;
    }
    if (expectFunction < 0 && (fn & 0x80)) {
        j.outcome = ReplyOutcome::Exception;
        j.exceptionCode = bytes.size() > 2 ? uint8_t(bytes[2]) : 0;
        return j;
    }
    j.outcome = ReplyOutcome::Reply;
    return j;
}

int CharTimeUs(int baud, int bitsPerChar)
{
    return baud > 0 ? int((1'000'000LL * bitsPerChar + baud - 1) / baud) : 0;
}

int RtuSilenceUs(int baud, int bitsPerChar)
{
    if (baud > 19200)
        return 1750;
    return (7 * CharTimeUs(baud, bitsPerChar) + 1) / 2;
}

}  // namespace kx
