// Cuts the byte stream a controller hears into request frames, the way its
// own framing does: Modbus ASCII from ':' to LF, Modbus RTU by the length the
// function code implies (and a silence of 3.5 characters between frames), or
// boot-loader frames (0x01, command, count, parameters, sum).
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace kx {

class SimFramer {
public:
    enum class Mode { Ascii, Rtu, Boot };

    struct Frame {
        QByteArray body;     // ASCII/RTU: address..data without checksum; boot: the whole frame
        QByteArray wire;     // the frame as it came, checksum and line end included (for logs)
        int wireChars = 0;   // characters the frame took on the line
        bool checksumOk = true;
        // ASCII frames that reached the end but cannot be decoded: the
        // controller's own exception code for them (11 illegal frame,
        // 14 illegal ASCII); the address is in body[0] when it could be read.
        int formatError = 0;
    };

    void setMode(Mode m);
    Mode mode() const { return m_mode; }
    // silenceMs: the gap after which a partial RTU frame is thrown away.
    QList<Frame> feed(const QByteArray& bytes, qint64 nowMs, double silenceMs);
    void reset() { m_buf.clear(); }

    // Length of an RTU request with this function code, given the bytes so
    // far; 0 while unknown, -1 when the function has no fixed form.
    static int RtuRequestLength(const QByteArray& head);

private:
    void takeAscii(QList<Frame>& out);
    void takeRtu(QList<Frame>& out);
    void takeBoot(QList<Frame>& out);

    Mode m_mode = Mode::Ascii;
    QByteArray m_buf;
    qint64 m_lastMs = 0;
};

}  // namespace kx
