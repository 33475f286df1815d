#include "ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kx {

namespace {
// A small monitor: the frame, its screen area (returned) and the stand.
QRectF DrawScreen(QPainter& p, const QRectF& r, const QColor& screen)
{
    p.setPen(QPen(QColor(60, 60, 70), 1.5));
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(r, 2, 2);
    // The bezel is 3 units wide, so Monitor's 28 by 21 frame at (2, 2) leaves a 22 by 15 screen at
    // (5, 5).
    const QRectF inner = r.adjusted(3, 3, -3, -3);
    p.setBrush(screen);
    p.drawRect(inner);
    p.setBrush(QColor(120, 120, 130));
    // The stand reaches 5.5 units below the frame, so a caller must leave that room: a frame
    // ending at 23 ends at 28.5.
    p.drawRect(QRectF(r.center().x() - 3, r.bottom(), 6, 3));
    p.drawRect(QRectF(r.center().x() - 8, r.bottom() + 3, 16, 2.5));
    return inner;
}

// Draws the shaft, then two head strokes of 5 units starting at the tip. The painter keeps the
// arrow's pen afterwards.
void DrawArrow(QPainter& p, QPointF from, QPointF to, const QColor& c, qreal width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    // Runs backwards from the tip, because setLength and setAngle keep a line's first point fixed.
    // For an arrow pointing right the angle is 180 degrees, so the wings lie at 215 and 145 and
    // trail behind the tip.
    const QLineF line(to, from);
    QLineF wing1 = line;
    wing1.setLength(5);
    wing1.setAngle(line.angle() + 35);
    QLineF wing2 = line;
    wing2.setLength(5);
    wing2.setAngle(line.angle() - 35);
    p.drawLine(wing1);
    p.drawLine(wing2);
}

// Pen and brush carry over from one shape to the next, so a case sets them again only where they
// change. A kind without a case would leave the canvas transparent.
void Paint(QPainter& p, ToolIcons::Kind kind)
{
    const qreal s = ToolIcons::Size;
    switch (kind) {
    case ToolIcons::SetPc: {
        // A PC screen with a serial connector plugged into its side.
        DrawScreen(p, QRectF(1, 3, 22, 17), QColor(70, 130, 200));
        p.setPen(QPen(QColor(40, 40, 40), 1.2));
        p.setBrush(QColor(230, 180, 40));
        QPainterPath plug;
        plug.moveTo(21, 19);
        plug.lineTo(31, 19);
        plug.lineTo(29, 27);
        plug.lineTo(23, 27);
        plug.closeSubpath();
        p.drawPath(plug);
        p.setBrush(QColor(40, 40, 40));
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(23.5 + 2.5 * i, 22), 0.8, 0.8);
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.drawLine(QPointF(26, 27), QPointF(26, 31));
        break;
    }
    case ToolIcons::SetKxc: {
        // A controller's front with its red display and keys.
        p.setPen(QPen(QColor(30, 30, 30), 1.5));
        p.setBrush(QColor(70, 70, 75));
        p.drawRoundedRect(QRectF(3, 2, 26, 28), 3, 3);
        p.setBrush(QColor(20, 20, 20));
        p.drawRect(QRectF(6, 5, 20, 10));
        p.setPen(QPen(QColor(255, 60, 40), 2));
        // Three identical digits start at x = 8, 14 and 20, built from a top, a right and a middle
        // stroke.
        for (int i = 0; i < 3; ++i) {
            const qreal x = 8 + i * 6;
            p.drawLine(QPointF(x, 7), QPointF(x + 3, 7));
            p.drawLine(QPointF(x + 3, 7), QPointF(x + 3, 13));
            p.drawLine(QPointF(x, 10), QPointF(x + 3, 10));
        }
        // Without this the thick red digit pen would outline the bar and the keys.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 200, 80));
        p.drawRect(QRectF(6, 17, 20, 4));
        p.setBrush(QColor(200, 200, 200));
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(6 + i * 5.3, 24, 4, 3.5), 1, 1);
        break;
    }
    case ToolIcons::Monitor: {
        // A screen with a live trend.
        const QRectF in = DrawScreen(p, QRectF(2, 2, 28, 21), QColor(15, 30, 20));
        p.setPen(QPen(QColor(40, 80, 50), 0.8));
        // Three inner lines split the height into quarters, at y = 8.75, 12.5 and 16.25; the edges
        // get none.
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(in.left(), in.top() + i * in.height() / 4),
                       QPointF(in.right(), in.top() + i * in.height() / 4));
        p.setPen(QPen(QColor(80, 255, 90), 1.6));
        const QPointF pts[] = {{in.left(), in.bottom() - 2}, {in.left() + 5, in.bottom() - 4},
                               {in.left() + 9, in.top() + 3}, {in.left() + 14, in.top() + 6},
                               {in.left() + 18, in.top() + 4}, {in.right(), in.top() + 5}};
        p.drawPolyline(pts, 6);
        break;
    }
    case ToolIcons::Recorder: {
        // A chart paper strip with a pen tracing on it.
        p.setPen(QPen(QColor(80, 80, 80), 1.2));
        p.setBrush(QColor(255, 253, 235));
        p.drawRect(QRectF(2, 4, 24, 24));
        p.setPen(QPen(QColor(160, 200, 160), 0.7));
        for (int i = 1; i < 4; ++i) {
            p.drawLine(QPointF(2 + i * 6, 4), QPointF(2 + i * 6, 28));
            p.drawLine(QPointF(2, 4 + i * 6), QPointF(26, 4 + i * 6));
        }
        p.setPen(QPen(QColor(210, 30, 30), 1.6));
        // The last point is also where the pen's tip is drawn below, so the two must move
        // together.
        const QPointF pts[] = {{3, 22}, {8, 20}, {12, 12}, {16, 15}, {20, 9}, {25, 11}};
        p.drawPolyline(pts, 6);
        p.setPen(QPen(QColor(30, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(25, 11), QPointF(31, 3));
        break;
    }
    case ToolIcons::Tester: {
        // One request out, one reply back.
        p.setPen(QPen(QColor(50, 50, 50), 1.2));
        p.setBrush(QColor(235, 235, 240));
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 4, 4);
        DrawArrow(p, QPointF(6, 11), QPointF(26, 11), QColor(30, 100, 210), 2.6);
        DrawArrow(p, QPointF(26, 21), QPointF(6, 21), QColor(20, 150, 60), 2.6);
        break;
    }
    case ToolIcons::FirmwareUpdate: {
        // A chip receiving new code.
        p.setPen(QPen(QColor(150, 150, 150), 1.6));
        // The pin rows lie at y = 14, 18.5, 23 and 27.5, within the chip's 12 to 30, and their
        // inner ends touch its sides.
        for (int i = 0; i < 4; ++i) {
            const qreal y = 14 + i * 4.5;
            p.drawLine(QPointF(4, y), QPointF(8, y));
            p.drawLine(QPointF(24, y), QPointF(28, y));
        }
        p.setPen(QPen(QColor(20, 20, 20), 1));
        p.setBrush(QColor(45, 45, 50));
        p.drawRect(QRectF(8, 12, 16, 18));
        p.setBrush(QColor(90, 90, 95));
        p.drawEllipse(QPointF(11.5, 15.5), 1.3, 1.3);
        DrawArrow(p, QPointF(16, 1), QPointF(16, 11), QColor(230, 120, 20), 3);
        break;
    }
    case ToolIcons::Exit: {
        // An open door and the way out.
        p.setPen(QPen(QColor(90, 60, 30), 1.5));
        p.setBrush(QColor(240, 235, 225));
        p.drawRect(QRectF(4, 2, 16, 28));
        p.setBrush(QColor(170, 110, 50));
        // The leaf hangs on the frame's left edge; its free edge is shifted down to look swung
        // open.
        QPainterPath door;
        door.moveTo(4, 2);
        door.lineTo(13, 6);
        door.lineTo(13, 31);
        door.lineTo(4, 30);
        door.closeSubpath();
        p.drawPath(door);
        DrawArrow(p, QPointF(16, 16), QPointF(30, 16), QColor(200, 30, 30), 3);
        break;
    }
    case ToolIcons::About: {
        p.setPen(QPen(QColor(20, 70, 150), 1.5));
        p.setBrush(QColor(50, 120, 220));
        // Only this circle follows Size; the dot and stem below are fixed around x = 16, the
        // centre for a Size of 32.
        p.drawEllipse(QRectF(2, 2, s - 4, s - 4));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 9.5), 2.3, 2.3);
        p.drawRoundedRect(QRectF(14, 14, 4, 12), 1.5, 1.5);
        break;
    }
    }
}
}  // namespace

QIcon ToolIcons::Icon(Kind kind)
{
    // Drawn at each size the toolbar takes as it scales with the display,
    // so a larger button gets a larger picture rather than the small one.
    QIcon icon;
    for (int px : {Size, Size * 3 / 2, Size * 2, Size * 3}) {
        QPixmap pm(px, px);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(qreal(px) / Size, qreal(px) / Size);
        Paint(p, kind);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace kx
