// The settings load the main window runs at every activation: read the
// settings file, or, while there is none, take the default word and let the
// user choose in the PC port dialog.
#pragma once

#include "serial/AppState.h"

#include <functional>

namespace kx {

class SettingsLoad {
public:
    // Runs the load. `runPortDialog` is called (modally) when no settings file
    // could be read, or when it names a COM port that is not offered.
    // Returns true when the file was read.
    static bool Run(AppState& state, const std::function<void()>& runPortDialog);
};

}  // namespace kx
