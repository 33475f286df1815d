// A drop-down list for a value that is written to a controller. It acts
// only on a deliberate choice: an item picked from its opened list, or an
// item chosen with the keyboard and confirmed with Enter. The mouse wheel
// over the closed list scrolls whatever holds it and never changes the list;
// the arrow keys and typing only move the shown item, and leaving the list
// or Escape puts back the item it showed before. Until then the list marks
// the shown item as a choice not yet made (italic text in a dashed frame), so
// that it is not taken for the controller's value.
#pragma once

#include <QComboBox>

namespace kx {

class PickList : public QComboBox {
    Q_OBJECT
public:
    explicit PickList(QWidget* parent = nullptr);

    // Shows the item the controller holds (-1: none) and drops a keyboard
    // choice not yet confirmed.
    void showIndex(int index);
    // An item chosen with the keyboard waits for Enter.
    bool choicePending() const { return m_pending; }

    void showPopup() override;
    void hidePopup() override;

signals:
    // The user picked this item (the only signal to act on).
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void revert();
    void setPending(bool on);

    int m_shown = -1;         // what the list showed before a keyboard choice
    bool m_pending = false;
    bool m_fromPopup = false; // the opened list is choosing
};

}  // namespace kx
