// A round lamp in one colour (run LEDs, alarm and event lamps, the LEDs of
// the front-panel picture).
#pragma once

#include <QColor>
#include <QWidget>

namespace kx {

class LedIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LedIndicator(const QColor& colour, QWidget* parent = nullptr);
    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour);
    QSize sizeHint() const override;
    void setDiameter(int d);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
    int m_diameter = 12;
};

}  // namespace kx
