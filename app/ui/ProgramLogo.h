// The program's logo, drawn by the program (About box).
#pragma once

#include <QWidget>

namespace kx {

class ProgramLogo : public QWidget {
    Q_OBJECT
public:
    explicit ProgramLogo(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {72, 72}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace kx
