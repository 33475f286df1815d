#pragma once

class QWidget;

namespace kx {

// Shows a top-level window maximised, also where no window manager runs.
void ShowMaximized(QWidget* w);

}  // namespace kx
