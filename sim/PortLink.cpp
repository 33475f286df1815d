/*
 * Places a symbolic link to the device in the ports directory and takes it away again. create()
 * records path and device only once the link exists, and remove() relies on both.
 */
#include "PortLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kx {

bool PortLink::create(const QString& dir, int com, const QString& device, QString* error)
{
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create the ports directory %1").arg(dir);
        return false;
    }
    const QString path = QDir(dir).filePath(QStringLiteral("COM%1").arg(com));
    const QFileInfo old(path);
    // exists() follows a link and is false for a dangling one, so isSymLink() must be asked too.
    if (old.isSymLink() || old.exists()) {
        const QString target = old.symLinkTarget();
        const bool stale = old.isSymLink() && (!QFileInfo::exists(target) || target.startsWith(QStringLiteral("/dev/pts/")));
        if (!stale) {
            *error = QStringLiteral("%1 is taken (%2); choose another --com")
                         .arg(path, old.isSymLink() ? target : QStringLiteral("not a link"));
            return false;
        }
        QFile::remove(path);
    }
    if (!QFile::link(device, path)) {
        *error = QStringLiteral("cannot link %1 to %2").arg(path, device);
        return false;
    }
    m_path = path;
    m_device = device;
    return true;
}

void PortLink::remove()
{
    if (m_path.isEmpty())
        return;
    const QFileInfo info(m_path);
    // Another process may have replaced the link since; then it stays and only m_path is cleared.
    if (info.isSymLink() && info.symLinkTarget() == QFileInfo(m_device).absoluteFilePath())
        QFile::remove(m_path);
    m_path.clear();
}

}  // namespace kx
