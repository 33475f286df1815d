// The program's logo, drawn by the program (About box). The same drawing
// makes the icons the installed program is shown with in desktop menus.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QPainter;

namespace kx {

class ProgramLogo : public QWidget {
    Q_OBJECT
public:
    // The size the logo is designed at; other sizes scale it.
    static constexpr int DesignSize = 72;

    explicit ProgramLogo(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {DesignSize, DesignSize}; }

    // Paints the logo into the square (0, 0, DesignSize, DesignSize) of the
    // painter's current coordinates.
    static void Paint(QPainter& p);
    // The same picture as an SVG document of DesignSize units.
    static QString Svg();
    // The logo as a window icon, drawn at the sizes window managers and
    // task bars ask for.
    static QIcon Icon();

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace kx
