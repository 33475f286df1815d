// A QApplication for window tests (created once, before the first widget).
// Header-only: only window tests, which link the widget module, include it.
#pragma once

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWheelEvent>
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

// A key press delivered to the widget, as the keyboard gives it.
inline void PressKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// One notch of the mouse wheel, downwards, over the widget.
inline void TurnWheel(QWidget* w)
{
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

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

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace kx::test {

// Every menu of the bar and every item of each menu has an Alt letter, and
// no two on one level share it.
inline ::testing::AssertionResult MenuLettersAreUnique(QMenuBar* bar)
{
    const auto letters = [](const QList<QAction*>& actions, const QString& where) -> ::testing::AssertionResult {
        QString seen;
        for (QAction* a : actions) {
            if (a->isSeparator())
                continue;
            const QString t = a->text();
            const qsizetype amp = t.indexOf(u'&');
            if (amp < 0 || amp + 1 >= t.size())
                return ::testing::AssertionFailure() << where.toStdString() << ": no Alt letter in " << t.toStdString();
            const QChar c = t[amp + 1].toUpper();
            if (seen.contains(c))
                return ::testing::AssertionFailure() << where.toStdString() << ": Alt+" << QString(c).toStdString()
                                                     << " twice (" << t.toStdString() << ")";
            seen += c;
        }
        return ::testing::AssertionSuccess();
    };
    if (auto r = letters(bar->actions(), QStringLiteral("menu bar")); !r)
        return r;
    for (QAction* a : bar->actions())
        if (a->menu())
            if (auto r = letters(a->menu()->actions(), a->text()); !r)
                return r;
    return ::testing::AssertionSuccess();
}

}  // namespace kx::test
