#include "MbapFrame.h"

#include "FrameCodec.h"
#include "ReplyAssembler.h"

namespace kx {

QByteArray MbapFrame::toBytes() const
{
    const int length = int(pdu.size()) + 1;
    QByteArray out;
    out.reserve(MbapHeaderSize + pdu.size());
    out.append(char(transaction >> 8));
    out.append(char(transaction & 0xFF));
    out.append('\0');
    out.append('\0');
    out.append(char(length >> 8));
    out.append(char(length & 0xFF));
    out.append(char(unit));
    out.append(pdu);
    return out;
}

QByteArray ExceptionPdu(int function, int code)
{
    QByteArray pdu;
    pdu.append(char((function | 0x80) & 0xFF));
    pdu.append(char(code));
    return pdu;
}

bool SerialFrameToPdu(const QByteArray& frame, Framing* framing, int* address, QByteArray* pdu, QString* why)
{
    auto fail = [why](const char* text) {
        if (why)
            *why = QString::fromLatin1(text);
        return false;
    };
    QByteArray body;
    if (frame.startsWith(':') && frame.endsWith("\r\n")) {
        const int digits = int(frame.size()) - 3;
        if (digits % 2 != 0 || digits < 6)
            return fail("an ASCII frame with an odd or too short run of hex digits");
        int sum = 0;
        for (int i = 0; i < digits; i += 2) {
            const int hi = HexDigitValue(frame[1 + i]), lo = HexDigitValue(frame[2 + i]);
            if (hi < 0 || lo < 0)
                return fail("an ASCII frame with a character that is no hex digit");
            const int v = hi << 4 | lo;
            sum += v;
            body.append(char(v));
        }
        if ((sum & 0xFF) != 0)
            return fail("an ASCII frame with a wrong LRC");
        body.chop(1);
        *framing = Framing::Ascii;
    } else {
        if (frame.size() < 4)
            return fail("an RTU frame shorter than address, function and CRC");
        const uint16_t crc = Crc16(reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()) - 2);
        if (uint8_t(frame[frame.size() - 2]) != (crc & 0xFF) || uint8_t(frame[frame.size() - 1]) != (crc >> 8))
            return fail("an RTU frame with a wrong CRC");
        body = frame.left(frame.size() - 2);
        *framing = Framing::Rtu;
    }
    if (body.size() < 2)
        return fail("a frame without a function code");
    if (body.size() - 1 > MbapMaxLength - 1)
        return fail("a frame longer than Modbus TCP carries");
    *address = uint8_t(body[0]);
    *pdu = body.mid(1);
    return true;
}

QByteArray PduToSerialFrame(Framing framing, int address, const QByteArray& pdu)
{
    QByteArray body;
    body.append(char(address));
    body.append(pdu);
    if (framing == Framing::Rtu)
        return BuildRtuFrame(body);
    if (!pdu.isEmpty() && uint8_t(pdu[0]) == 0x77)
        return QByteArray(":") + BytesToHex(body).toLatin1() + "\r\n";
    return BuildAsciiFrame(body);
}

MbapAssembler::Step MbapAssembler::next()
{
    Step step;
    if (m_buf.size() < MbapHeaderSize)
        return step;
    const auto* b = reinterpret_cast<const uint8_t*>(m_buf.constData());
    const int protocol = b[2] << 8 | b[3];
    const int length = b[4] << 8 | b[5];
    if (protocol != 0) {
        step.status = Step::Bad;
        step.why = QStringLiteral("protocol id %1, not 0 (Modbus)").arg(protocol);
        return step;
    }
    if (length < 2 || length > MbapMaxLength) {
        step.status = Step::Bad;
        step.why = length < 2 ? QStringLiteral("length %1 leaves no function code").arg(length)
                              : QStringLiteral("length %1 is above %2").arg(length).arg(MbapMaxLength);
        return step;
    }
    if (m_buf.size() < 6 + length)
        return step;
    step.status = Step::Complete;
    step.frame.transaction = uint16_t(b[0] << 8 | b[1]);
    step.frame.unit = b[6];
    step.frame.pdu = m_buf.mid(MbapHeaderSize, length - 1);
    m_buf.remove(0, 6 + length);
    return step;
}

}  // namespace kx
