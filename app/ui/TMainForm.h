// The main window: menu and toolbar from which every other window opens, the
// port lock's refusals, the settings load at every activation, the tester
// panel and the shared timer.
#pragma once

#include "WindowSet.h"
#include "line/SecondLink.h"
#include "serial/AppState.h"
#include "codec/UserPrompts.h"
#include "serial/SerialPort.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QDialog;
class QTimer;
class QToolBar;

namespace kx {

class TesterPanel;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static QString Caption() { return QStringLiteral("NORVIK CONTROLLER COMMUNICATION PROGRAM (V1.0017)"); }

    TMainForm(AppState& state, UserPrompts& prompts, SerialPort& mainPort, SerialPort& secondPort,
              QWidget* parent = nullptr);

    // The windows other parts provide; commands without their window stay disabled.
    void setWindows(const WindowSet& windows);
    const WindowSet& windows() const { return m_windows; }

    // Shows a dialog modally. Tests replace it to answer dialogs in place.
    using ModalRunner = std::function<void(QDialog&)>;
    void setModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }
    // Off for screenshots, which must not read or write the settings file.
    void setLoadOnActivate(bool on) { m_loadOnActivate = on; }

    // Handlers of the menu and toolbar commands.
    void PROTOCOL1Click();
    void KXCSET1Click();
    void MONITOR1Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void FWUPDATE1Click();
    void EXIT1Click();
    void ABOUT1Click();
    // Settings load, run at every activation.
    void FormActivate();
    void Timer1Timer();

    TesterPanel* tester() const { return m_tester; }
    QTimer* timer1() const { return m_timer1; }
    SerialPort& mainPort() { return m_mainPort; }
    SerialPort& secondPort() { return m_secondPort; }
    // The second link over secondPort(): the recorder's and the firmware updater's.
    SecondLink& secondLink() { return m_secondLink; }

signals:
    // The main window was closed: the application ends, whatever else is open.
    void closed();
    // The PC port dialog closed: the line settings (and the reply time-out
    // in AppState) may have changed.
    void portSettingsClosed();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QAction* command(const QString& name, const QString& caption, const QString& hint, int icon,
                     void (TMainForm::*handler)());
    // The lock check of a command: false (after "COM Port In Use !!!") when
    // the line is held by a window other than those in `allowed`.
    bool mayUse(std::initializer_list<int> allowed);
    void runPortDialog(bool deviceSetup);
    void updateCommands();
    // Scales the toolbar and the tester by DisplayHeight against the height
    // the window was designed for.
    void scaleToDisplay();

    AppState& m_state;
    UserPrompts& m_prompts;
    SerialPort& m_mainPort;
    SerialPort& m_secondPort;
    SecondLink m_secondLink;
    WindowSet m_windows;
    ModalRunner m_runModal;
    bool m_loadOnActivate = true;
    bool m_inActivate = false;
    bool m_activatePending = false;
    bool m_shownOnce = false;
    bool m_quitAfterJob = false;  // a running job was asked to stop; quit when it has

    QToolBar* m_toolBar = nullptr;
    QFont m_testerDesignFont;
    QTimer* m_timer1 = nullptr;
    TesterPanel* m_tester = nullptr;
    QAction* m_setKxc = nullptr;
    QAction* m_monitor = nullptr;
    QAction* m_recorder = nullptr;
    QAction* m_firmware = nullptr;
    QAction* m_traffic = nullptr;  // VIEW > TRAFFIC
};

}  // namespace kx
