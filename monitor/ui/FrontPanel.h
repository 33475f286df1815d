// The front panel of the active controller (KXA1): the face picture of its
// family, the eight LEDs laid over it and the PV and SV digits.
#pragma once

#include "codec/Family.h"

#include <QLabel>
#include <QWidget>

namespace kx {

class ControllerFace;
class LedIndicator;
struct SlotDisplay;

class FrontPanel : public QWidget {
    Q_OBJECT
public:
    // displayHeight: the height the window is scaled for (658 = design size).
    explicit FrontPanel(int displayHeight, QWidget* parent = nullptr);

    // The picture and LED row of a family (KXA has a face of its own); None:
    // no controller has answered, and the face names no family.
    void showModel(Family model);
    // Digits empty and every LED grey.
    void clear();
    // LEDs from the active slot's status bits.
    void applyStatus(const SlotDisplay& d);
    // PV digits: an error text is smaller and centred.
    void setPvText(const QString& text, bool error);
    // SV digits with the font size factor (26, or 24 for a remaining time).
    void setSvText(const QString& text, int fontFactor = 26);

    QString pvText() const { return m_pv->text(); }
    QString svText() const { return m_sv->text(); }
    // "ImeA1" or "ImeB1": the picture in front.
    QString frontPicture() const;
    // The family named on the face in front; empty for none.
    QString familyMark() const;
    LedIndicator* led(const QString& name) const;

private:
    int scaled(int designPixels) const;
    int fontSize(int factor) const;
    void placeLed(LedIndicator* led, int x, int y);

    int m_height;
    double m_scale;
    ControllerFace* m_faceA;
    ControllerFace* m_faceB;
    bool m_aInFront = false;
    LedIndicator* m_at;
    LedIndicator* m_o1;
    LedIndicator* m_o2;
    LedIndicator* m_alm1;
    LedIndicator* m_alm2;
    LedIndicator* m_alm3;
    LedIndicator* m_degC;
    LedIndicator* m_degF;
    QLabel* m_pv;
    QLabel* m_sv;
};

}  // namespace kx
