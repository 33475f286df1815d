// The loaders' read: never waits on a FIFO, never reads more than asked.
#include "codec/SmallFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using kx::SmallFile;
using R = SmallFile::Result;

TEST(SmallFile, ReadsRegularFilesOnlyAndAtMostTheLimit)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.par"), folder = dir.filePath("folder.par"),
                  big = dir.filePath("big.par"), small = dir.filePath("small.par");
    // Must be fatal: without the FIFO its row would still pass, as one more missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("folder.par");
    // Each QFile closes at the end of its pass, which flushes the bytes to disk before they are
    // read back.
    for (const auto& [path, bytes] : {std::pair{big, QByteArray(100000, 'b')}, std::pair{small, QByteArray("abc")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    struct Case {
        QString path;
        R result;
        QByteArray bytes;
    } cases[] = {
        {fifo, R::CannotOpen, {}},  // would block for good with an ordinary open
        {folder, R::CannotOpen, {}},
        {dir.filePath("missing.par"), R::CannotOpen, {}},
        {big, R::Ok, QByteArray(261, 'b')},
        {small, R::Ok, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Old content shows that a failed read empties the buffer.
        QByteArray got("stale");
        // Of the 100000 bytes in the big file, 261 come back with Ok: reaching the limit is not an
        // error.
        EXPECT_EQ(SmallFile::Read(c.path, 261, got), c.result);
        EXPECT_EQ(got, c.bytes);
    }
}
