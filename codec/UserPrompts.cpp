/*
 * Wraps the two file dialogs so that a filter string serves as the key to a remembered folder and
 * as the source of a saved name's extension. The public calls look up the folder, pass it to the
 * virtual ask function and hand the answer to remember(), which fills m_lastFolder.
 */
#include "UserPrompts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kx {

namespace {

// Every "*.ext" pattern of a filter, in order, as ".ext".
QStringList FilterExtensions(const QString& filter)
{
    // An extension ends at a blank, semicolon, bar, bracket or star, so "*.*" yields nothing and
    // such a filter leaves names unchanged.
    static const QRegularExpression pattern(QStringLiteral("\\*(\\.[^\\s;|()*]+)"));
    QStringList exts;
    for (auto it = pattern.globalMatch(filter); it.hasNext();) {
        const QString e = it.next().captured(1);
        // "(*.par)|*.PAR" gives one entry, in the spelling met first.
        if (!exts.contains(e, Qt::CaseInsensitive))
            exts << e;
    }
    return exts;
}

}  // namespace

QString UserPrompts::KindExtension(const QString& filter)
{
    const QStringList exts = FilterExtensions(filter);
    return exts.isEmpty() ? QString() : exts.front().toLower();
}

QString UserPrompts::WithKindExtension(const QString& path, const QString& filter)
{
    const QStringList exts = FilterExtensions(filter);
    if (path.isEmpty() || exts.isEmpty())
        return path;
    const QString name = QFileInfo(path).fileName();
    // A name that is nothing but ".par" does not count as having the extension. With a ".par"
    // filter, "run.txt" becomes "run.txt.par".
    for (const QString& e : exts)
        if (name.size() > e.size() && name.endsWith(e, Qt::CaseInsensitive))
            return path;
    return path + exts.front().toLower();
}

void UserPrompts::remember(const QString& filter, const QString& path)
{
    // A cancelled dialog returns an empty path and must not overwrite the folder.
    if (!path.isEmpty())
        m_lastFolder.insert(filter, QFileInfo(path).absolutePath());
}

QString UserPrompts::openFileName(const QString& filter, const QString& caption)
{
    const QString path = askOpenFileName(filter, caption, lastFolder(filter));
    remember(filter, path);
    return path;
}

QString UserPrompts::saveFileName(const QString& filter, const QString& caption, const QString& suggestedName)
{
    QString start = lastFolder(filter);
    if (!suggestedName.isEmpty()) {
        const QString name = WithKindExtension(suggestedName, filter);
        start = start.isEmpty() ? name : QDir(start).filePath(name);
    }
    // An empty answer passes through unchanged, so callers can still recognise a cancel.
    const QString path = WithKindExtension(askSaveFileName(filter, caption, start), filter);
    remember(filter, path);
    return path;
}

}  // namespace kx
