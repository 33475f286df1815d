// How a COM number's device is named to the user.
#pragma once

#include "serial/PortMap.h"

#include <QString>

namespace kx {

class PortLabel {
public:
    // The device behind `com`: for an entry of the ports directory the device
    // its link points to, a network line's URL, else the device path; empty
    // when there is none.
    static QString DeviceFor(const PortMap& map, int com);
    // One line for the user: "COM3 = /dev/ttyUSB0",
    // "COM7 → rfc2217://10.0.0.5:4001", "COM8: not offered (no port given
    // (tcp://HOST:PORT))", or empty when the number stands for nothing.
    static QString Describe(const PortMap& map, int com);
};

}  // namespace kx
