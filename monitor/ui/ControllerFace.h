// The picture of a controller's face, drawn by the program: the narrow face
// of the KXA, or the face shared by the other families. LEDs and the PV/SV
// digits are separate widgets laid over it by FrontPanel.
#pragma once

#include <QWidget>

namespace kx {

class ControllerFace : public QWidget {
    Q_OBJECT
public:
    enum Face { FaceA, FaceB };
    // scale: display height / design height.
    ControllerFace(Face face, double scale, QWidget* parent = nullptr);
    Face face() const { return m_face; }
    // The family name in the corner ("KXA", "KX"); empty until a controller
    // has answered, so that no family is claimed for a silent one.
    void setMarked(bool marked);
    QString mark() const;

    // Design geometry shared with FrontPanel (pixels at design height).
    static constexpr int Width = 216;
    static constexpr int Height = 230;
    static constexpr int LedRowY = 144;
    static constexpr int LedSize = 11;
    static constexpr int PvTop = 16, PvBottom = 72;
    static constexpr int SvTop = 80, SvBottom = 126;
    static constexpr int WindowLeft = 12, WindowRight = 172;
    static constexpr int UnitLedX = 178, DegCY = 28, DegFY = 52;
    // Left edges of the LED row, face A (KXA) and face B.
    struct LedX {
        int at, o1, o2, alm1, alm2, alm3;
    };
    static constexpr LedX LedsA{22, 55, -1, 88, 126, -1};
    static constexpr LedX LedsB{17, 40, 64, 88, 121, 154};

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Face m_face;
    double m_scale;
    bool m_marked = true;
};

}  // namespace kx
