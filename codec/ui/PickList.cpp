#include "codec/ui/PickList.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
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
            setPending(false);
            m_shown = index;
            emit picked(index);
        } else {
            setPending(index != m_shown);
        }
    });
}

void PickList::setPending(bool on)
{
    if (m_pending == on)
        return;
    m_pending = on;
    update();
}

void PickList::paintEvent(QPaintEvent*)
{
    // As the plain list draws itself, with the shown item's text in italics
    // and a dashed frame while it waits for Enter.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        opt.palette.setBrush(QPalette::ButtonText, opt.palette.placeholderText());
        opt.currentText = placeholderText();
    }
    if (m_pending) {
        QFont f = painter.font();
        f.setItalic(true);
        painter.setFont(f);
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    if (m_pending) {
        QPen pen(palette().color(QPalette::Highlight), 1, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void PickList::showIndex(int index)
{
    setPending(false);
    m_shown = index;
    if (currentIndex() != index)
        setCurrentIndex(index);
}

void PickList::revert()
{
    if (!m_pending)
        return;
    setPending(false);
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
            setPending(false);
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
