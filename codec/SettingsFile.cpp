#include "SettingsFile.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

QString SettingsFile::PathIn(const QString& dir)
{
    return QDir(dir.isEmpty() ? QDir::currentPath() : dir).filePath(QString::fromLatin1(FileName));
}

SettingsFile::ReadResult SettingsFile::Read(const QString& path, int& word)
{
    // Only a regular file is read, and never with a call that can wait: a
    // FIFO or device under this name would otherwise hold the program before
    // it shows anything. Whatever else stands there counts as no file.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ReadResult::Missing;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Missing;
    }
    // The word has at most 5 digits; a few dozen bytes hold any valid file.
    char data[64];
    ssize_t got = -1;
    do
        got = ::read(fd, data, sizeof data);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got < 0)
        return ReadResult::Missing;
    return ParseWord(QByteArray(data, int(got)), word);
}

SettingsFile::ReadResult SettingsFile::ParseWord(const QByteArray& text, int& word)
{
    int i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const int start = i;
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > MaxWord)
            return ReadResult::NoNumber;  // no word of this program is that large
    }
    if (i == start)
        return ReadResult::NoNumber;
    word = int(value);
    return ReadResult::Number;
}

bool SettingsFile::Write(const QString& path, int word)
{
    return AtomicFile::Write(path, QByteArray::number(word));
}

}  // namespace kx
