// Modbus TCP framing: a 7-byte header (transaction id, protocol id 0, the
// length of what follows it, unit id) before each PDU (function and data).
// The gateway reads requests with it and the modbus-tcp:// line reads
// replies with it; both get whole frames from a byte stream that TCP may
// cut anywhere.
#pragma once

#include "ReplyAssembler.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kx {

constexpr int MbapHeaderSize = 7;
// The length field counts the unit id and the PDU; a PDU is at most 253
// bytes, so that a serial frame (address + PDU + CRC) fits in 256.
constexpr int MbapMaxLength = 254;
constexpr int MbapMaxFrame = 6 + MbapMaxLength;

struct MbapFrame {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    QByteArray pdu;  // function code and data

    // The header and the PDU as they go on the wire.
    QByteArray toBytes() const;
    int function() const { return pdu.isEmpty() ? -1 : uint8_t(pdu[0]); }
};

// An exception PDU: function | 0x80, code.
QByteArray ExceptionPdu(int function, int code);

// A serial request frame as the links write it (ASCII ':' … LRC CR LF, or
// RTU with its CRC) taken apart: its framing, station and PDU. False with
// `why` when the frame's checksum or shape is wrong.
bool SerialFrameToPdu(const QByteArray& frame, Framing* framing, int* address, QByteArray* pdu, QString* why = nullptr);
// The frame a station on a serial line of `framing` sends with that PDU,
// checksum made anew. An ASCII frame of function 77H carries no LRC, as a
// KXA sends it.
QByteArray PduToSerialFrame(Framing framing, int address, const QByteArray& pdu);

class MbapAssembler {
public:
    struct Step {
        enum Status : uint8_t {
            NeedMore,  // no whole frame yet
            Complete,  // `frame` is the next frame
            Bad,       // the stream is no Modbus TCP; `why` says how. Nothing after it can be trusted.
        };
        Status status = NeedMore;
        MbapFrame frame;
        QString why;
    };

    void feed(const QByteArray& bytes) { m_buf.append(bytes); }
    int buffered() const { return int(m_buf.size()); }
    void clear() { m_buf.clear(); }
    // The next step from what has been fed; call until NeedMore. A header is
    // judged as soon as its 7 bytes are in, so a bad one is reported without
    // waiting for a body that may never come.
    Step next();

private:
    QByteArray m_buf;
};

}  // namespace kx
