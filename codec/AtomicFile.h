// Writes a whole file so that a failure never damages what was there: the
// bytes go to a temporary file in the same folder, which is flushed and then
// renamed over the target. Settings, parameter, ramp/soak and menu files
// are saved through it.
#pragma once

#include <QByteArray>
#include <QString>

namespace kx {

class AtomicFile {
public:
    // True when `bytes` are the file's whole content now. On false the
    // previous file (if any) is unchanged and `error`, when given, holds the
    // operating system's reason.
    static bool Write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
};

}  // namespace kx
