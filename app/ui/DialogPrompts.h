// Message boxes and file dialogs for the running program.
#pragma once

#include "codec/UserPrompts.h"

#include <QPointer>
#include <QWidget>

namespace kx {

class DialogPrompts : public UserPrompts {
public:
    // `title` is the caption of boxes that bring none of their own.
    explicit DialogPrompts(QString title);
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

private:
    QWidget* parentWindow() const;
    QString m_title;
    QPointer<QWidget> m_main;
};

}  // namespace kx
