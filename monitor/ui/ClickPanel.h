// A flat captioned panel with a background colour that reports clicks,
// presses and double-clicks (the slots' address panels, the debug panel's
// clear buttons, the password caption).
#pragma once

#include <QColor>
#include <QLabel>

namespace kx {

class ClickPanel : public QLabel {
    Q_OBJECT
public:
    explicit ClickPanel(const QString& caption, const QColor& colour, QWidget* parent = nullptr);
    QColor colour() const { return m_colour; }
    void setColour(const QColor& c);
    // Draw as a small circle instead of a rectangle.
    void setRound(bool round);

signals:
    void clicked();
    void pressed();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_colour;
    bool m_round = false;
};

}  // namespace kx
