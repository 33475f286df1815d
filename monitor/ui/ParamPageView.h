// The parameter page drawn with real widgets: one widget per control of the
// page model, named by the control's name, laid out in the five columns of
// the page. It shows what the model says and hands every user action to the
// model's edit handlers and security group; it decides nothing itself.
#pragma once

#include "monitor/page/ParamPageEditor.h"

#include <QHash>
#include <QWidget>

class QGridLayout;

namespace kx {

class ParamPageModel;

class ParamPageView : public QWidget {
    Q_OBJECT
public:
    explicit ParamPageView(ParamPageModel& model, QWidget* parent = nullptr);

    // The widget of a control (null for a name the page does not have).
    QWidget* widgetFor(const QString& name) const { return m_widgets.value(name); }
    // Brings every widget up to date with the model.
    void Sync();
    // After a page read: every value box and list shows what the controller
    // holds, except one with the keyboard focus and a change in progress.
    // `dropEdits` (another controller became active) drops those too.
    void ShowControllerValues(bool dropEdits);
    // The control last changed by the user and the text it was given ("SV",
    // "999"), for saying which value the controller refused.
    QString lastEdited() const { return m_lastEdited; }
    QString lastEditedText() const { return m_lastEditedText; }

signals:
    // A value or choice the page refused, for the user to read.
    void problem(const QString& text);

protected:
    // The widths taken from the font are taken again when the monitor
    // zooms the page.
    void changeEvent(QEvent* e) override;

private:
    void MeasureWidths();
    QWidget* Build(const QString& name, QWidget* parent);
    void Place(QGridLayout* grid, const QList<QStringList>& rows, QWidget* parent);
    QWidget* Group(const QString& name, QWidget* parent, const QList<QStringList>& rows);
    void SyncOne(const QString& name, bool content);
    void OnListChosen(const QString& name, int index);
    void OnBoxEntered(const QString& name);
    void OnPanelClicked(const QString& name);
    void Tell(const ParamPageEditor::Outcome& outcome, const QString& name);

    ParamPageModel& m_model;
    QHash<QString, QWidget*> m_widgets;
    // Widgets as wide as a sample text in their own font, plus a margin.
    struct Measured {
        QWidget* widget;
        QString sample;
        int margin;
    };
    QList<Measured> m_measured;
    bool m_syncing = false;
    bool m_dropEdits = false;
    QString m_lastEdited, m_lastEditedText;
};

}  // namespace kx
