// The program drawn as set value over time, on any paint device: the
// window's image, kxctl's PNG and the tests share this one routine.
//
// The chain is followed from the start pattern: each pattern's first run is
// green, its repeats navy; a chain that comes back a second time to the
// pattern where it closes goes on in grey until it leaves the picture, and
// one that reaches an end code finishes with an olive line to the right edge.
#pragma once

#include "monitor/link/RampLayout.h"
#include "RampSoakProgram.h"

#include <QColor>

class QPainter;

namespace kx {

class RampCurve {
public:
    static constexpr int Height = 95;
    static inline const QColor Green{0, 128, 0};
    static inline const QColor Navy{0, 0, 128};
    static inline const QColor Grey{128, 128, 128};
    static inline const QColor Olive{128, 128, 0};

    // Clears the W x H area to a white frame and draws the curve on it.
    // False when the program's chain takes no time (only the frame is drawn).
    static bool Draw(QPainter& painter, const RampSoakProgram& program, const RampLayout& layout, int width,
                     int height = Height);
};

}  // namespace kx
