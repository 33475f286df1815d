// Message boxes and file dialogs for the running program.
#pragma once

#include "codec/UserPrompts.h"

#include <QPointer>
#include <QWidget>

namespace kx {

class DialogPrompts : public UserPrompts {
public:
    // `title` is the caption of boxes that bring none of their own.
    // `foldersFile` keeps the folder last used for each kind of file from one
    // run to the next (empty: FoldersFile()).
    explicit DialogPrompts(QString title, QString foldersFile = {});

    // ~/.config/kxcomm/folders.ini: the file dialogs' folders, nothing else.
    static QString FoldersFile();
    // Boxes are modal to the active window, or to this one when none is active.
    void setMainWindow(QWidget* w) { m_main = w; }

    void message(const QString& text, const QString& caption = {}) override;
    void error(const QString& text) override;
    bool confirm(const QString& text, const QString& caption = {}) override;

    // "Desc (*.ext)|*.EXT" pairs -> "Desc (*.ext *.EXT)" entries joined by ";;":
    // Linux file names are case-sensitive, so both spellings are offered.
    static QString QtFilter(const QString& filter);

protected:
    QString askOpenFileName(const QString& filter, const QString& caption, const QString& folder) override;
    QString askSaveFileName(const QString& filter, const QString& caption, const QString& folder) override;
    // The dialogs themselves (tests answer them instead).
    virtual QString runOpenDialog(const QString& filter, const QString& caption, const QString& start);
    virtual QString runSaveDialog(const QString& filter, const QString& caption, const QString& start);

private:
    QWidget* parentWindow() const;
    // `folder` as the run so far gives it; on the first use of a kind in this
    // run, the folder kept from an earlier run (a suggested name kept).
    QString startFor(const QString& filter, const QString& folder) const;
    void keep(const QString& filter, const QString& path);
    QString m_title;
    QString m_foldersFile;
    QPointer<QWidget> m_main;
};

}  // namespace kx
