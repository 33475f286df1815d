/*
 * Opens a path, checks on the open descriptor that it is a regular file, then reads up to the
 * caller's limit into one buffer.
 */
#include "SmallFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

SmallFile::Result SmallFile::Read(const QString& path, qint64 maxBytes, QByteArray& bytes)
{
    bytes.clear();
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK matters for the open itself: opening a FIFO to read would otherwise wait for a
    // writer before fstat could reject it.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Result::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::CannotOpen;
    }
    bytes.resize(maxBytes);
    qint64 have = 0;
    while (have < maxBytes) {
        const ssize_t got = ::read(fd, bytes.data() + have, size_t(maxBytes - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            bytes.clear();
            return Result::ReadError;
        }
        if (got == 0)
            break;
        have += got;
    }
    ::close(fd);
    bytes.truncate(have);
    return Result::Ok;
}

}  // namespace kx
