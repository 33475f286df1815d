/*
 * Draws rectangles, lines, text and a one-pixel scroll onto an RGB32 image. The drawing calls
 * share one painter, opened on first use; it is closed before the image is replaced, copied from
 * or handed out.
 */
#include "ChartImage.h"

#include <QFont>
#include <QPainter>

namespace kx {

QPainter& ChartImage::painter()
{
    if (!m_painter)
        m_painter = std::make_unique<QPainter>(&m_image);
    return *m_painter;
}

void ChartImage::resize(int w, int h)
{
    m_painter.reset();
    m_image = QImage(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    m_image.fill(Qt::white);
    // Labels sit 6 pixels above their grid line at the design height of 365.
    m_textPixels = std::max(9, h * 11 / 365);
}

void ChartImage::fill(int x1, int y1, int x2, int y2, uint32_t colour)
{
    QPainter& p = painter();
    // A QRect built from two points includes both corners: x1 = 3 and x2 = 5 fill three columns.
    p.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), QColor::fromRgb(colour));
}

void ChartImage::line(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool dotted)
{
    QPainter& p = painter();
    QPen pen(QColor::fromRgb(colour), width, dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(x1, y1, x2, y2);
}

void ChartImage::text(int x, int y, uint32_t colour, const QString& s)
{
    QPainter& p = painter();
    QFont f = p.font();
    f.setPixelSize(m_textPixels);
    p.setFont(f);
    p.setPen(QColor::fromRgb(colour));
    p.drawText(QRect(x, y, 200, m_textPixels + 4), Qt::AlignLeft | Qt::AlignTop, s);
}

void ChartImage::scrollLeft(int x1, int y1, int x2, int y2)
{
    // The clipped part moves one pixel left, and its rightmost column keeps the old pixels until
    // the caller draws over them.
    const QRect r = QRect(QPoint(x1, y1), QPoint(x2, y2)).intersected(m_image.rect());
    if (r.isEmpty())
        return;
    m_painter.reset();
    const QImage part = m_image.copy(r);
    painter().drawImage(r.topLeft() - QPoint(1, 0), part);
}

}  // namespace kx
