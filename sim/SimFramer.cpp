/*
 * Cuts a byte stream that arrives in arbitrary pieces into request frames, using one of three
 * framings. feed() appends to m_buf, and the extractor for the current mode removes the complete
 * frames it finds, leaving an unfinished one for the next call. ASCII frames are found by their
 * delimiters, RTU frames by length and CRC, boot frames by a start byte and a length byte. A
 * damaged ASCII frame is passed on with an error code, whereas RTU bytes that fail the CRC are
 * discarded.
 */
#include "SimFramer.h"

#include "codec/FrameCodec.h"

namespace kx {

namespace {
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int HexVal(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Clearing bit 5 folds lower case to upper: 'b' (0x62) becomes 'B' (0x42) and gives 11. The
    // result has meaning only for characters that IsHex() accepts.
    return (c & 0x5F) - 'A' + 10;
}
}  // namespace

void SimFramer::setMode(Mode m)
{
    // Bytes gathered under one framing cannot be continued in another. Setting the current mode
    // again must keep them, because the bus does so before every feed.
    if (m != m_mode)
        m_buf.clear();
    m_mode = m;
}

QList<SimFramer::Frame> SimFramer::feed(const QByteArray& bytes, qint64 nowMs, double silenceMs)
{
    QList<Frame> out;
    // A long pause abandons an unfinished RTU or boot frame, so its stale start cannot swallow the
    // next request. ASCII needs no limit, as a new ':' restarts the frame.
    if (m_mode != Mode::Ascii && !m_buf.isEmpty() && double(nowMs - m_lastMs) > silenceMs)
        m_buf.clear();
    m_lastMs = nowMs;
    m_buf += bytes;
    switch (m_mode) {
    case Mode::Ascii: takeAscii(out); break;
    case Mode::Rtu: takeRtu(out); break;
    case Mode::Boot: takeBoot(out); break;
    }
    // Nothing a controller expects is this long: noise without an end.
    if (m_buf.size() > 600)
        m_buf.clear();
    return out;
}

void SimFramer::takeAscii(QList<Frame>& out)
{
    while (true) {
        const int start = m_buf.indexOf(':');
        if (start < 0) {
            m_buf.clear();
            return;
        }
        m_buf.remove(0, start);
        // A second ':' before the end starts the frame over.
        const int lf = m_buf.indexOf('\n');
        const int again = m_buf.indexOf(':', 1);
        if (again > 0 && (lf < 0 || again < lf)) {
            m_buf.remove(0, again);
            continue;
        }
        if (lf < 0)
            return;
        const QByteArray text = m_buf.left(lf + 1);
        m_buf.remove(0, lf + 1);

        Frame f;
        f.wire = text;
        f.wireChars = int(text.size());
        QByteArray hex = text.mid(1);
        while (!hex.isEmpty() && (hex.endsWith('\n') || hex.endsWith('\r')))
            hex.chop(1);
        QByteArray bytes;
        bool allHex = true;
        for (char c : hex)
            allHex &= IsHex(c);
        for (int i = 0; i + 1 < hex.size(); i += 2)
            bytes.append(char(HexVal(hex[i]) * 16 + HexVal(hex[i + 1])));
        // Address, function and LRC make three bytes the minimum. The body keeps the address at
        // most; if that is unreadable it stays empty and the bus skips the frame.
        if (!allHex || (hex.size() % 2) != 0 || bytes.size() < 3) {
            // The address can still be read when its two characters are hex.
            f.formatError = !allHex ? 14 : 11;
            if (hex.size() >= 2 && IsHex(hex[0]) && IsHex(hex[1]))
                f.body = bytes.left(1);
            f.checksumOk = false;
            out.append(f);
            continue;
        }
        uint8_t sum = 0;
        for (char c : bytes)
            sum = uint8_t(sum + uint8_t(c));
        // The LRC brings the sum of all bytes to zero modulo 256: 01 03 00 00 00 01 adds up to 05,
        // and the LRC FB makes it 0x100.
        f.checksumOk = sum == 0;
        f.body = bytes.left(bytes.size() - 1);
        if (!f.checksumOk)
            f.formatError = 11;
        out.append(f);
    }
}

int SimFramer::RtuRequestLength(const QByteArray& head)
{
    if (head.size() < 2)
        return 0;
    switch (uint8_t(head[1])) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x08: case 0x67:
        return 8;
    case 0x0F: case 0x10:
        // Byte 6 is the data byte count, so a 0x10 request for two registers (count 4) is 13 bytes
        // long; 0 means it has not arrived yet.
        return head.size() < 7 ? 0 : 9 + uint8_t(head[6]);
    default:
        return -1;
    }
}

void SimFramer::takeRtu(QList<Frame>& out)
{
    while (m_buf.size() >= 4) {
        int len = RtuRequestLength(m_buf);
        if (len == 0)
            return;
        if (len < 0) {
            // A function without a fixed form: the whole burst is one frame
            // when its CRC holds.
            len = int(m_buf.size());
        }
        // Noise that looks like a header may wait here for bytes that never come; the silence
        // check in feed() then clears it.
        if (m_buf.size() < len)
            return;
        const QByteArray frame = m_buf.left(len);
        const uint16_t crc = Crc16(reinterpret_cast<const uint8_t*>(frame.constData()), len - 2);
        const bool ok = uint8_t(frame[len - 2]) == (crc & 0xFF) && uint8_t(frame[len - 1]) == (crc >> 8);
        if (!ok) {
            // Out of step (noise, a partial frame): slide by one byte.
            m_buf.remove(0, 1);
            continue;
        }
        m_buf.remove(0, len);
        Frame f;
        f.wire = frame;
        f.body = frame.left(len - 2);
        f.wireChars = len;
        out.append(f);
    }
}

void SimFramer::takeBoot(QList<Frame>& out)
{
    while (true) {
        const int start = m_buf.indexOf(char(0x01));
        if (start < 0) {
            m_buf.clear();
            return;
        }
        m_buf.remove(0, start);
        if (m_buf.size() < 3)
            return;
        // The third byte counts what follows beyond four fixed bytes, so a value of 5 makes a
        // frame of 9.
        const int len = 4 + uint8_t(m_buf[2]);
        if (m_buf.size() < len)
            return;
        Frame f;
        f.body = m_buf.left(len);
        f.wire = f.body;
        f.wireChars = len;
        m_buf.remove(0, len);
        out.append(f);
    }
}

}  // namespace kx
