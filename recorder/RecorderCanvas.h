// The few drawing operations the recorder's chart needs, in pixels of the
// paint area. Colours are 0xRRGGBB. The window and `kxctl rec plot` draw on
// an image; tests record the calls.
#pragma once

#include <QString>
#include <cstdint>

namespace kx {

class RecorderCanvas {
public:
    virtual ~RecorderCanvas() = default;
    virtual void fill(int x1, int y1, int x2, int y2, uint32_t colour) = 0;
    virtual void line(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool dotted = false) = 0;
    // Text whose top-left corner is at (x, y).
    virtual void text(int x, int y, uint32_t colour, const QString& s) = 0;
    // Moves the pixels of (x1, y1)-(x2, y2) one pixel to the left.
    virtual void scrollLeft(int x1, int y1, int x2, int y2) = 0;
};

}  // namespace kx
