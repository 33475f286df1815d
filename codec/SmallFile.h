// Reads the head of a small file that the user names (settings, parameter,
// menu and ramp/soak files) without ever waiting: only a regular file is
// read, so a FIFO or a device under that name cannot hold the program, and
// never more than a file of that kind may hold, so a wrong file of any size
// costs nothing.
#pragma once

#include <QByteArray>
#include <QString>

namespace kx {

class SmallFile {
public:
    enum class Result {
        Ok,          // `bytes` holds the file's first maxBytes bytes (or all of it)
        CannotOpen,  // missing, unreadable, or not a regular file
        ReadError,   // opened, but reading failed
    };
    // Ask for one byte more than a valid file holds to tell a longer file.
    static Result Read(const QString& path, qint64 maxBytes, QByteArray& bytes);
};

}  // namespace kx
