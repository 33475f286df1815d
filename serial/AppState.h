// The program-wide values every window shares: the communication settings,
// the ports found at start-up and the device behind each COM number, the link
// state with the port lock, and the display height windows scale by. One
// object, owned by the application and handed to the windows that need it.
#pragma once

#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"
#include "serial/PortMap.h"
#include "serial/SerialPort.h"

#include <QString>

namespace kx {

class AppState {
public:
    // Shown as the application's title (message-box captions).
    static QString ApplicationTitle();

    AppState() = default;
    // Takes the ports from `map` and keeps the settings file at `settingsPath`.
    AppState(PortMap map, QString settingsPath);

    CommSettings settings;
    ComPortFlags ComPortExists;
    LinkTiming timing;
    PortMap portMap;
    QString settingsPath;
    // The reply time-out of the PC port settings, in ms (0: each link's own);
    // the application sets it on every port it opens.
    int ReplyTimeoutMs = SerialPort::ReplyTimeoutFromEnvironment();
    // The height, in pixels, that the windows were designed for.
    static constexpr int DesignHeight = 658;
    // The main window's height when first shown; windows scale by it /
    // DesignHeight.
    int DisplayHeight = DesignHeight;
};

}  // namespace kx
