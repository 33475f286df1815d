/*
 * Finds the broker password. A file, when named, is the only source tried: if it cannot be read
 * the result is an error, with no fall back to the environment variable.
 */
#include "serve/mqtt/MqttPassword.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>

namespace kx::mqtt {

PasswordSource ReadPassword(const QString& file, const char* envName)
{
    PasswordSource out;
    if (file.isEmpty()) {
        // A variable that is set but empty counts as no password.
        if (const char* env = std::getenv(envName); env && *env)
            out.password = QString::fromLocal8Bit(env);
        return out;
    }
    QFile f(file);
    if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("the password file %1 cannot be read").arg(file);
        return out;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        out.warning = QStringLiteral("the password file %1 can be read by other users (chmod 600 it)").arg(file);
    // Only the first 4096 bytes are looked at, cut at the first newline: "abc\r\nxyz" gives "abc".
    QByteArray line = f.read(4096);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith('\r'))
        line.chop(1);
    out.password = QString::fromUtf8(line);
    return out;
}

}  // namespace kx::mqtt
