#include "UpdateMessage.h"

#include "Messages.h"

namespace kx {

UpdateMessage UpdateMessage::For(int kind)
{
    switch (kind) {
    case MsgKindBeforeRestart:
        return {msg::TxtReadyToUpdate, msg::TxtWaitReinit, false, 3000};
    case MsgKindSyncSuccess:
        return {msg::TxtSyncSuccess, msg::TxtRepowerSync, false, 3000};
    case MsgKindChangingProtocol:
        return {msg::TxtChangingProtocol, msg::TxtPleaseWait, false, 500};
    case MsgKindKxcUpdated:
        return {msg::TxtUpdateSucceeded, msg::TxtEnjoyFirmware, false, 2500};
    case MsgKindKxbUpdated:
        return {msg::TxtUpdateSucceeded, msg::TxtRepowerFirmware, true, 0};
    default:
        // The texts of the window as designed; with no button and no time
        // it would never close, so it keeps its OK.
        return {msg::TxtReadyToUpdate, QStringLiteral("PLEASE TURN OFF KXC POWER AND RE-POWER ON"), true, 0};
    }
}

}  // namespace kx
