// The choices of the PC port dialog's normal view and the rules between them,
// kept apart from the widgets: what the dialog shows for a settings word, the
// RTU/data-length rule, and what OK stores.
#pragma once

#include "codec/CommSettings.h"

#include <QString>

namespace kx {

class PortSettingsForm {
public:
    // Edits settings.PortNumber directly while the dialog is open, as the
    // detection opens the port on it; the caller unpacks the word afterwards.
    PortSettingsForm(CommSettings& settings, const ComPortFlags& ports, QString settingsPath);

    // Loads the choices from the settings word. Returns false when no port
    // exists at all (the dialog then says so).
    bool show();

    void choosePort(int com) { m_settings.PortNumber = com; }
    // Framing index 0 ASCII, 1 RTU: RTU always uses 8 data bits.
    void chooseFormat(int index);
    void chooseBaud(int index) { baudIndex = index; }
    void chooseDataLen(int index) { if (dataLenEnabled) dataLenIndex = index; }
    void chooseParity(int index) { parityIndex = index; }
    void chooseStopBit(int index) { stopBitIndex = index; }

    int portNumber() const { return m_settings.PortNumber; }
    bool portEnabled(int com) const { return com >= 1 && com <= 12 && m_ports[com]; }
    int word() const;

    enum class OkResult { Unchanged, Saved, SaveFailed };
    // Stores the word and writes the settings file when the word changed or
    // no file was read.
    OkResult ok();

    int baudIndex = 2;
    int dataLenIndex = 0;
    int parityIndex = 1;
    int stopBitIndex = 0;
    int formatIndex = 0;
    bool dataLenEnabled = true;

private:
    CommSettings& m_settings;
    const ComPortFlags& m_ports;
    QString m_path;
};

}  // namespace kx
