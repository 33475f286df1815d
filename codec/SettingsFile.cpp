#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kx {

QString SettingsFile::PathIn(const QString& dir)
{
    return QDir(dir.isEmpty() ? QDir::currentPath() : dir).filePath(QString::fromLatin1(FileName));
}

SettingsFile::ReadResult SettingsFile::Read(const QString& path, int& word)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ReadResult::Missing;
    // The word fits in 16 bits; a few dozen bytes are more than any valid file.
    const QByteArray data = f.read(64);
    int i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < data.size() && (data[i] == '-' || data[i] == '+')) {
        negative = data[i] == '-';
        ++i;
    }
    const int start = i;
    long long value = 0;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9' && value < 0x7FFFFFFF)
        value = value * 10 + (data[i++] - '0');
    if (i == start)
        return ReadResult::NoNumber;
    word = int(negative ? -value : value);
    return ReadResult::Number;
}

bool SettingsFile::Write(const QString& path, int word)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(QByteArray::number(word)) < 0)
        return false;
    return f.commit();
}

}  // namespace kx
