/*
 * Shows messages, questions and file choices in Qt's modal dialogs. Each call looks up its parent
 * window at that moment and returns once the user has answered. File filters pass through QtFilter
 * on the way, which rewrites pairs split by a bar into Qt's own form.
 */
#include "DialogPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace kx {

DialogPrompts::DialogPrompts(QString title) : m_title(std::move(title)) {}

// An open modal dialog comes first, so that a box raised from it lies above it. m_main is a
// QPointer and turns null when its window is destroyed; the box then simply has no parent.
QWidget* DialogPrompts::parentWindow() const
{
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
    // Cancelling gives an empty name.
    return QFileDialog::getOpenFileName(parentWindow(), caption, folder, QtFilter(filter));
}

QString DialogPrompts::askSaveFileName(const QString& filter, const QString& caption, const QString& folder)
{
    // The window asks before replacing a file, on the name with its
    // extension added; the dialog asking too would ask twice or about the
    // wrong name.
    return QFileDialog::getSaveFileName(parentWindow(), caption, folder, QtFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString DialogPrompts::QtFilter(const QString& filter)
{
    // Matches only a group that ends the description: in "Log (old) (*.txt)" it takes *.txt and
    // leaves "Log (old)".
    static const QRegularExpression inParens(QStringLiteral("\\s*\\(([^)]*)\\)\\s*$"));
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // Parts are taken in pairs, description then patterns; a last part without a partner is
    // ignored.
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
        for (QString p : patterns) {
            p = p.trimmed();
            // Each pattern is offered as written, in lower case and in upper case, without
            // repeats: "Data|*.Kxd" becomes "Data (*.Kxd *.kxd *.KXD)".
            for (const QString& spelling : {p, p.toLower(), p.toUpper()})
                if (!unique.contains(spelling))
                    unique << spelling;
        }
        entries << QStringLiteral("%1 (%2)").arg(desc.trimmed(), unique.join(u' '));
    }
    // A filter without a bar makes no pair and is passed on unchanged, so text already in Qt's
    // form still works.
    return entries.isEmpty() ? filter : entries.join(QStringLiteral(";;"));
}

}  // namespace kx
