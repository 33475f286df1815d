// A horizontal bar for an output percentage held in tenths (0..1000).
#pragma once

#include <QColor>
#include <QWidget>

namespace kx {

class OutputGauge : public QWidget {
    Q_OBJECT
public:
    explicit OutputGauge(QWidget* parent = nullptr);
    int value() const { return m_value; }
    void setValue(int tenths);
    QColor foreColour() const { return m_fore; }
    void setForeColour(const QColor& c);
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_value = 0;
    QColor m_fore;
};

}  // namespace kx
