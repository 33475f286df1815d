// The recorder chart's drawing surface: an image the window shows and
// `kxctl rec plot` saves, drawn with QPainter.
#pragma once

#include "recorder/RecorderCanvas.h"

#include <QImage>

namespace kx {

class ChartImage : public RecorderCanvas {
public:
    void resize(int w, int h);
    const QImage& image() const { return m_image; }

    void fill(int x1, int y1, int x2, int y2, uint32_t colour) override;
    void line(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool dotted) override;
    void text(int x, int y, uint32_t colour, const QString& s) override;
    void scrollLeft(int x1, int y1, int x2, int y2) override;

private:
    QImage m_image {1, 1, QImage::Format_RGB32};
    int m_textPixels = 11;
};

}  // namespace kx
