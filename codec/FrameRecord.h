// One frame seen on a line: what the traffic window lists, what kxctl
// --trace prints and what the saved traffic files hold. It is raw on
// purpose: the bytes as they went over the wire and, for a failed exchange,
// the text the link showed the user; FrameDecoder tells what they mean.
#pragma once

#include "Family.h"
#include "FrameTrace.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kx {

// The line a frame went over: the main port (tester, set-up dialog and the
// monitor, which share its COM port) or the second port (recorder, firmware
// updater). None for a log that has only one line and does not say so.
enum class TrafficLink : uint8_t { None, Main, Second };

struct FrameRecord {
    // Local time of its last byte, in ms since the midnight that began the
    // run (a run past midnight counts on beyond one day).
    qint64 atMs = 0;
    TrafficLink link = TrafficLink::None;
    FrameDirection direction = FrameDirection::ToControllers;
    QByteArray bytes;
    // The message-table text of the link's verdict on this reply (time-out,
    // checksum, compare fail ...); empty when the link took it.
    QString error;
    // Set on a piece of received bytes that is no frame: why it is not.
    QString unframedReason;
    // No bytes of its own: the link's verdict on the reply published just
    // before on this line (it came after the line had been quiet a while).
    bool lateVerdict = false;
    // The family of the controller the exchange was meant for, when the
    // sender said; its registers are named by that family's map. None: the
    // station's family as identification showed it.
    Family model = Family::None;
};

}  // namespace kx
