/*
 * Paints a banner whose shapes and lettering mostly scale with the widget's height, not with its
 * font. A font change therefore reaches the picture only indirectly: changeEvent() has the layout
 * ask sizeHint() again, and paintEvent() fills whatever height results.
 */
#include "TitlePicture.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace kx {

TitlePicture::TitlePicture(QWidget* parent) : QWidget(parent)
{
    // Taken once and never refreshed, so later fonts are measured against this one.
    m_designLine = fontMetrics().height();
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TitlePicture::sizeHint() const
{
    // Multiplying before dividing keeps the integer ratio precise: a line grown from 16 to 24
    // gives 450 x 84. A smaller font keeps 300 x 56, and the zero test guards the division.
    const int line = fontMetrics().height();
    return m_designLine > 0 && line > m_designLine ? QSize(300 * line / m_designLine, 56 * line / m_designLine)
                                                   : QSize(300, 56);
}

void TitlePicture::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Without this the layout would keep using the size hint from the old font.
    if (e->type() == QEvent::FontChange)
        updateGeometry();
}

void TitlePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the outline's stroke inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(20, 60, 130));
    g.setColorAt(1, QColor(10, 30, 80));
    p.setPen(QPen(QColor(0, 0, 40), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);

    // A small controller face on the left: display and keys.
    const qreal h = r.height() - 12;
    // At a height of 56, r is 54 high, h is 42 and the face is 50.4 wide.
    const QRectF face(r.left() + 8, r.top() + 6, h * 1.2, h);
    p.setBrush(QColor(60, 60, 66));
    p.setPen(QPen(QColor(200, 200, 210), 1));
    p.drawRoundedRect(face, 3, 3);
    p.setBrush(QColor(15, 15, 15));
    p.setPen(Qt::NoPen);
    const QRectF display = face.adjusted(4, 4, -4, -h * 0.5);
    p.drawRect(display);
    p.setPen(QColor(255, 70, 40));
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    // Pixel sizes must stay above zero; the minimum height of 48 still gives 10 here.
    digits.setPixelSize(int(display.height() * 0.8));
    digits.setBold(true);
    p.setFont(digits);
    p.drawText(display, Qt::AlignCenter, QStringLiteral("25.0"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 210, 210));
    // Each key is 3 narrower than its third of the inner width, which leaves the gaps.
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(face.left() + 5 + i * (face.width() - 10) / 3, face.bottom() - h * 0.3,
                                 (face.width() - 10) / 3 - 3, h * 0.2),
                          1, 1);

    // The name beside it.
    QRectF text = r.adjusted(face.width() + 18, 4, -6, -4);
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPixelSize(int(r.height() * 0.42));
    big.setBold(true);
    big.setLetterSpacing(QFont::PercentageSpacing, 110);
    p.setFont(big);
    p.setPen(QColor(255, 215, 60));
    // The name sits on the bottom of the upper part; the small line starts below it, at 0.6 of the
    // height.
    p.drawText(text.adjusted(0, 0, 0, -r.height() * 0.38), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("NORVIK"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(std::max(9, int(r.height() * 0.2)));
    p.setFont(small);
    p.setPen(Qt::white);
    p.drawText(text.adjusted(0, r.height() * 0.6, 0, 0), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Digital Controller  \u00b7  PC Port"));
}

}  // namespace kx
