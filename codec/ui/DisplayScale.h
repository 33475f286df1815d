// How much a window laid out for the design display grows on a taller
// screen: by the display height over the design height 658 (a screen 768 px
// high, less its task bar, title and menu bars, is the design's own), as the
// monitor and the main window grow. Never below the design size (smaller
// text is only harder to read) and never beyond what fits the screen with
// the window's frame.
#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QLayout>
#include <QList>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace kx {

inline constexpr int DesignDisplayHeight = 658;

// `screen`: the screen's available size; `design`: the window's size at the
// design scale.
inline double DisplayScale(QSize screen, QSize design)
{
    if (screen.isEmpty() || design.isEmpty())
        return 1.0;
    double k = double(screen.height() - 110) / DesignDisplayHeight;
    k = std::min(k, double(screen.width() - 16) / design.width());
    k = std::min(k, double(screen.height() - 40) / design.height());
    return std::max(1.0, k);
}

// Multiplies the text size of `top` and of every child that sets a size of
// its own (a smaller note, a fixed-pitch table) by `k`; the layouts follow.
inline void ScaleFonts(QWidget* top, double k)
{
    if (k == 1.0)
        return;
    const auto scaled = [k](QFont f) {
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * k);
        else if (f.pixelSize() > 0)
            f.setPixelSize(int(f.pixelSize() * k + 0.5));
        return f;
    };
    // A child whose size differs from its parent's chose it: it is scaled
    // itself; the others follow the parent.
    QList<std::pair<QWidget*, QFont>> own;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const QWidget* p = w->parentWidget();
        if (!p || w->isWindow())
            continue;
        const QFont f = w->font(), pf = p->font();
        if (f.pointSizeF() != pf.pointSizeF() || f.pixelSize() != pf.pixelSize())
            own.append({w, f});
    }
    top->setFont(scaled(top->font()));
    for (auto& [w, f] : own)
        w->setFont(scaled(f));
    // The layouts measure again now, so that the window opens at its new
    // size rather than the one measured before.
    for (QLayout* l : top->findChildren<QLayout*>())
        l->invalidate();
    if (QLayout* l = top->layout())
        l->activate();
    // (adjustSize() would hold a window to a part of the screen it is on.)
    if (top->isWindow() && !top->isVisible())
        top->resize(top->sizeHint().expandedTo(top->minimumSizeHint()));
}

// Scales a window laid out at the design size for a screen of `screen`'s
// available size, as the main window grows; returns the scale. A minimum
// size the window is given at the design size grows alike.
inline double ScaleForScreen(QWidget* w, QSize screen, QSize designMinimum = {})
{
    const bool minimum = designMinimum.width() > 0 || designMinimum.height() > 0;
    designMinimum = designMinimum.expandedTo(QSize(0, 0));
    if (minimum)
        w->setMinimumSize(designMinimum);
    const double k = DisplayScale(screen, w->sizeHint().expandedTo(designMinimum));
    if (minimum)
        w->setMinimumSize((QSizeF(designMinimum) * k).toSize());
    ScaleFonts(w, k);
    return k;
}

// The same for the screen the window opens on.
inline double ScaleForItsScreen(QWidget* w, QSize designMinimum = {})
{
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? ScaleForScreen(w, screen->availableGeometry().size(), designMinimum) : 1.0;
}

}  // namespace kx
