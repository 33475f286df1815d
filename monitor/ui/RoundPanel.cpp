/*
 * Paints itself from one stored colour: setColour stores it and requests a repaint, and paintEvent
 * derives fill and border from it.
 */
#include "RoundPanel.h"

#include <QPainter>

namespace kx {

RoundPanel::RoundPanel(const QColor& colour, QWidget* parent)
    : QFrame(parent)
    , m_colour(colour)
{
}

void RoundPanel::setColour(const QColor& c)
{
    if (c == m_colour)
        return;
    m_colour = c;
    update();
}

void RoundPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_colour);
    p.setPen(QPen(m_colour.darker(160), 1.5));
    // The one-pixel inset leaves room for the outer half of the 1.5-wide pen, which would
    // otherwise be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace kx
