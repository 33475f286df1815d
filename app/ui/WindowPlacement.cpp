#include "WindowPlacement.h"

#include <QScreen>
#include <QWidget>

namespace kx {

void ShowMaximized(QWidget* w)
{
    // On a bare X server (no window manager) maximising does nothing: give
    // the window the screen's free area first.
    if (QScreen* screen = w->screen())
        w->setGeometry(screen->availableGeometry());
    w->showMaximized();
}

}  // namespace kx
