// The controls of the detection view of the communication setup dialog: the
// status, gauge and time estimate, the preset boxes, the buttons, the result
// grid and, for SET KXC, the panel of new values over the grid. TProtocol
// holds the handlers; this class only builds, reads and sets the controls.
#pragma once

#include "comset/DetectionPresets.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace kx {

class DetectView : public QWidget {
    Q_OBJECT
public:
    // Rows the grid numbers when the view opens; more are added as needed.
    static constexpr int NumberedRows = 28;

    explicit DetectView(QWidget* parent = nullptr);

    // The current-settings preset boxes (with the address range).
    DetectionPresets presets() const;
    void setPresets(const DetectionPresets& p);
    // The SET TO KXC boxes as presets (item = box index + 1).
    DetectionPresets after() const;
    void setAfter(const DetectionPresets& p);

    // The preset boxes take no choice while a search runs: a change would
    // silently change the search under way.
    void setPresetsEnabled(bool on);
    // Writes the grid's headings and row numbers and empties its cells.
    void resetGrid();
    void setFoundRow(int row, const QString& address, const QString& protocol);
    // Device-setup mode: the address box over the range box, the new values
    // over the grid, no START.
    void setDeviceSetup(bool on);

    QLabel* AutoDetectLb = nullptr;
    QProgressBar* DetectBar = nullptr;
    QLabel* TimeStamp = nullptr;
    QWidget* DetectPL = nullptr;
    // Device-setup mode only: says that the boxes below are what the KXC
    // uses now, as the panel under them holds what it gets.
    QLabel* CurrentCaption = nullptr;
    // Device-setup mode only: the controller the change writes to.
    QLabel* TargetLb = nullptr;
    QComboBox* AddrPreSet = nullptr;
    QLineEdit* BeforeAddr = nullptr;
    QComboBox* BaudPreSet = nullptr;
    QComboBox* ParityPreSet = nullptr;
    QComboBox* LengthPreSet = nullptr;
    QComboBox* StopPreSet = nullptr;
    QComboBox* ProtocolPreSet = nullptr;
    QPushButton* SetStartBt = nullptr;
    QPushButton* SETBt = nullptr;
    QPushButton* SetCloseBt = nullptr;
    QStackedWidget* Cover = nullptr;  // the grid, or the new values over it
    QTableWidget* ResultTable = nullptr;
    QWidget* KXCAfterPL = nullptr;
    QLineEdit* AfterAddr = nullptr;
    QComboBox* AfterBaud = nullptr;
    QComboBox* AfterLength = nullptr;
    QComboBox* AfterParity = nullptr;
    QComboBox* AfterStop = nullptr;
    QComboBox* AfterProtocol = nullptr;
    QCheckBox* SyncChk = nullptr;

signals:
    // A preset or new-value box was chosen by the user.
    void boxClosed();

private:
    QComboBox* box(const char* name, const QStringList& items, bool withUnknown);
    void ensureRow(int row);
};

}  // namespace kx
