// Which Linux device stands behind each COM number.
//
// 1. A ports directory ($KX_PORTS_DIR, default ~/.config/kxcomm/ports) may
//    hold entries COM1..COM12, usually symbolic links to device nodes; an
//    entry whose target is gone is not offered.
//    An entry may instead be a regular text file holding one network line,
//    "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (see NetworkPort); one that
//    holds anything else, is too large or is no regular file (a FIFO is
//    never read) is not offered, and invalidEntries() says why.
// 2. COM numbers it leaves free go to the system's serial ports in a stable
//    order: USB adapters first (by number), then the others.
//
// A map is a snapshot: rescan() looks again the same way, for a window that
// shows the ports as they are now (adapters plugged in or pulled out).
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

    // Looks again in the same directory and, unless the system's ports were
    // given to Discover(), at the system.
    PortMap rescan() const;

    // The device for a COM number (a path, or a network line's URL), empty
    // when none.
    QString deviceFor(int com) const;
    const std::map<int, QString>& entries() const { return m_devices; }
    // Entries of the ports directory that are not offered, with the reason.
    const std::map<int, QString>& invalidEntries() const { return m_invalid; }
    // A network line file larger than this is refused unread.
    static constexpr qint64 MaxLineFileSize = 4096;

    // Fills the flags by the COM-name rule: "COM" followed by 0..12.
    ComPortFlags flags() const;

    // Accepts "COM" + one digit, or "COM" + two digits from 0 to 12; -1 else.
    static int ComNumberFromName(const QString& name);

private:
    std::map<int, QString> m_devices;
    std::map<int, QString> m_invalid;
    QString m_portsDir;
    bool m_fixedSystem = false;
    QStringList m_systemPorts;
};

}  // namespace kx
