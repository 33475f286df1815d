#include "SettingsLoad.h"

#include "codec/SettingsFile.h"

namespace kx {

bool SettingsLoad::Run(AppState& state, const std::function<void()>& runPortDialog)
{
    CommSettings& s = state.settings;
    int word = s.CommSettingsWord;
    const bool present = SettingsFile::Read(state.settingsPath, word) != SettingsFile::ReadResult::Missing;
    // A file naming a COM port this computer does not offer (an adapter
    // that is gone, a file brought from another machine) is handled like
    // first use: the user picks a port; the file's line settings are kept.
    const bool portOffered = state.ComPortExists[word >> 8];
    if (present && portOffered) {
        // A file without a number keeps the word it had.
        s.SettingsFilePresent = true;
        s.CommSettingsWord = word;
    } else {
        const int lineBits = present ? (word & 0xFF) : CommSettings::DefaultLineBits;
        s.CommSettingsWord = state.ComPortExists.firstExisting() * 256 + lineBits;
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
