/*
 * Paints a controller's face in one of two variants that differ in colours, lamp captions and
 * keys. paintEvent scales the painter once and then works from back to front: bezel and plate, the
 * two display windows, the captions, the keys and last the family mark. The helpers Key and
 * LedCaption expect a painter that is already scaled. After construction only m_marked changes,
 * through setMarked, which asks for a repaint when the value is really new; mark() turns it into
 * the text in the corner.
 */
#include "ControllerFace.h"

#include <QPainter>
#include <QPainterPath>

namespace kx {

ControllerFace::ControllerFace(Face face, double scale, QWidget* parent)
    : QWidget(parent)
    , m_face(face)
    , m_scale(scale)
{
    // Rounded to whole pixels, while paintEvent scales by the exact factor: a scale of 1.5 gives
    // 324 by 345.
    setFixedSize(qRound(Width * scale), qRound(Height * scale));
}

void ControllerFace::setMarked(bool marked)
{
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

QString ControllerFace::mark() const
{
    if (!m_marked)
        return {};
    return m_face == FaceA ? QStringLiteral("KXA") : QStringLiteral("KX");
}

namespace {

void Key(QPainter& p, const QRectF& r, const QString& caption, int arrow)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0x6b, 0x70, 0x78));
    g.setColorAt(1, QColor(0x45, 0x49, 0x50));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x22, 0x24, 0x28), 1));
    p.drawRoundedRect(r, 4, 4);
    p.setPen(QColor(0xE8, 0xE8, 0xE8));
    if (arrow == 0) {
        p.drawText(r, Qt::AlignCenter, caption);
        return;
    }
    // 1 up, 2 down, 3 left: a small filled triangle
    const QPointF c = r.center();
    // On a key 24 high h is 5.28, so the triangle is about 10.6 wide and high around the key's
    // centre.
    const double h = r.height() * 0.22;
    QPolygonF t;
    if (arrow == 1)
        t << QPointF(c.x(), c.y() - h) << QPointF(c.x() - h, c.y() + h) << QPointF(c.x() + h, c.y() + h);
    else if (arrow == 2)
        t << QPointF(c.x(), c.y() + h) << QPointF(c.x() - h, c.y() - h) << QPointF(c.x() + h, c.y() - h);
    else
        t << QPointF(c.x() - h, c.y()) << QPointF(c.x() + h, c.y() - h) << QPointF(c.x() + h, c.y() + h);
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.setPen(Qt::NoPen);
    p.drawPolygon(t);
}

void LedCaption(QPainter& p, int x, const QString& text)
{
    // The 40-wide box is centred on the lamp, so a caption may be wider than the lamp: x 22 gives
    // centre 27 and a box from 7 to 47.
    const int cx = x + ControllerFace::LedSize / 2;
    p.drawText(QRectF(cx - 20, ControllerFace::LedRowY + ControllerFace::LedSize + 2, 40, 12),
               Qt::AlignHCenter | Qt::AlignTop, text);
}

}  // namespace

void ControllerFace::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on the coordinates are design pixels, the same ones FrontPanel scales to lay its
    // widgets over the picture.
    p.scale(m_scale, m_scale);

    const bool a = m_face == FaceA;
    const QColor bezel = a ? QColor(0x2b, 0x2d, 0x31) : QColor(0x1d, 0x27, 0x31);
    const QColor plate = a ? QColor(0x3c, 0x3f, 0x45) : QColor(0x2b, 0x39, 0x47);

    // Bezel and plate
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.5));
    p.setBrush(bezel);
    // The inset is half the pen's width, so that the whole stroke stays inside the widget.
    p.drawRoundedRect(QRectF(0.75, 0.75, Width - 1.5, Height - 1.5), 10, 10);
    QLinearGradient pg(0, 6, 0, Height - 6);
    pg.setColorAt(0, plate.lighter(115));
    pg.setColorAt(1, plate);
    p.setBrush(pg);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(6, 6, Width - 12, Height - 12), 7, 7);

    // PV and SV windows
    auto window = [&](int top, int bottom, const QColor& glass, const QColor& ink, const QString& tag) {
        const QRectF r(WindowLeft, top, WindowRight - WindowLeft, bottom - top);
        p.setBrush(glass);
        p.setPen(QPen(QColor(0x08, 0x08, 0x08), 2));
        p.drawRoundedRect(r, 3, 3);
        // The font set here stays on the painter after the call; the captions further down start
        // from it and change only what they need.
        QFont f = p.font();
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(r.left() + 4, r.top() + 2, 20, 10), Qt::AlignLeft | Qt::AlignTop, tag);
    };
    window(PvTop, PvBottom, QColor(0x1c, 0x04, 0x04), QColor(0x90, 0x30, 0x30), QStringLiteral("PV"));
    window(SvTop, SvBottom, QColor(0x03, 0x16, 0x05), QColor(0x30, 0x90, 0x40), QStringLiteral("SV"));

    // Captions of the unit LEDs and of the LED row
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xDD, 0xDD, 0xDD));
    p.drawText(QRectF(UnitLedX + LedSize + 2, DegCY - 1, 22, LedSize + 2), Qt::AlignVCenter, QStringLiteral("°C"));
    p.drawText(QRectF(UnitLedX + LedSize + 2, DegFY - 1, 22, LedSize + 2), Qt::AlignVCenter, QStringLiteral("°F"));
    f.setPixelSize(8);
    p.setFont(f);
    // LedsA holds -1 for o2 and alm3, which this face lacks, so they must not be captioned here.
    if (a) {
        LedCaption(p, LedsA.at, QStringLiteral("AT"));
        LedCaption(p, LedsA.o1, QStringLiteral("OUT"));
        LedCaption(p, LedsA.alm1, QStringLiteral("ALM1"));
        LedCaption(p, LedsA.alm2, QStringLiteral("ALM2"));
    } else {
        LedCaption(p, LedsB.at, QStringLiteral("AT"));
        LedCaption(p, LedsB.o1, QStringLiteral("O1"));
        LedCaption(p, LedsB.o2, QStringLiteral("O2"));
        LedCaption(p, LedsB.alm1, QStringLiteral("AL1"));
        LedCaption(p, LedsB.alm2, QStringLiteral("AL2"));
        LedCaption(p, LedsB.alm3, QStringLiteral("AL3"));
    }

    // Keys
    f.setPixelSize(9);
    p.setFont(f);
    // The lamp captions end at 144 + 11 + 2 + 12 = 169, which leaves the keys clear of them.
    const double ky = 176, kh = 24;
    if (a) {
        Key(p, QRectF(20, ky, 50, kh), QStringLiteral("SET"), 0);
        Key(p, QRectF(83, ky, 50, kh), {}, 2);
        Key(p, QRectF(146, ky, 50, kh), {}, 1);
    } else {
        Key(p, QRectF(14, ky, 40, kh), QStringLiteral("SET"), 0);
        Key(p, QRectF(62, ky, 40, kh), {}, 3);
        Key(p, QRectF(110, ky, 40, kh), {}, 2);
        Key(p, QRectF(158, ky, 40, kh), {}, 1);
    }

    // Family mark
    f.setPixelSize(10);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(QColor(0xB8, 0xC4, 0xD0));
    // An empty mark draws nothing, so an unmarked face needs no case of its own.
    p.drawText(QRectF(14, 206, 80, 14), Qt::AlignLeft | Qt::AlignVCenter, mark());
}

}  // namespace kx
