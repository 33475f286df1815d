#include "PortMap.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <algorithm>

namespace kx {

QString PortMap::DefaultPortsDir()
{
    const QByteArray env = qgetenv("KX_PORTS_DIR");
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
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > '9')
            return -1;
    const int n = digits.toInt();
    return n <= 12 ? n : -1;
}

namespace {
// USB adapters first, then everything else; within a group by the device's
// number, so ttyS2 comes before ttyS10.
QStringList OrderSystemPorts(QStringList ports)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)$"));
    auto key = [](const QString& p) {
        const bool usb = p.contains(QLatin1String("ttyUSB")) || p.contains(QLatin1String("ttyACM"));
        const auto m = numbered.match(p);
        const QString stem = m.hasMatch() ? m.captured(1) : p;
        const int number = m.hasMatch() ? m.captured(2).toInt() : -1;
        return std::make_tuple(usb ? 0 : 1, stem, number, p);
    };
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const QString& a, const QString& b) { return key(a) < key(b); });
    return ports;
}

QStringList SystemPorts()
{
    QStringList out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        out << info.systemLocation();
    return out;
}
}  // namespace

PortMap PortMap::Discover(const QString& portsDir)
{
    return Discover(portsDir, SystemPorts());
}

PortMap PortMap::Discover(const QString& portsDir, const QStringList& systemPorts)
{
    PortMap map;
    QStringList taken;
    QDir dir(portsDir);
    if (!portsDir.isEmpty() && dir.exists()) {
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const int n = ComNumberFromName(fi.fileName());
            if (n < 1)
                continue;
            // A link whose device has gone away is not a port.
            const QString target = fi.isSymLink() ? fi.symLinkTarget() : fi.absoluteFilePath();
            if (!QFileInfo::exists(target))
                continue;
            map.m_devices[n] = fi.absoluteFilePath();
            taken << target << fi.absoluteFilePath();
        }
    }
    int next = 1;
    for (const QString& dev : OrderSystemPorts(systemPorts)) {
        if (taken.contains(dev) || taken.contains(QFileInfo(dev).canonicalFilePath()))
            continue;
        while (next <= 12 && map.m_devices.count(next))
            ++next;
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
    for (const auto& [n, dev] : m_devices)
        f.set(ComNumberFromName(QStringLiteral("COM%1").arg(n)));
    return f;
}

}  // namespace kx
