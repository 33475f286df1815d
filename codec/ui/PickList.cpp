#include "codec/ui/PickList.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWheelEvent>

namespace kx {

PickList::PickList(QWidget* parent) : QComboBox(parent)
{
    // QComboBox reports every change of the shown item as "activated": the
    // opened list's choice, but also a wheel step, an arrow key or a typed
    // letter. Only the first is a pick; the others wait for Enter.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_fromPopup) {
            m_pending = false;
            m_shown = index;
            emit picked(index);
        } else {
            m_pending = index != m_shown;
        }
    });
}

void PickList::showIndex(int index)
{
    m_pending = false;
    m_shown = index;
    if (currentIndex() != index)
        setCurrentIndex(index);
}

void PickList::revert()
{
    if (!m_pending)
        return;
    m_pending = false;
    setCurrentIndex(m_shown);
}

void PickList::wheelEvent(QWheelEvent* e)
{
    // The closed list lets the page scroll.
    e->ignore();
}

void PickList::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        if (m_pending) {
            m_pending = false;
            m_shown = currentIndex();
            emit picked(m_shown);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (m_pending) {
            revert();
            e->accept();
            return;
        }
        break;
    default:
        break;
    }
    QComboBox::keyPressEvent(e);
}

void PickList::focusOutEvent(QFocusEvent* e)
{
    if (e->reason() != Qt::PopupFocusReason)
        revert();
    QComboBox::focusOutEvent(e);
}

void PickList::showPopup()
{
    revert();
    m_fromPopup = true;
    QComboBox::showPopup();
}

void PickList::hidePopup()
{
    QComboBox::hidePopup();
    // The choice that closes the list is reported right after it closed.
    QTimer::singleShot(0, this, [this] { m_fromPopup = false; });
}

}  // namespace kx
