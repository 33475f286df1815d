/*
 * Turns drawing calls into pixels of an off-screen image and shows it in a widget of the same
 * fixed size. Each call paints the image at once and then requests an update, so the screen
 * follows at the next paint event.
 */
#include "TrendView.h"

#include "MonitorColours.h"

#include <QPainter>

namespace kx {

TrendView::TrendView(const TrendGeometry& g, QWidget* parent)
    : QWidget(parent)
    , m_image(qMax(1, g.TrendWidth + 1), qMax(1, g.TrendHeight + 1), QImage::Format_RGB32), m_geometry(g)
{
    setObjectName(QStringLiteral("DrawIme"));
    setFixedSize(m_image.size());
    m_image.fill(colours::Black);
    m_font = font();
    // Text scales with the trend: 11 pixels at a height of 250, but at a height of 100 the result
    // 4 is raised to 8.
    m_font.setPixelSize(qMax(8, g.TrendHeight * 11 / 250));
}

void TrendView::frame(int x1, int y1, int x2, int y2)
{
    QPainter p(&m_image);
    p.setPen(colours::White);
    p.setBrush(colours::Black);
    // A one-pixel outline reaches one past the QRect, so the border lands on x2 and y2 themselves.
    p.drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
    update();
}

void TrendView::line(int x1, int y1, int x2, int y2, TrendPen pen, bool dotted)
{
    QPainter p(&m_image);
    QPen qp(pen == TrendPen::Silver ? colours::Silver : colours::White);
    qp.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
    p.setPen(qp);
    p.drawLine(x1, y1, x2, y2);
    update();
}

void TrendView::text(int x, int y, const QString& s)
{
    QPainter p(&m_image);
    p.setFont(m_font);
    p.setPen(colours::White);
    // The black behind the glyphs covers what stood there, so a new label replaces the old one.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(colours::Black);
    const QFontMetrics fm(m_font);
    // y is the top of the text, while drawText wants the baseline.
    p.drawText(x, y + fm.ascent(), s);
    update();
}

int TrendView::textWidth(const QString& s) const { return QFontMetrics(m_font).horizontalAdvance(s); }

int TrendView::textHeight() const { return QFontMetrics(m_font).height(); }

void TrendView::copyRect(int x1, int y1, int x2, int y2, int dx, int dy)
{
    const QRect src(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
    // The detached copy lets source and destination overlap.
    const QImage piece = m_image.copy(src);
    QPainter p(&m_image);
    p.drawImage(dx, dy, piece);
    update();
}

void TrendView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_image);
    // The time axis's name, below its right end: drawn over the picture,
    // not into it, so the scroll never carries it along.
    p.setFont(m_font);
    p.setPen(colours::Silver);
    const int below = m_geometry.TrendBase + 3;
    p.drawText(QRect(m_geometry.TrendLeft, below, m_geometry.TrendRight - m_geometry.TrendLeft,
                     qMax(1, m_geometry.TrendHeight - below)),
               Qt::AlignRight | Qt::AlignTop, QStringLiteral("time"));
}

}  // namespace kx
