#include "SettingsLoad.h"

#include "codec/SettingsFile.h"

namespace kx {

bool SettingsLoad::Run(AppState& state, const std::function<void()>& runPortDialog)
{
    CommSettings& s = state.settings;
    int word = s.CommSettingsWord;
    const bool present = SettingsFile::Read(state.settingsPath, word) != SettingsFile::ReadResult::Missing;
    if (present) {
        // A file without a number keeps the word it had.
        s.SettingsFilePresent = true;
        s.CommSettingsWord = word;
    } else {
        s.CommSettingsWord = state.ComPortExists.firstExisting() * 256 + CommSettings::DefaultLineBits;
        s.SettingsFilePresent = false;
        state.timing.MainPortForTester = false;
        state.timing.DeviceSetupMode = false;
        if (runPortDialog)
            runPortDialog();
        state.timing.MainPortForTester = true;
    }
    s.UnpackSettingsWord();
    return present;
}

}  // namespace kx
