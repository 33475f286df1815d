// How a COM number's device is named to the user.
#pragma once

#include "serial/PortMap.h"

#include <QString>

namespace kx {

class PortLabel {
public:
    // The device behind `com`: for an entry of the ports directory the device
    // its link points to, else the device path; empty when there is none.
    static QString DeviceFor(const PortMap& map, int com);
};

}  // namespace kx
