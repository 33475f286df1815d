#include "Operands.h"

#include "Commands.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::cli {

bool TakeEndOfOptions(const QStringList& args, int& i, QStringList& operands)
{
    if (args[i] != EndOfOptionsMark)
        return false;
    operands << args.mid(i + 1);
    i = int(args.size());
    return true;
}

int OptionsEnd(const QStringList& args)
{
    const qsizetype at = args.indexOf(EndOfOptionsMark);
    return int(at < 0 ? args.size() : at);
}

QStringList WithoutEndOfOptions(QStringList args)
{
    const qsizetype at = args.indexOf(EndOfOptionsMark);
    if (at >= 0)
        args.removeAt(at);
    return args;
}

int CheckInputFile(const char* command, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int error = 0;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
    } else {
        // A folder opens for reading but holds no bytes to read.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            error = EISDIR;
        ::close(fd);
    }
    if (error == 0)
        return ExitOk;
    return ErrorExit(command, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))),
                     ExitFailure);
}

bool WriteStdout(const QByteArray& bytes, QString* why)
{
    std::fflush(stdout);
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace kx::cli
