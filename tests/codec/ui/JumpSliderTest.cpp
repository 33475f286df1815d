// A click on the replay slider's groove jumps there, not a page step.
#include "codec/ui/JumpSlider.h"
#include "support/GuiApp.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

TEST(JumpSlider, ClickOnTheGrooveMovesTheHandleThere)
{
    kx::test::EnsureGuiApp();
    kx::JumpSlider slider(Qt::Horizontal);
    slider.setRange(0, 1000);
    // A page step of 10 would move the value from 0 to 10 at most on the first click, far from the
    // 800 expected, so the tolerance below can't hide it.
    slider.setPageStep(10);
    slider.resize(400, 24);
    int reported = -1;
    QObject::connect(&slider, &QSlider::valueChanged, [&](int v) { reported = v; });
    // The first click lies right of the handle, the second left of it.
    for (double at : {0.8, 0.25}) {
        const QPointF p(400 * at, 12);
        QMouseEvent press(QEvent::MouseButtonPress, p, slider.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, p, slider.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&slider, &press);
        QApplication::sendEvent(&slider, &release);
        // 40 units are 16 of the 400 pixels.
        EXPECT_NEAR(slider.value(), 1000 * at, 40) << at;  // within the handle's half width
        EXPECT_EQ(reported, slider.value());
    }
}
