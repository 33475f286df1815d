// Which Linux device stands behind each COM number.
//
// 1. A ports directory ($KX_PORTS_DIR, default ~/.config/kxcomm/ports) may
//    hold entries COM1..COM12, usually symbolic links to device nodes; an
//    entry whose target is gone is not offered.
// 2. COM numbers it leaves free go to the system's serial ports in a stable
//    order: USB adapters first (by number), then the others.
#pragma once

#include "codec/CommSettings.h"

#include <QString>
#include <QStringList>
#include <map>

namespace kx {

class PortMap {
public:
    static QString DefaultPortsDir();  // $KX_PORTS_DIR or ~/.config/kxcomm/ports

    // Scans the ports directory and, unless `systemPorts` is given, the system.
    static PortMap Discover(const QString& portsDir = DefaultPortsDir());
    static PortMap Discover(const QString& portsDir, const QStringList& systemPorts);

    // The device for a COM number, empty when none.
    QString deviceFor(int com) const;
    const std::map<int, QString>& entries() const { return m_devices; }

    // Fills the flags by the COM-name rule: "COM" followed by 0..12.
    ComPortFlags flags() const;

    // Accepts "COM" + one digit, or "COM" + two digits from 0 to 12; -1 else.
    static int ComNumberFromName(const QString& name);

private:
    std::map<int, QString> m_devices;
};

}  // namespace kx
