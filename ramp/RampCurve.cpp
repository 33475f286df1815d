#include "RampCurve.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

namespace kx {

namespace {

// Multiplies when the factor fits, divides (rounded-up factor) when not.
struct Scale {
    qint64 factor = 1;
    bool divide = false;
    static Scale Fit(qint64 room, qint64 span)
    {
        if (room >= span)
            return {room / span, false};
        return {(span + room - 1) / room, true};
    }
    qint64 apply(qint64 v) const { return divide ? v / factor : v * factor; }
};

}  // namespace

bool RampCurve::Draw(QPainter& painter, const RampSoakProgram& p, const RampLayout& layout, int W, int H)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(0, 0, W - 1, H - 1);

    const int start = p.StartPattern;
    if (layout.endsChain(start) || W < 40 || H < 10) {
        painter.restore();
        return false;
    }
    auto sv = [&](int pattern, int step) { return qint64(p.StepSV[layout.entry(pattern, step)]); };
    auto time = [&](int pattern, int step) { return qint64(p.StepTime[layout.entry(pattern, step)]); };

    // One pass along the chain: the value range, the total time, and the
    // pattern (or end code) where the chain closes.
    int closing = -1;
    qint64 maxSv = sv(start, 0), minSv = maxSv, total = 0;
    for (const int at : p.Chain(layout, &closing)) {
        qint64 patternTime = 0;
        for (int s = 0; s <= p.stepMaxOf(at, layout); ++s) {
            patternTime += time(at, s);
            maxSv = std::max(maxSv, sv(at, s));
            minSv = std::min(minSv, sv(at, s));
        }
        total += patternTime * (p.LoopCount[at] + 1);
    }

    const qint64 range = maxSv == minSv ? 1 : maxSv - minSv;
    if (total == 0) {
        painter.restore();
        return false;
    }
    // The time axis runs left to right in minutes; its label has a strip of
    // its own along the bottom, so the curve never runs through it.
    // (Text needs fonts: without a GUI application, as in the logic tests,
    // the curve is drawn without its label and fills the height.)
    int labelRoom = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QFont f = painter.font();
        f.setPixelSize(std::max(8, H * 9 / Height));
        painter.setFont(f);
        const int labelHeight = QFontMetrics(f).height();
        if (H - labelHeight > 30) {
            labelRoom = labelHeight;
            painter.setPen(Qt::darkGray);
            painter.drawText(QRect(0, H - 1 - labelHeight, W - 4, labelHeight), Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("time (min)"));
        }
    }
    const Scale fy = Scale::Fit(H - 5 - labelRoom, range);
    const Scale fx = total > 0 ? Scale::Fit(W - 30, total) : Scale{1, false};
    auto y = [&](qint64 v) { return int(std::clamp<qint64>(fy.apply(maxSv - v) + 2, -32000, 32000)); };
    auto x = [&](qint64 t) { return int(std::clamp<qint64>(fx.apply(t), -32000, 32000)); };

    QPen pen(Green, 2);
    painter.setPen(pen);
    auto setColour = [&](const QColor& c) {
        pen.setColor(c);
        painter.setPen(pen);
    };
    QPoint here(0, y(sv(start, 0)));

    int at = start;
    qint64 t = 0;
    int visits = 0;
    bool grey = false;
    bool closedOnce = at == closing;
    do {
        ++visits;
        for (int run = 0; run <= p.LoopCount[at]; ++run) {
            for (int s = 0; s <= p.stepMaxOf(at, layout); ++s) {
                if (time(at, s) == 0)
                    continue;
                t += time(at, s);
                const QPoint next(x(t), y(sv(at, s)));
                painter.drawLine(here, next);
                here = next;
            }
            if (!grey)
                setColour(Navy);
        }
        at = p.LinkPattern[at];
        if (at == closing) {
            if (!closedOnce) {
                closedOnce = true;
            } else {
                grey = true;
                setColour(Grey);
            }
        }
        if (!grey)
            setColour(Green);
    } while (visits < W && x(t) < W && !layout.endsChain(at));

    if (layout.endsChain(at)) {
        setColour(Olive);
        painter.drawLine(here, QPoint(W - 2, here.y()));
    }
    painter.restore();
    return true;
}

}  // namespace kx
