/*
 * Names the device behind a COM number for the user, following an entry's symbolic link to its
 * target; a number without a device yields the reason its entry was refused, if there is one.
 */
#include "PortLabel.h"

#include "NetworkAddress.h"

#include <QFileInfo>

namespace kx {

QString PortLabel::DeviceFor(const PortMap& map, int com)
{
    const QString path = map.deviceFor(com);
    // A URL is no file path, so it is returned before QFileInfo looks at it.
    if (path.isEmpty() || NetworkAddress::LooksLikeUrl(path))
        return path;
    const QFileInfo fi(path);
    return fi.isSymLink() ? fi.symLinkTarget() : path;
}

QString PortLabel::Describe(const PortMap& map, int com)
{
    const QString dev = DeviceFor(map, com);
    if (!dev.isEmpty())
        return NetworkAddress::LooksLikeUrl(dev) ? QStringLiteral("COM%1 \u2192 %2").arg(com).arg(dev)
                                                 : QStringLiteral("COM%1 = %2").arg(com).arg(dev);
    const auto bad = map.invalidEntries().find(com);
    if (bad != map.invalidEntries().end())
        return QStringLiteral("COM%1: not offered (%2)").arg(com).arg(bad->second);
    return {};
}

}  // namespace kx
