#include "SettingsFile.h"

#include "AtomicFile.h"
#include "SmallFile.h"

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
    // A FIFO or device under this name would otherwise hold the program
    // before it shows anything: whatever is not a regular file counts as no
    // file. The word has at most 5 digits; a few dozen bytes hold any valid
    // file.
    QByteArray text;
    if (SmallFile::Read(path, 64, text) != SmallFile::Result::Ok)
        return ReadResult::Missing;
    return ParseWord(text, word);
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
