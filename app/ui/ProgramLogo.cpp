/*
 * Draws the logo from one set of shapes in a 72-unit square, either through a QPainter or as SVG
 * text. LogoShapes works out the geometry and colours; Paint() puts them on the painter it is
 * handed, and paintEvent() and Icon() set a scale before calling it. Svg() writes the shapes out
 * itself, so a change to a pen width, a corner or bulb radius or the drawing order has to be made
 * in both Paint() and Svg().
 */
#include "ProgramLogo.h"

#include <QPixmap>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>

namespace kx {

namespace {

// The logo's parts in design units: a blue disc, a thermometer (the
// controllers' business) and the letter of the name beside it. Painting and
// the SVG both read them, so the icons are the About box's logo.
struct LogoShapes {
    QRectF disc;
    QPointF gradientCenter;
    qreal gradientRadius;
    QColor gradientInner{70, 130, 220}, gradientOuter{15, 45, 120}, discPen{10, 30, 80};
    QRectF tube;
    QPointF bulb;
    QRectF mercury;
    QColor red{220, 40, 30};
    QPainterPath letter;
    QColor letterColor{255, 215, 60};

    LogoShapes()
    {
        const qreal s = ProgramLogo::DesignSize;
        disc = QRectF(0, 0, s, s).adjusted(2, 2, -2, -2);
        // With DesignSize 72 the disc spans 2 to 70 and is centred at (36, 36), so the gradient
        // starts up and left at (28, 28) with radius 68 * 0.7 = 47.6. The inset of 2 leaves room
        // for the outline, which reaches 1 unit beyond the disc.
        gradientCenter = disc.center() - QPointF(8, 8);
        gradientRadius = disc.width() * 0.7;
        // cx comes to 28: the tube covers y 14 to 48 and the bulb is centred at (28, 53). The
        // mercury runs from y 28 to 50 and so ends inside the red circle of radius 5.5 (y 47.5 to
        // 58.5), which joins the two without a gap.
        const qreal cx = disc.center().x() - 8;
        tube = QRectF(cx - 4, disc.top() + 12, 8, 34);
        bulb = QPointF(cx, disc.bottom() - 17);
        mercury = QRectF(cx - 1.8, disc.top() + 26, 3.6, 22);

        // The letter as an outline, centred in its box as text is, so the
        // picture does not depend on how a renderer lays out text.
        QFont f(QStringLiteral("DejaVu Sans"));
        // Pixels, not points: a point size would vary with the screen's resolution, while the
        // outline has to stay in design units.
        f.setPixelSize(30);
        f.setBold(true);
        const QString text = QStringLiteral("N");
        const QRectF box(cx + 6, disc.top() + 10, disc.right() - cx - 10, disc.height() - 24);
        const QFontMetricsF fm(f);
        const QPointF baseline(box.left() + (box.width() - fm.horizontalAdvance(text)) / 2,
                               box.top() + (box.height() - fm.height()) / 2 + fm.ascent());
        letter.addText(baseline, f, text);
    }
};

// Two decimals with trailing zeros cut: 47.6 goes "47.60" to "47.6", and 36 goes "36.00" to "36".
// The fixed decimals matter, since the pattern would turn a bare "10" into "1".
QString Num(qreal v)
{
    return QString::number(v, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// A move closes the outline before it with Z; the last outline gets its Z on return.
QString SvgPath(const QPainterPath& path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (!d.isEmpty())
                d += QLatin1Char('Z');
            d += QStringLiteral("M%1 %2").arg(Num(e.x), Num(e.y));
        } else if (e.isLineTo()) {
            d += QStringLiteral("L%1 %2").arg(Num(e.x), Num(e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            // Qt stores a cubic curve as three elements in a row: first control point, second
            // control point, end point. All three are used here, so the index skips the other two.
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(Num(e.x), Num(e.y), Num(c2.x), Num(c2.y), Num(end.x), Num(end.y));
            i += 2;
        }
    }
    return d + QLatin1Char('Z');
}

}  // namespace

ProgramLogo::ProgramLogo(QWidget* parent) : QWidget(parent)
{
    setFixedSize(DesignSize, DesignSize);
}

void ProgramLogo::paintEvent(QPaintEvent*)
{
    // Drawn at the size it was given (the About box grows it with the
    // screen).
    QPainter p(this);
    p.scale(qreal(width()) / DesignSize, qreal(height()) / DesignSize);
    Paint(p);
}

void ProgramLogo::Paint(QPainter& p)
{
    // Built on the first call and then reused. It cannot be a file-level object, because its font
    // needs the application object to exist.
    static const LogoShapes l;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(l.gradientCenter, l.gradientRadius);
    g.setColorAt(0, l.gradientInner);
    g.setColorAt(1, l.gradientOuter);
    p.setPen(QPen(l.discPen, 2));
    p.setBrush(g);
    p.drawEllipse(l.disc);

    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(l.tube, 4, 4);
    p.drawEllipse(l.bulb, 8, 8);
    // The red parts and the letter have no outline, so they keep their exact size. The white bulb
    // reaches 9 units with its pen, which leaves a rim of 3.5 around the red.
    p.setPen(Qt::NoPen);
    p.setBrush(l.red);
    p.drawRect(l.mercury);
    p.drawEllipse(l.bulb, 5.5, 5.5);

    p.setBrush(l.letterColor);
    p.drawPath(l.letter);
    p.restore();
}

QIcon ProgramLogo::Icon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        // A new pixmap starts with undefined content, and the corners outside the disc are not
        // painted.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.scale(qreal(size) / DesignSize, qreal(size) / DesignSize);
        Paint(p);
        // The painter has to let go of the pixmap before the icon takes its copy.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QString ProgramLogo::Svg()
{
    const LogoShapes l;
    auto rgb = [](const QColor& c) { return c.name(); };
    const QString s = QString::number(DesignSize);
    QString svg;
    svg += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
               .arg(s);
    svg += QStringLiteral("  <defs>\n    <radialGradient id=\"disc\" gradientUnits=\"userSpaceOnUse\" "
                          "cx=\"%1\" cy=\"%2\" r=\"%3\">\n"
                          "      <stop offset=\"0\" stop-color=\"%4\"/>\n"
                          "      <stop offset=\"1\" stop-color=\"%5\"/>\n"
                          "    </radialGradient>\n  </defs>\n")
               .arg(Num(l.gradientCenter.x()), Num(l.gradientCenter.y()), Num(l.gradientRadius), rgb(l.gradientInner), rgb(l.gradientOuter));
    svg += QStringLiteral("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"url(#disc)\" stroke=\"%5\" "
                          "stroke-width=\"2\"/>\n")
               .arg(Num(l.disc.center().x()), Num(l.disc.center().y()), Num(l.disc.width() / 2),
                    Num(l.disc.height() / 2), rgb(l.discPen));
    svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"4\" fill=\"#ffffff\" "
                          "stroke=\"#ffffff\" stroke-width=\"2\"/>\n")
               .arg(Num(l.tube.x()), Num(l.tube.y()), Num(l.tube.width()), Num(l.tube.height()));
    svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"8\" fill=\"#ffffff\" stroke=\"#ffffff\" stroke-width=\"2\"/>\n")
               .arg(Num(l.bulb.x()), Num(l.bulb.y()));
    svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
               .arg(Num(l.mercury.x()), Num(l.mercury.y()), Num(l.mercury.width()), Num(l.mercury.height()),
                    rgb(l.red));
    svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"5.5\" fill=\"%3\"/>\n")
               .arg(Num(l.bulb.x()), Num(l.bulb.y()), rgb(l.red));
    // The fill rule is taken from the path, so that overlapping or nested outlines fill as they do
    // in Paint().
    svg += QStringLiteral("  <path fill=\"%1\" fill-rule=\"%2\" d=\"%3\"/>\n")
               .arg(rgb(l.letterColor),
                    l.letter.fillRule() == Qt::WindingFill ? QStringLiteral("nonzero") : QStringLiteral("evenodd"),
                    SvgPath(l.letter));
    svg += QStringLiteral("</svg>\n");
    return svg;
}

}  // namespace kx
