// How much a window laid out for the design display grows on a taller
// screen: by the display height over the design height 658 (a screen 768 px
// high, less its task bar, title and menu bars, is the design's own), as the
// monitor and the main window grow. Never below the design size (smaller
// text is only harder to read) and never beyond what fits the screen with
// the window's frame.
#pragma once

#include <QSize>
#include <algorithm>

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

}  // namespace kx
