// Keyboard access to a window's menu bar: F10 opens its first usable menu,
// as Alt and the underlined letter open each one.
#pragma once

class QMainWindow;

namespace kx {

// Makes F10 anywhere in `window` open the first enabled menu of its bar.
void OpenMenuBarOnF10(QMainWindow* window);

}  // namespace kx
