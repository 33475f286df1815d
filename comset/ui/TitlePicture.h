// The picture on top of the communication setup dialog, drawn by the program.
#pragma once

#include <QWidget>

namespace kx {

class TitlePicture : public QWidget {
    Q_OBJECT
public:
    explicit TitlePicture(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 56}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace kx
