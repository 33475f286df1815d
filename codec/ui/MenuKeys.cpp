/*
 * Installs an F10 shortcut owned by the window; its handler walks the menu bar at the key press,
 * so menus added, hidden or disabled later are respected.
 */
#include "MenuKeys.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>

namespace kx {

void OpenMenuBarOnF10(QMainWindow* window)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F10), window);
    key->setObjectName(QStringLiteral("MenuBarKey"));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [window] {
        QMenuBar* bar = window->menuBar();
        // Without a usable menu the key does nothing.
        for (QAction* a : bar->actions())
            if (a->isVisible() && a->isEnabled() && a->menu()) {
                bar->setFocus(Qt::ShortcutFocusReason);
                bar->setActiveAction(a);
                return;
            }
    });
}

}  // namespace kx
