/*
 * Fills the widget with the window colour, copies the chart image over it unscaled, and passes
 * each new size on so that the owner can lay the chart out again.
 */
#include "ChartBox.h"

#include <QPainter>
#include <QResizeEvent>

namespace kx {

ChartBox::ChartBox(const ChartImage& image, QWidget* parent) : QWidget(parent), m_image(image)
{
    setObjectName(QStringLiteral("RecdIme"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ChartBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, m_image.image());
}

void ChartBox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    emit resized(e->size());
}

}  // namespace kx
