#include "PortLabel.h"

#include <QFileInfo>

namespace kx {

QString PortLabel::DeviceFor(const PortMap& map, int com)
{
    const QString path = map.deviceFor(com);
    if (path.isEmpty())
        return {};
    const QFileInfo fi(path);
    return fi.isSymLink() ? fi.symLinkTarget() : path;
}

}  // namespace kx
