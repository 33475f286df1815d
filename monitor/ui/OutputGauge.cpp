/*
 * Shows a percentage as a filled bar with its text on top; one clamped value in tenths drives
 * both, and the setters request a repaint only on a change.
 */
#include "OutputGauge.h"

#include "MonitorColours.h"

#include <QPainter>

namespace kx {

OutputGauge::OutputGauge(QWidget* parent)
    : QWidget(parent)
    , m_fore(colours::Fuchsia)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OutputGauge::setValue(int tenths)
{
    // Clamping keeps the bar inside its frame and the text within 0.0% to 100.0%.
    const int v = qBound(0, tenths, 1000);
    if (v == m_value)
        return;
    m_value = v;
    update();
}

void OutputGauge::setForeColour(const QColor& c)
{
    if (c == m_fore)
        return;
    m_fore = c;
    update();
}

QString OutputGauge::text() const
{
    // 873 becomes "87.3%".
    return QString::number(m_value / 10) + u'.' + QString::number(m_value % 10) + u'%';
}

QSize OutputGauge::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("100.0%")) * 2, fm.height() + 4};
}

QSize OutputGauge::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("100.0%")) + 8, fm.height() + 4};
}

void OutputGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // drawRect paints one pixel beyond the width and height, hence the smaller rectangle. At 200
    // wide, 505 fills 101 pixels.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, colours::White);
    const int w = r.width() * m_value / 1000;
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), m_fore);
    p.setPen(colours::Grey);
    p.drawRect(r);
    p.setPen(colours::Black);
    p.drawText(r, Qt::AlignCenter, text());
}

}  // namespace kx
