// One line of a frame log, written the same way by kxsim --verbose and
// kxctl --trace so that the two logs can be read side by side: the time of
// day with milliseconds (both processes read the same clock), the direction
// ("->" towards the controllers, "<-" from them), the station address, the
// bytes in hex, an ASCII frame also as text, and the error text of a reply
// that failed its checks. The line is FrameDecoder::TraceLine(): it also
// says what the frame means and whether its checksum is right.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

namespace kx {

enum class FrameDirection { ToControllers, FromControllers };

QString FrameTraceLine(const QTime& at, FrameDirection direction, const QByteArray& frame,
                       const QString& error = {});

// The station address a frame is for or from (ASCII: the hex pair after ':',
// RTU: its first byte), or -1 when the frame is too short to tell.
int FrameAddress(const QByteArray& frame);

}  // namespace kx
