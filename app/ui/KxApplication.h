// The application object: owns the program-wide state, the message boxes, the
// two main serial ports and the windows, creates the windows in their start-up
// order and keeps the event loop alive when a handler throws.
#pragma once

#include "DialogPrompts.h"
#include "TMainForm.h"
#include "WindowSet.h"
#include "app/AppState.h"
#include "serial/QtSerialPort.h"

#include <QApplication>
#include <memory>

namespace kx {

class KxApplication : public QApplication {
    Q_OBJECT
public:
    KxApplication(int& argc, char** argv);
    ~KxApplication() override;

    // Shows the main window maximized and runs the event loop.
    int run();
    // Saves PNGs of the main window, the tester panel, the About box and the
    // PC port dialog into `dir`, without touching the settings file.
    int screenshots(const QString& dir);

    bool notify(QObject* receiver, QEvent* e) override;

private:
    void createWindows();

    AppState m_state;
    std::unique_ptr<UserPrompts> m_prompts;
    std::unique_ptr<QtSerialPort> m_mainPort;
    std::unique_ptr<QtSerialPort> m_secondPort;
    // Destroyed before the ports and the state they refer to.
    std::unique_ptr<TMainForm> m_mainForm;
    WindowSet m_windows;
};

}  // namespace kx
