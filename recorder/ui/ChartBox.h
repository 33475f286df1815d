// The paint box RecdIme: shows the chart image at its top-left corner and
// tells when its size changed, so the chart can be laid out for it.
#pragma once

#include "recorder/ChartImage.h"

#include <QWidget>

namespace kx {

class ChartBox : public QWidget {
    Q_OBJECT
public:
    ChartBox(const ChartImage& image, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {795, 365}; }
    QSize minimumSizeHint() const override { return {477, 219}; }

signals:
    void resized(QSize size);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    const ChartImage& m_image;
};

}  // namespace kx
