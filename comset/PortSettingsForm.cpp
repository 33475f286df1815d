#include "PortSettingsForm.h"

#include "codec/SettingsFile.h"

namespace kx {

PortSettingsForm::PortSettingsForm(CommSettings& settings, const ComPortFlags& ports, QString settingsPath)
    : m_settings(settings), m_ports(ports), m_path(std::move(settingsPath))
{
}

bool PortSettingsForm::show()
{
    const int w = m_settings.CommSettingsWord;
    formatIndex = (w >> 7) & 1;
    stopBitIndex = w & 1;
    // A word from a damaged file may hold a baud index or parity code the
    // dialog has no button for; such a field starts at its default instead of
    // feeding a negative index into the next word.
    const int baud = (w >> 4) & 7;
    baudIndex = baud <= 4 ? baud : 2;
    const int parity = (w >> 2) & 3;
    parityIndex = parity <= 2 ? parity : 1;
    dataLenIndex = (w >> 1) & 1;
    dataLenEnabled = true;
    chooseFormat(formatIndex);

    int port = w >> 8;
    if (!portEnabled(port))
        port = m_ports.firstOfferable();
    m_settings.PortNumber = port;
    return port != 0;
}

void PortSettingsForm::chooseFormat(int index)
{
    formatIndex = index;
    if (index == 1) {
        dataLenIndex = 1;
        dataLenEnabled = false;
    } else {
        dataLenEnabled = true;
    }
}

int PortSettingsForm::word() const
{
    return CommSettings::PackSettingsWord(m_settings.PortNumber, baudIndex, parityIndex, dataLenIndex,
                                          stopBitIndex, formatIndex);
}

PortSettingsForm::OkResult PortSettingsForm::ok()
{
    const int w = word();
    if (w == m_settings.CommSettingsWord && m_settings.SettingsFilePresent)
        return OkResult::Unchanged;
    m_settings.CommSettingsWord = w;
    return SettingsFile::Write(m_path, w) ? OkResult::Saved : OkResult::SaveFailed;
}

}  // namespace kx
