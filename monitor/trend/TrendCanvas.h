// The few drawing operations the trend needs. The window implements them on
// an image; tests record them.
#pragma once

#include <QString>

namespace kx {

enum class TrendPen { White, Silver };

class TrendCanvas {
public:
    virtual ~TrendCanvas() = default;
    // Black rectangle with a white outline from (x1, y1) to (x2, y2).
    virtual void frame(int x1, int y1, int x2, int y2) = 0;
    virtual void line(int x1, int y1, int x2, int y2, TrendPen pen, bool dotted = false) = 0;
    // White text whose top-left corner is at (x, y).
    virtual void text(int x, int y, const QString& s) = 0;
    // Copies the pixels of (x1, y1)-(x2, y2) so that its left edge lands on dx.
    virtual void copyRect(int x1, int y1, int x2, int y2, int dx, int dy) = 0;
    // The size `text` draws `s` at (a canvas without fonts guesses).
    virtual int textWidth(const QString& s) const { return 6 * int(s.size()); }
    virtual int textHeight() const { return 12; }
};

}  // namespace kx
