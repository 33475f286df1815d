// The recorder chart's drawing surface: an image the window shows and
// `kxctl rec plot` saves, drawn with QPainter.
#pragma once

#include "recorder/RecorderCanvas.h"

#include <QImage>
#include <QPainter>
#include <memory>

namespace kx {

class ChartImage : public RecorderCanvas {
public:
    void resize(int w, int h);
    // The image with every drawing so far on it.
    const QImage& image() const
    {
        m_painter.reset();
        return m_image;
    }

    void fill(int x1, int y1, int x2, int y2, uint32_t colour) override;
    void line(int x1, int y1, int x2, int y2, uint32_t colour, int width, bool dotted) override;
    void text(int x, int y, uint32_t colour, const QString& s) override;
    void scrollLeft(int x1, int y1, int x2, int y2) override;

private:
    // One painter across many operations: a seek draws thousands of lines.
    QPainter& painter();

    QImage m_image {1, 1, QImage::Format_RGB32};
    mutable std::unique_ptr<QPainter> m_painter;  // ends before the image goes
    int m_textPixels = 11;
};

}  // namespace kx
