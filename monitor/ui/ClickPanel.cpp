/*
 * Turns a text label into a coloured, clickable panel: the mouse handlers emit a signal and then
 * pass the event on to QLabel, and the paint handler lays the coloured shape under the label's own
 * text.
 */
#include "ClickPanel.h"

#include "MonitorColours.h"

#include <QMouseEvent>
#include <QPainter>

namespace kx {

ClickPanel::ClickPanel(const QString& caption, const QColor& colour, QWidget* parent)
    : QLabel(caption, parent)
    , m_colour(colour)
{
    setAlignment(Qt::AlignCenter);
    setMargin(2);
    setCursor(Qt::PointingHandCursor);
}

void ClickPanel::setColour(const QColor& c)
{
    if (c == m_colour)
        return;
    m_colour = c;
    update();
}

void ClickPanel::setRound(bool round)
{
    m_round = round;
    update();
}

void ClickPanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        emit pressed();
    QLabel::mousePressEvent(e);
}

// Only a left release inside the panel counts as a click, so dragging off before letting go
// cancels it; a right button gives pressed() alone.
void ClickPanel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

void ClickPanel::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(e);
}

void ClickPanel::paintEvent(QPaintEvent* e)
{
    {
        // The inner block ends this painter before QLabel opens its own on the same widget; two
        // active at once would fail.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_round) {
            const int d = qMin(width(), height()) - 2;
            p.setBrush(m_colour);
            p.setPen(m_colour.darker(180));
            p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
        } else {
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setBrush(m_colour);
            p.setPen(m_colour.darker(150));
            p.drawRoundedRect(r, 3, 3);
        }
    }
    QLabel::paintEvent(e);
}

}  // namespace kx
