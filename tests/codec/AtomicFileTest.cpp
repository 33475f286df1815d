// A save that fails must leave the previous file as it was, whatever the
// reason, and leave no stray temporary file beside it.
#include "codec/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using kx::AtomicFile;

namespace {

QByteArray Content(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Sets the largest file this process may write for its lifetime.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old {};
    bool m_ok = false;
};

}  // namespace

TEST(AtomicFile, ReplacesTheWholeContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.par");
    ASSERT_TRUE(AtomicFile::Write(path, QByteArray(260, 'x')));
    ASSERT_TRUE(AtomicFile::Write(path, "short"));
    EXPECT_EQ(Content(path), QByteArray("short"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.par"});
}

TEST(AtomicFile, AFailedSaveKeepsThePreviousFile)
{
    const QByteArray previous(260, 'p');
    const QByteArray next(4096, 'n');
    struct Case {
        const char* what;
        std::function<QString(QTemporaryDir&)> target;  // prepares the failure, gives the path
        std::function<bool()> runnable;
    };
    std::unique_ptr<FileSizeLimit> limit;
    const Case cases[] = {
        {"a path that is a folder",
         [](QTemporaryDir& d) {
             QDir(d.path()).mkdir("folder.par");
             return d.filePath("folder.par");
         },
         [] { return true; }},
        {"a folder that does not exist", [](QTemporaryDir& d) { return d.filePath("gone/target.par"); },
         [] { return true; }},
        {"a disk that fills up",
         [&](QTemporaryDir& d) {
             // Saving over the kept file: the new, larger content cannot
             // be written in full.
             limit = std::make_unique<FileSizeLimit>(1024);
             return d.filePath("keep.par");
         },
         [] { return true; }},
        // Root writes into a read-only folder anyway, so this case only
        // shows something for an ordinary user.
        {"a read-only folder",
         [](QTemporaryDir& d) {
             QFile::setPermissions(d.path(), QFile::ReadOwner | QFile::ExeOwner);
             return d.filePath("target.par");
         },
         [] { return geteuid() != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.runnable())
            continue;
        QTemporaryDir dir;
        const QString file = dir.filePath("keep.par");
        ASSERT_TRUE(AtomicFile::Write(file, previous));
        const QString path = c.target(dir);
        QString why;
        EXPECT_FALSE(AtomicFile::Write(path, next, &why));
        limit.reset();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(Content(file), previous);
        // The target is what it was before (absent, or the folder), and no
        // temporary file is left behind.
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.removeAll("keep.par");
        left.removeAll("folder.par");
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        if (path != file)
            EXPECT_FALSE(QFileInfo(path).isFile());
    }
}
