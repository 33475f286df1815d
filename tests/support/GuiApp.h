// A QApplication for window tests (created once, before the first widget).
// Header-only: only window tests, which link the widget module, include it.
#pragma once

#include <QApplication>

namespace kx::test {

inline void EnsureGuiApp()
{
    if (!QApplication::instance()) {
        static int argc = 1;
        static char arg0[] = "kxtest";
        static char* argv[] = {arg0, nullptr};
        new QApplication(argc, argv);
    }
}

}  // namespace kx::test

namespace kx::test {

// As a fixture's first member: the application exists before the widgets.
struct GuiAppGuard {
    GuiAppGuard() { EnsureGuiApp(); }
};

}  // namespace kx::test
