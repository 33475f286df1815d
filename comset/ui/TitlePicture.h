// The picture on top of the communication setup dialog, drawn by the program.
#pragma once

#include <QWidget>

namespace kx {

class TitlePicture : public QWidget {
    Q_OBJECT
public:
    explicit TitlePicture(QWidget* parent = nullptr);
    // 300 x 56 at the design font; a larger text enlarges it alike.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    int m_designLine = 0;  // the font's line height when it was made
};

}  // namespace kx
