// The communication setup dialog. Its normal view chooses the PC's port and
// line settings; further views (the automatic detection, the change of the
// controllers' own settings) are pages of `views()` beside the normal view.
#pragma once

#include "codec/UserPrompts.h"
#include "comset/DetectionScan.h"
#include "comset/KxcProtocolChange.h"
#include "comset/PortSettingsForm.h"
#include "serial/AppState.h"
#include "serial/SerialPort.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QLineEdit;
class QStackedWidget;

class QSpinBox;

namespace kx {

class DetectView;

class TProtocol : public QDialog {
    Q_OBJECT
public:
    TProtocol(AppState& state, SerialPort& mainPort, UserPrompts& prompts, QWidget* parent = nullptr);

    static bool DeviceSetupAvailable() { return true; }
    static bool DetectionAvailable() { return true; }

    // Shows the user-message window of a kind modally (it closes by itself).
    // Without one the change only waits the window's time.
    using UserMessageRunner = std::function<void(int kind)>;
    void setUserMessageRunner(UserMessageRunner run) { m_userMessage = std::move(run); }

    // Handlers.
    void FormShow();
    // Each COM button's tooltip names what stands behind it now.
    void updatePortHints();
    void COM1Click(int com);
    void FormatClick();
    void OKBtClick();
    void CancelBtClick();
    // Detection and device setup.
    void AutoDetectBtClick();
    void AddrPreSetCloseUp();
    void SetStartBtClick();
    void ResultTableSelectCell(int row);
    void SETBtClick();
    void SetCloseBtClick();
    void BeforeAddrChange(QLineEdit* box);

    PortSettingsForm& form() { return m_form; }
    QStackedWidget* views() const { return m_views; }
    QWidget* normalView() const { return m_normal; }
    DetectView* detectView() const { return m_detect; }
    DetectionScan& scan() { return m_scan; }
    KxcProtocolChange& change() { return m_change; }
    int oldAddress() const { return m_oldAddress; }
    int newAddress() const { return m_newAddress; }

    void reject() override;  // Esc behaves like Cancel

protected:
    void showEvent(QShowEvent* e) override;

private:
    QGroupBox* radioGroup(const QString& name, const QString& title, const QStringList& items, int columns,
                          QButtonGroup*& group);
    void syncFromForm();
    void updateDeviceLabel();
    void releasePort();
    void showDeviceSetup();
    void onFound(int row, const DetectionScan::Found& f);
    void onScanFinished();
    void onChangeFinished(bool ok);

    AppState& m_state;
    SerialPort& m_mainPort;
    UserPrompts& m_prompts;
    PortSettingsForm m_form;
    bool m_syncing = false;
    DetectionScan m_scan;
    KxcProtocolChange m_change;
    UserMessageRunner m_userMessage;
    bool m_gridUpdating = false;
    int m_oldAddress = 1;
    int m_newAddress = 1;
    Family m_targetModel = Family::None;  // what the controller at m_oldAddress identified as
    void updateTargetLabel();

    QStackedWidget* m_views = nullptr;
    QWidget* m_normal = nullptr;
    QButtonGroup* m_ports = nullptr;
    QButtonGroup* m_baud = nullptr;
    QButtonGroup* m_dataLen = nullptr;
    QButtonGroup* m_parity = nullptr;
    QButtonGroup* m_stopBit = nullptr;
    QButtonGroup* m_format = nullptr;
    // The reply time-out (0 shows "Default": each link's own).
    QSpinBox* m_replyTimeout = nullptr;
    QGroupBox* m_dataLenBox = nullptr;
    QLabel* m_deviceLb = nullptr;
    DetectView* m_detect = nullptr;
};

}  // namespace kx
