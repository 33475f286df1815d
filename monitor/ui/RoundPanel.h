// A rounded frame with a fill colour; a slot's frame turns yellow while it is
// the active slot.
#pragma once

#include <QColor>
#include <QFrame>

namespace kx {

class RoundPanel : public QFrame {
    Q_OBJECT
public:
    explicit RoundPanel(const QColor& colour, QWidget* parent = nullptr);
    QColor colour() const { return m_colour; }
    void setColour(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colour;
};

}  // namespace kx
