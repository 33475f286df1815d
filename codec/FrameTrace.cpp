/*
 * Reads the station address from raw frame bytes, and writes a log line by wrapping its arguments
 * in a FrameRecord for FrameDecoder.
 */
#include "FrameTrace.h"

#include "FrameDecoder.h"

namespace kx {

int FrameAddress(const QByteArray& frame)
{
    if (frame.startsWith(':')) {
        if (frame.size() < 3)
            return -1;
        bool ok = false;
        const int a = frame.mid(1, 2).toInt(&ok, 16);
        return ok ? a : -1;
    }
    return frame.isEmpty() ? -1 : uint8_t(frame[0]);
}

QString FrameTraceLine(const QTime& at, FrameDirection direction, const QByteArray& frame, const QString& error)
{
    FrameRecord r;
    r.atMs = at.isValid() ? at.msecsSinceStartOfDay() : 0;
    r.direction = direction;
    r.bytes = frame;
    r.error = error;
    // Made anew for each line and without a namer, so registers appear as bare hex.
    FrameDecoder decoder;
    return FrameDecoder::TraceLine(r, decoder.decode(r));
}

}  // namespace kx
