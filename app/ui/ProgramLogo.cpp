#include "ProgramLogo.h"

#include <QPainter>
#include <QRadialGradient>

namespace kx {

ProgramLogo::ProgramLogo(QWidget* parent) : QWidget(parent)
{
    setFixedSize(72, 72);
}

void ProgramLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QRadialGradient g(r.center() - QPointF(8, 8), r.width() * 0.7);
    g.setColorAt(0, QColor(70, 130, 220));
    g.setColorAt(1, QColor(15, 45, 120));
    p.setPen(QPen(QColor(10, 30, 80), 2));
    p.setBrush(g);
    p.drawEllipse(r);

    // A thermometer: the controllers' business.
    const qreal cx = r.center().x() - 8;
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(cx - 4, r.top() + 12, 8, 34), 4, 4);
    p.drawEllipse(QPointF(cx, r.bottom() - 17), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 30));
    p.drawRect(QRectF(cx - 1.8, r.top() + 26, 3.6, 22));
    p.drawEllipse(QPointF(cx, r.bottom() - 17), 5.5, 5.5);

    // And the letter of the name beside it.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 215, 60));
    p.drawText(QRectF(cx + 6, r.top() + 10, r.right() - cx - 10, r.height() - 24), Qt::AlignCenter,
               QStringLiteral("N"));
}

}  // namespace kx
