// The controls of one monitor slot N (SelPanelN and everything in it): the
// address and connect button, the run LED, PV and SV, the output gauges, the
// alarm lamps and the KX3 status panel. The window decides what they show;
// this class only builds, names and lays them out.
#pragma once

#include "RoundPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <array>

namespace kx {

class ClickPanel;
class LedIndicator;
class OutputGauge;

// A slot's station address. While the slot is connected the wheel, the
// arrow keys and the step buttons leave it alone, and a typed number counts
// only when Enter confirms it: the address says which controller the slot
// talks to, so it never changes by a stray gesture.
class AddressBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    void setLocked(bool on);
    bool locked() const { return m_locked; }
    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    StepEnabled stepEnabled() const override;

private:
    bool m_locked = false;
};

class SlotPanel : public RoundPanel {
    Q_OBJECT
public:
    SlotPanel(int slot, int displayHeight, QWidget* parent = nullptr);
    int slot() const { return m_slot; }

    // Font size for a factor of the design height (k/658).
    int fontSize(int factor) const;
    void setPvFontFactor(int factor);

    ClickPanel* addressPanel;  // AdrNLb
    AddressBox* address;       // ComAddrN
    QPushButton* runButton;    // RunBtN
    QFrame* statusBg;          // StatusBGN
    LedIndicator* runLed;      // RunLEDN
    QFrame* pvPanel;           // PVPLN
    QLabel* pv;                // PVN
    QLabel* unit;              // DegLbN
    QFrame* svPanel;           // SVPLN
    QLabel* sv;                // SVN
    std::array<QLabel*, 2> outLabel;        // O1LbN, O2LbN
    std::array<OutputGauge*, 2> outGauge;   // OUT1N, OUT2N
    QFrame* alarmPanel;                     // AlarmPlN
    std::array<LedIndicator*, 3> alarmLed;  // ALM1LEDN..ALM3LEDN
    std::array<QLabel*, 3> alarmLabel;      // ALM1LBN..ALM3LBN
    QFrame* statusPanel;                    // StatusPlN
    std::array<LedIndicator*, 3> eventLed;  // EV1LEDN..EV3LEDN
    std::array<QLabel*, 3> eventLabel;      // EV1LBN..EV3LBN
    QLabel* ct1;                            // CT1DevN
    QLabel* ct2;                            // CT2DevN
    QLabel* remote;                         // RemoteDevN

signals:
    void runClicked(int slot);
    void addressClicked(int slot);
    void addressChanged(int slot, int value);

private:
    int m_slot;
    int m_height;
};

}  // namespace kx
