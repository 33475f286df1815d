// A QApplication for window tests (created once, before the first widget).
// Header-only: only window tests, which link the widget module, include it.
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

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

namespace kx::test {

// Saves a picture of `w` into $KX_SCREENSHOT_DIR for a human to review;
// does nothing when the variable is not set. False when it could not save.
inline bool SaveScreenshot(QWidget& w, const QString& file)
{
    const QString dir = qEnvironmentVariable("KX_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    QApplication::processEvents();
    return w.grab().save(dir + u'/' + file);
}

}  // namespace kx::test
