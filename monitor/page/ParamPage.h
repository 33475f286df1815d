// The parameter page without widgets: every control by its name, with what it
// shows, whether it is visible and enabled, and which of several alternatives
// sharing one place is in front. The decoders, the edit handlers and the
// security group work on this model; the window (and kxctl) render it.
#pragma once

#include "monitor/page/PageControl.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <vector>

namespace kx {

class ParamPage : public QObject {
    Q_OBJECT
public:
    explicit ParamPage(QObject* parent = nullptr);

    // Catalog order: parents before their children.
    const QStringList& names() const { return m_order; }
    bool has(const QString& name) const { return m_index.contains(name); }
    // Asking for a control that does not exist is a programming error; a
    // harmless placeholder is returned so a typo cannot crash the monitor.
    const PageControl& control(const QString& name) const;

    // Setters mark the control as changed; commit() then tells the view.
    void setVisible(const QString& name, bool on);
    void setVisible(const QStringList& names, bool on);
    void setEnabled(const QString& name, bool on);
    void setEnabled(const QStringList& names, bool on);
    // Value boxes and labels: the text. Lists: no selection, the text shown
    // in their place (e.g. "N/A").
    void setText(const QString& name, const QString& text);
    void setCaption(const QString& name, const QString& caption);
    // Lists and the radio group: a value outside the items leaves no selection.
    void setIndex(const QString& name, int index);
    void setItems(const QString& name, const QStringList& items);
    void setOn(const QString& name, bool on);
    void setMaxLength(const QString& name, int length);
    void bringToFront(const QString& name);
    void sendToBack(const QString& name);

    // Text shown: a list's selected item (or its placeholder text), a value
    // box's text, a label's or panel's caption.
    QString shownText(const QString& name) const;
    int index(const QString& name) const { return control(name).itemIndex; }
    bool isVisible(const QString& name) const { return control(name).visible; }
    bool isEnabled(const QString& name) const { return control(name).enabled; }
    // In front of the alternatives that share its place (true when it shares
    // none): the highest of the visible alternatives.
    bool isFront(const QString& name) const;
    // What the user can see: visible, in front, its caption's control shown,
    // and every containing group shown.
    bool isShown(const QString& name) const;
    // Usable: enabled and every containing group enabled.
    bool isUsable(const QString& name) const;
    // The alternatives that share a place with this control (empty if none).
    QStringList alternatives(const QString& name) const;

    // Names changed since the last call; the view updates just these.
    QSet<QString> takeChanged();
    // Emits changed() when anything changed since the last commit.
    void commit();

signals:
    void changed();

private:
    PageControl& edit(const QString& name);
    void add(PageControl c);
    void addStack(const QStringList& members);

    std::vector<PageControl> m_controls;
    QHash<QString, int> m_index;
    QStringList m_order;
    std::vector<QStringList> m_stacks;
    QHash<QString, int> m_stackOf;
    QSet<QString> m_changed;
    bool m_dirty = false;
    int m_zTop = 0;
    int m_zBottom = 0;

    friend class ParamPageCatalog;
};

}  // namespace kx
