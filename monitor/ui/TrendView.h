// DrawIme: the black box in which the active slot's PV curve is drawn. It
// keeps what was drawn in an image, so the one-pixel scroll is a single
// rectangle copy and a repaint just shows the image again.
#pragma once

#include "monitor/trend/TrendCanvas.h"
#include "monitor/trend/TrendGeometry.h"

#include <QImage>
#include <QWidget>

namespace kx {

class TrendView : public QWidget, public TrendCanvas {
    Q_OBJECT
public:
    explicit TrendView(const TrendGeometry& geometry, QWidget* parent = nullptr);
    const QImage& image() const { return m_image; }

    void frame(int x1, int y1, int x2, int y2) override;
    void line(int x1, int y1, int x2, int y2, TrendPen pen, bool dotted = false) override;
    void text(int x, int y, const QString& s) override;
    void copyRect(int x1, int y1, int x2, int y2, int dx, int dy) override;
    int textWidth(const QString& s) const override;
    int textHeight() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage m_image;
    QFont m_font;
    TrendGeometry m_geometry;
};

}  // namespace kx
