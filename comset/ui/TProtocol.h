// The communication setup dialog. Its normal view chooses the PC's port and
// line settings; further views (the automatic detection, the change of the
// controllers' own settings) are pages of `views()` beside the normal view.
#pragma once

#include "serial/AppState.h"
#include "codec/UserPrompts.h"
#include "comset/PortSettingsForm.h"
#include "serial/SerialPort.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kx {

class TProtocol : public QDialog {
    Q_OBJECT
public:
    TProtocol(AppState& state, SerialPort& mainPort, UserPrompts& prompts, QWidget* parent = nullptr);

    // True once the device-setup view exists; until then SET KXC stays disabled.
    static bool DeviceSetupAvailable() { return false; }
    // True once the detection view exists; until then "Auto Detect" stays disabled.
    static bool DetectionAvailable() { return false; }

    // Handlers.
    void FormShow();
    void COM1Click(int com);
    void FormatClick();
    void OKBtClick();
    void CancelBtClick();

    PortSettingsForm& form() { return m_form; }
    QStackedWidget* views() const { return m_views; }
    QWidget* normalView() const { return m_normal; }

    void reject() override;  // Esc behaves like Cancel

protected:
    void showEvent(QShowEvent* e) override;

private:
    QGroupBox* radioGroup(const QString& name, const QString& title, const QStringList& items, int columns,
                          QButtonGroup*& group);
    void syncFromForm();
    void updateDeviceLabel();
    void releasePort();

    AppState& m_state;
    SerialPort& m_mainPort;
    UserPrompts& m_prompts;
    PortSettingsForm m_form;
    bool m_syncing = false;

    QStackedWidget* m_views = nullptr;
    QWidget* m_normal = nullptr;
    QButtonGroup* m_ports = nullptr;
    QButtonGroup* m_baud = nullptr;
    QButtonGroup* m_dataLen = nullptr;
    QButtonGroup* m_parity = nullptr;
    QButtonGroup* m_stopBit = nullptr;
    QButtonGroup* m_format = nullptr;
    QGroupBox* m_dataLenBox = nullptr;
    QLabel* m_deviceLb = nullptr;
};

}  // namespace kx
