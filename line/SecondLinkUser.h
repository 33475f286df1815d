// What a user of the second link (SecondLink) implements: its reply handler,
// called once per exchange after the link has set SecondLinkResult
// (0 = a reply frame is in lastResult(), 15 = none came). A user sends its
// next request only from this handler or from its own timer.
#pragma once

#include <QString>

namespace kx {

class SecondLinkUser {
public:
    virtual ~SecondLinkUser() = default;
    virtual void SecondLinkReply() = 0;
    // The port's device went away while this user held the link ("COM3
    // (/dev/ttyUSB0) was lost"): the port is closed, the lock free, no
    // reply will come. The user stops its work and says so.
    virtual void SecondLinkLost(const QString& /*text*/) {}
};

}  // namespace kx
