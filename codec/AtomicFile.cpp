#include "AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace kx {

bool AtomicFile::Write(const QString& path, const QByteArray& bytes, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("%1 is a folder").arg(path));
    QSaveFile f(path);
    f.setDirectWriteFallback(false);  // never write into the old file itself
    // Unbuffered, so that a write cut short (a full disk, a file size
    // limit) shows in write()'s count: a buffered QSaveFile flushes at
    // commit() and reports success over a truncated file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(f.errorString());
    if (f.write(bytes) != bytes.size()) {
        const QString why = f.errorString();
        f.cancelWriting();
        return fail(why);
    }
    if (!f.commit())
        return fail(f.errorString());
    return true;
}

}  // namespace kx
