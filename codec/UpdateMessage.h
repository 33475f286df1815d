// The texts of the small self-closing user-message window that the firmware
// updater and the controller set-up show while a controller restarts or
// after it was reprogrammed, chosen by a message kind.
#pragma once

#include <QString>

namespace kx {

// Which message the window shows.
enum UpdateMessageKind {
    MsgKindBeforeRestart = 0,      // a KXC is about to restart into its boot loader
    MsgKindSyncSuccess = 251,      // the controllers' settings were synchronised
    MsgKindChangingProtocol = 252, // a controller's line settings are being changed
    MsgKindKxcUpdated = 254,       // a KXC runs its new firmware
    MsgKindKxbUpdated = 255,       // a KXB must be powered again
};

struct UpdateMessage {
    QString line1;       // blue, bold
    QString line2;       // red, bold
    bool button = false; // OK shown (and focused); then it does not close by itself
    int closeMs = 0;     // closes by itself after this time; 0: only OK closes it

    static UpdateMessage For(int kind);
};

}  // namespace kx
