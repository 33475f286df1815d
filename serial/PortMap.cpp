/*
 * Builds the table from COM numbers 1 to 12 to device paths or network line URLs. A scan goes
 * through the ports directory first, sorting its entries into usable and refused ones, and then
 * deals the system's serial ports out to the numbers still free. The order matters: the second
 * step relies on the numbers and device paths the first has claimed. The directory and, if it was
 * supplied, the port list stay in the map so that a rescan can repeat the same scan.
 */
#include "PortMap.h"

#include "NetworkAddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

QString PortMap::DefaultPortsDir()
{
    const QByteArray env = qgetenv("KX_PORTS_DIR");
    // A variable that is set but empty counts as unset.
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.config/kxcomm/ports");
}

int PortMap::ComNumberFromName(const QString& name)
{
    if (!name.startsWith(QLatin1String("COM")))
        return -1;
    const QString digits = name.mid(3);
    if (digits.isEmpty() || digits.size() > 2)
        return -1;
    // isDigit() also accepts digits of other scripts; the second test leaves only ASCII 0 to 9.
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > '9')
            return -1;
    const int n = digits.toInt();
    // "COM12" gives 12, "COM07" gives 7 and "COM13" gives -1. "COM0" gives 0, which Discover()
    // skips.
    return n <= 12 ? n : -1;
}

namespace {
// USB adapters first, then everything else; within a group by the device's
// number, so ttyS2 comes before ttyS10.
QStringList OrderSystemPorts(QStringList ports)
{
    // The lazy first group leaves the whole trailing number to the second: "/dev/ttyS10" splits
    // into "/dev/ttyS" and 10, where a greedy one would leave just 0.
    static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)$"));
    auto key = [](const QString& p) {
        const bool usb = p.contains(QLatin1String("ttyUSB")) || p.contains(QLatin1String("ttyACM"));
        const auto m = numbered.match(p);
        const QString stem = m.hasMatch() ? m.captured(1) : p;
        const int number = m.hasMatch() ? m.captured(2).toInt() : -1;
        // Compared from left to right: USB group, stem, number, then the full path to settle ties.
        // A name without a trailing number gets -1 and so precedes numbered ones of the same stem.
        return std::make_tuple(usb ? 0 : 1, stem, number, p);
    };
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const QString& a, const QString& b) { return key(a) < key(b); });
    return ports;
}

// A ports-directory entry that is a regular file: the network line it
// names, or empty with `why` set. Opened without blocking and checked again
// once open, so a FIFO put there meanwhile is never waited on.
QString ReadLineFile(const QString& path, QString* why)
{
    const QByteArray local = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail if a symbolic link has replaced the file since the caller's
    // lstat().
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    struct stat st {};
    QByteArray text;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = QStringLiteral("not a regular file");
    } else if (st.st_size > PortMap::MaxLineFileSize) {
        *why = QStringLiteral("file of %1 bytes is too large for a network line (at most %2)")
                   .arg(qlonglong(st.st_size))
                   .arg(PortMap::MaxLineFileSize);
    } else {
        char buf[PortMap::MaxLineFileSize + 1];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        else
            text = QByteArray(buf, int(n));
    }
    ::close(fd);
    // Failure is recognised by the text in `why`, so the caller must pass it in empty.
    if (!why->isEmpty())
        return {};
    const QString content = QString::fromUtf8(text).trimmed();
    if (content.isEmpty()) {
        *why = QStringLiteral("empty file (write tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST:PORT in it)");
        return {};
    }
    // The text is already trimmed, so a newline at the end of the file does not count as a second
    // line.
    if (content.contains(QLatin1Char('\n'))) {
        *why = QStringLiteral("more than one line (one network line per COM number)");
        return {};
    }
    NetworkAddress a;
    if (!NetworkAddress::Parse(content, &a, why)) {
        *why = QStringLiteral("\"%1\": %2").arg(content.left(80), *why);
        return {};
    }
    return a.toString();
}

QStringList SystemPorts()
{
    QStringList out;
    // The full path, as in "/dev/ttyUSB0", is what Discover() can compare with link targets.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        out << info.systemLocation();
    return out;
}
}  // namespace

PortMap PortMap::Discover(const QString& portsDir)
{
    PortMap map = Discover(portsDir, SystemPorts());
    // The scan below marks its port list as given by the caller. Undoing that here makes rescan()
    // ask the system again instead of reusing this list.
    map.m_fixedSystem = false;
    map.m_systemPorts.clear();
    return map;
}

PortMap PortMap::rescan() const
{
    if (m_portsDir.isEmpty() && !m_fixedSystem)
        return *this;  // never discovered: there is nowhere to look again
    return m_fixedSystem ? Discover(m_portsDir, m_systemPorts) : Discover(m_portsDir);
}

PortMap PortMap::Discover(const QString& portsDir, const QStringList& systemPorts)
{
    PortMap map;
    map.m_portsDir = portsDir;
    map.m_fixedSystem = true;
    map.m_systemPorts = systemPorts;
    QStringList taken;
    QDir dir(portsDir);
    if (!portsDir.isEmpty() && dir.exists()) {
        // QDir::System brings in device nodes, FIFOs, sockets and broken links, and Dirs brings in
        // folders, so a wrong entry can be reported with its reason.
        const auto filter = QDir::Files | QDir::System | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot;
        for (const QFileInfo& fi : dir.entryInfoList(filter)) {
            const int n = ComNumberFromName(fi.fileName());
            if (n < 1)
                continue;
            if (fi.isSymLink()) {
                // A link whose device has gone away is not a port.
                const QString target = fi.symLinkTarget();
                // Recorded nowhere, so the number stays free for a system port below.
                if (!QFileInfo::exists(target))
                    continue;
                map.m_devices[n] = fi.absoluteFilePath();
                // Keeps a linked device from getting a second COM number from the system list.
                taken << target << fi.absoluteFilePath();
                continue;
            }
            struct stat st {};
            if (::lstat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) != 0)
                continue;
            if (S_ISCHR(st.st_mode)) {
                map.m_devices[n] = fi.absoluteFilePath();
                taken << fi.absoluteFilePath();
            } else if (S_ISREG(st.st_mode)) {
                QString why;
                const QString url = ReadLineFile(fi.absoluteFilePath(), &why);
                // ReadLineFile() returns an empty string for every failure, with the reason in
                // `why`.
                if (url.isEmpty())
                    map.m_invalid[n] = why;
                else
                    map.m_devices[n] = url;
            } else {
                const QString kind = S_ISFIFO(st.st_mode)  ? QStringLiteral("a FIFO")
                                   : S_ISDIR(st.st_mode)   ? QStringLiteral("a folder")
                                   : S_ISSOCK(st.st_mode)  ? QStringLiteral("a socket")
                                                           : QStringLiteral("a special file");
                map.m_invalid[n] = QStringLiteral("%1, neither a link to a serial device nor a file naming a "
                                                  "network line (tcp://, rfc2217:// or modbus-tcp://HOST:PORT)")
                                       .arg(kind);
            }
        }
    }
    int next = 1;
    for (const QString& dev : OrderSystemPorts(systemPorts)) {
        if (taken.contains(dev) || taken.contains(QFileInfo(dev).canonicalFilePath()))
            continue;
        // A refused entry still holds its number: with COM1 mapped and COM2 invalid, the first
        // system port becomes COM3. The number just assigned is passed over here on the next
        // round.
        while (next <= 12 && (map.m_devices.count(next) || map.m_invalid.count(next)))
            ++next;
        // All twelve numbers are used up; the remaining system ports get none.
        if (next > 12)
            break;
        map.m_devices[next] = dev;
    }
    return map;
}

QString PortMap::deviceFor(int com) const
{
    auto it = m_devices.find(com);
    return it == m_devices.end() ? QString() : it->second;
}

ComPortFlags PortMap::flags() const
{
    ComPortFlags f;
    // Refused entries set no flag, as they are not in m_devices.
    for (const auto& [n, dev] : m_devices)
        f.set(ComNumberFromName(QStringLiteral("COM%1").arg(n)));
    return f;
}

}  // namespace kx
