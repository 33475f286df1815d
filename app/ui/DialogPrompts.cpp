/*
 * Shows the program's message boxes and file dialogs and remembers a folder for each kind of file.
 * A file request passes through startFor, which picks the starting place, then the overridable
 * dialog call, then keep, which stores the chosen folder in an INI file under the kind taken from
 * the filter. QtFilter turns the program's filter text into the form Qt's dialogs expect.
 */
#include "DialogPrompts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace kx {

DialogPrompts::DialogPrompts(QString title, QString foldersFile)
    : m_title(std::move(title)), m_foldersFile(foldersFile.isEmpty() ? FoldersFile() : std::move(foldersFile))
{
}

QString DialogPrompts::FoldersFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/kxcomm/folders.ini");
}

QString DialogPrompts::startFor(const QString& filter, const QString& folder) const
{
    // An absolute start is this run's own folder; a bare name or nothing
    // means the kind was not used yet in this run.
    if (QDir::isAbsolutePath(folder))
        return folder;
    const QString kind = KindExtension(filter);
    if (kind.isEmpty())
        return folder;
    const QString kept = QSettings(m_foldersFile, QSettings::IniFormat).value(QStringLiteral("folders/") + kind).toString();
    // A kept folder that has since been removed is ignored and the caller's value stands. With
    // "/home/u/data" kept, an empty start gives that folder and a suggested "a.dat" gives
    // "/home/u/data/a.dat".
    if (kept.isEmpty() || !QFileInfo(kept).isDir())
        return folder;
    return folder.isEmpty() ? kept : QDir(kept).filePath(folder);
}

void DialogPrompts::keep(const QString& filter, const QString& path)
{
    const QString kind = KindExtension(filter);
    // A cancelled dialog returns an empty path; skipping it keeps the folder stored earlier.
    if (path.isEmpty() || kind.isEmpty())
        return;
    QSettings kept(m_foldersFile, QSettings::IniFormat);
    kept.setValue(QStringLiteral("folders/") + kind, QFileInfo(path).absolutePath());
}

QWidget* DialogPrompts::parentWindow() const
{
    // The modal window comes first, so a box raised while a dialog is open belongs to that dialog
    // and not to a window it blocks. The last resort, m_main, is a QPointer and reads as null once
    // that window is gone.
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    if (QWidget* w = QApplication::activeWindow())
        return w;
    return m_main;
}

void DialogPrompts::message(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? m_title : caption, text, QMessageBox::Ok,
                    parentWindow());
    box.exec();
}

void DialogPrompts::error(const QString& text)
{
    QMessageBox::critical(parentWindow(), m_title, text);
}

bool DialogPrompts::confirm(const QString& text, const QString& caption)
{
    // Cancel is the default: Enter on a box that came up unexpectedly must
    // not restore defaults or overwrite a file.
    return QMessageBox::question(parentWindow(), caption.isEmpty() ? m_title : caption, text,
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
           == QMessageBox::Ok;
}

QString DialogPrompts::askOpenFileName(const QString& filter, const QString& caption, const QString& folder)
{
    const QString path = runOpenDialog(filter, caption, startFor(filter, folder));
    keep(filter, path);
    return path;
}

QString DialogPrompts::askSaveFileName(const QString& filter, const QString& caption, const QString& folder)
{
    const QString path = runSaveDialog(filter, caption, startFor(filter, folder));
    keep(filter, path);
    return path;
}

QString DialogPrompts::runOpenDialog(const QString& filter, const QString& caption, const QString& start)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, start, QtFilter(filter));
}

QString DialogPrompts::runSaveDialog(const QString& filter, const QString& caption, const QString& start)
{
    // The window asks before replacing a file, on the name with its
    // extension added; the dialog asking too would ask twice or about the
    // wrong name.
    return QFileDialog::getSaveFileName(parentWindow(), caption, start, QtFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString DialogPrompts::QtFilter(const QString& filter)
{
    // Matches one pair of parentheses at the very end of the description, so earlier ones, as in
    // "Data (old) (*.dat)", stay in the text.
    static const QRegularExpression inParens(QStringLiteral("\\s*\\(([^)]*)\\)\\s*$"));
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Parts are taken in pairs of description and patterns; a last part without a partner is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        QStringList patterns;
        const auto m = inParens.match(desc);
        if (m.hasMatch()) {
            patterns = m.captured(1).split(u';', Qt::SkipEmptyParts);
            desc.truncate(m.capturedStart());
        }
        patterns += parts[i + 1].split(u';', Qt::SkipEmptyParts);
        QStringList unique;
        // Each pattern is offered as written, in lower case and in upper case, without repeats.
        // "Data (*.dat)|*.DAT" collects *.dat and *.DAT; the first already yields both spellings,
        // the second adds none, and the entry becomes "Data (*.dat *.DAT)".
        for (QString p : patterns) {
            p = p.trimmed();
            for (const QString& spelling : {p, p.toLower(), p.toUpper()})
                if (!unique.contains(spelling))
                    unique << spelling;
        }
        entries << QStringLiteral("%1 (%2)").arg(desc.trimmed(), unique.join(u' '));
    }
    // Text without a single pair, such as a filter with no bar in it, is handed on unchanged.
    return entries.isEmpty() ? filter : entries.join(QStringLiteral(";;"));
}

}  // namespace kx
