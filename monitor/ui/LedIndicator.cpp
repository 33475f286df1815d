/*
 * Draws a shaded lamp centred in its widget; a new colour requests a repaint, and the same colour
 * again does nothing.
 */
#include "LedIndicator.h"

#include <QPainter>
#include <QRadialGradient>

namespace kx {

LedIndicator::LedIndicator(const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LedIndicator::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void LedIndicator::setDiameter(int d)
{
    // The diameter only feeds the size hint: 18 asks for a 20 by 20 widget, while painting follows
    // the real size. Values below 6 are raised to 6.
    m_diameter = qMax(6, d);
    updateGeometry();
    update();
}

QSize LedIndicator::sizeHint() const { return {m_diameter + 2, m_diameter + 2}; }

void LedIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves a pixel on each side for the outline.
    const int d = qMin(width(), height()) - 2;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    // A soft highlight makes a lit lamp read as a lamp, not a dot.
    QRadialGradient g(r.center() - QPointF(d / 6.0, d / 6.0), d / 1.6);
    g.setColorAt(0, m_colour.lighter(160));
    g.setColorAt(1, m_colour);
    p.setBrush(g);
    p.setPen(QPen(m_colour.darker(220), 1));
    p.drawEllipse(r);
}

}  // namespace kx
