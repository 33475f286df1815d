/*
 * Builds the main window's menu and toolbar from shared actions and routes each command to a
 * dialog, the tester panel or a callback in m_windows. Commands that need the serial line first
 * pass mayUse(), which compares the port's current owner with the owners the command tolerates.
 * Activation and the first show both queue FormActivate(), which loads the settings and may open
 * the port dialog. Closing is held back while a job runs and is repeated by a polling timer once
 * the job has ended.
 */
#include "TMainForm.h"

#include "WindowPlacement.h"

#include "TABOUT.h"
#include "tester/ui/TesterPanel.h"
#include "ToolIcons.h"
#include "app/SettingsLoad.h"
#include "codec/Messages.h"
#include "codec/ui/MenuKeys.h"
#include "comset/ui/TProtocol.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {
constexpr int DesignHeight = AppState::DesignHeight;
// Toolbar buttons at the design height.
constexpr int ToolButtonWidth = 39;
constexpr int ToolButtonHeight = 38;
}  // namespace

// The state, the prompts and both ports are kept by reference and must outlive the window.
TMainForm::TMainForm(AppState& state, UserPrompts& prompts, SerialPort& mainPort, SerialPort& secondPort,
                     QWidget* parent)
    : QMainWindow(parent), m_state(state), m_prompts(prompts), m_mainPort(mainPort), m_secondPort(secondPort),
      m_secondLink(secondPort, state.settings, state.timing),
      m_runModal([](QDialog& d) { d.exec(); })
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(Caption());
    setToolTip(AppState::ApplicationTitle());

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Background"));
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, Qt::white);
    central->setPalette(pal);
    setCentralWidget(central);

    QMenuBar* menu = menuBar();
    menu->setObjectName(QStringLiteral("MainMenu1"));
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(ToolIcons::Size, ToolIcons::Size));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The main window's context menu offers this action to hide the toolbar; disabled, it keeps
    // the toolbar in place.
    m_toolBar->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    QMenu* protocol = menu->addMenu(QStringLiteral("P&ROTOCOL"));
    protocol->setObjectName(QStringLiteral("PROTOCOL1"));
    QMenu* program = menu->addMenu(QStringLiteral("&PROGRAM"));
    program->setObjectName(QStringLiteral("PROGRAM1"));
    QMenu* view = menu->addMenu(QStringLiteral("&VIEW"));
    view->setObjectName(QStringLiteral("VIEW1"));
    m_traffic = view->addAction(QStringLiteral("&TRAFFIC"));
    m_traffic->setObjectName(QStringLiteral("TRAFFIC1"));
    m_traffic->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    addAction(m_traffic);
    // m_windows is read when the command is triggered, so a callback supplied later by
    // setWindows() works without connecting again.
    connect(m_traffic, &QAction::triggered, this, [this] {
        if (m_windows.showTraffic)
            m_windows.showTraffic();
    });

    QAction* setPc = command(QStringLiteral("SET1"), QStringLiteral("SET &PC"), QStringLiteral("電腦通訊協定設定"),
                             ToolIcons::SetPc, &TMainForm::PROTOCOL1Click);
    m_setKxc = command(QStringLiteral("KXCSET1"), QStringLiteral("SET &KXC"), QStringLiteral("KXC通訊協定設定"),
                       ToolIcons::SetKxc, &TMainForm::KXCSET1Click);
    m_monitor = command(QStringLiteral("MONITOR1"), QStringLiteral("&MONITOR"), QStringLiteral("監控程式"),
                        ToolIcons::Monitor, &TMainForm::MONITOR1Click);
    m_recorder = command(QStringLiteral("RECODER1"), QStringLiteral("&RECODER"), QStringLiteral("紀錄程式"),
                         ToolIcons::Recorder, &TMainForm::ToolButton3Click);
    QAction* tester = command(QStringLiteral("TESTER1"), QStringLiteral("&TESTER"), QStringLiteral("單一指令測試"),
                              ToolIcons::Tester, &TMainForm::ToolButton4Click);
    m_firmware = command(QStringLiteral("FWUPDATE1"), QStringLiteral("&F/W UPDATE"), QStringLiteral("軔體更新程式"),
                         ToolIcons::FirmwareUpdate, &TMainForm::FWUPDATE1Click);
    QAction* exit = command(QStringLiteral("EXIT1"), QStringLiteral("E&XIT"), QStringLiteral("關閉本程式"),
                            ToolIcons::Exit, &TMainForm::EXIT1Click);
    QAction* about = command(QStringLiteral("ABOUT1"), QStringLiteral("&ABOUT"), QStringLiteral("關於本程式"),
                             ToolIcons::About, &TMainForm::ABOUT1Click);

    protocol->addAction(setPc);
    protocol->addAction(m_setKxc);
    program->addActions({m_monitor, m_recorder, tester, m_firmware});
    // A menu bar shows an action's icon instead of its caption, so EXIT and
    // ABOUT get caption-only twins there; both call the same handler.
    for (QAction* a : {exit, about}) {
        QAction* plain = menu->addAction(a->text());
        // The names are handed over in this order: the menu twin takes the original name first,
        // then the toolbar action gets the suffix. EXIT1 thus names the menu entry and EXIT1Tool
        // the toolbar action.
        plain->setObjectName(a->objectName());
        a->setObjectName(a->objectName() + QStringLiteral("Tool"));
        connect(plain, &QAction::triggered, a, &QAction::trigger);
    }

    // A null action stands for a separator.
    const struct { QAction* action; const char* button; } bar[] = {
        {setPc, "ToolButton1"}, {m_setKxc, "ToolButton11"}, {nullptr, nullptr},
        {m_monitor, "ToolButton2"}, {m_recorder, "ToolButton3"}, {tester, "ToolButton4"},
        {m_firmware, "ToolButton10"}, {nullptr, nullptr}, {exit, "ToolButton5"}, {nullptr, nullptr},
        {about, "ToolButton6"},
    };
    for (const auto& b : bar) {
        if (!b.action) {
            m_toolBar->addSeparator();
            continue;
        }
        m_toolBar->addAction(b.action);
        // The button is created when the action is added, so it can be looked up only after that.
        QWidget* w = m_toolBar->widgetForAction(b.action);
        w->setObjectName(QString::fromLatin1(b.button));
        w->setFixedSize(ToolButtonWidth, ToolButtonHeight);
    }

    // The tester panel sits in the white area, hidden until TESTER.
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(16, 16, 16, 16);
    m_tester = new TesterPanel(m_state, m_mainPort, m_prompts, central);
    m_tester->hide();
    // Kept unscaled, so that scaleToDisplay() starts from the design size each time and repeated
    // scaling cannot add up.
    m_testerDesignFont = m_tester->font();
    lay->addWidget(m_tester, 0, Qt::AlignLeft | Qt::AlignTop);
    lay->addStretch();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1500);
    connect(m_timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    // ToolButton4Click() disables the toolbar when it shows the panel; this signal is how the
    // panel gives it back.
    connect(m_tester, &TesterPanel::toolbarEnabledChanged, m_toolBar, &QToolBar::setEnabled);
    connect(m_tester, &TesterPanel::repeatTimerWanted, this, [this](bool run) {
        if (run)
            m_timer1->start(1500);
        else
            m_timer1->stop();
    });

    OpenMenuBarOnF10(this);
    // Has to come after the actions are created, because it uses their pointers without checking
    // them.
    updateCommands();
}

QAction* TMainForm::command(const QString& name, const QString& caption, const QString& hint, int icon,
                            void (TMainForm::*handler)())
{
    auto* a = new QAction(ToolIcons::Icon(ToolIcons::Kind(icon)), caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    connect(a, &QAction::triggered, this, handler);
    return a;
}

// Takes a copy: a callback the caller changes in its own set afterwards reaches the commands only
// through another call.
void TMainForm::setWindows(const WindowSet& windows)
{
    m_windows = windows;
    updateCommands();
}

// Runs at construction and from setWindows(), not when a window goes away. The handlers therefore
// test their window or callback again before using it.
void TMainForm::updateCommands()
{
    m_setKxc->setEnabled(TProtocol::DeviceSetupAvailable());
    m_monitor->setEnabled(!m_windows.PMonitor.isNull());
    m_recorder->setEnabled(bool(m_windows.runRecorder));
    m_firmware->setEnabled(bool(m_windows.runFirmwareUpdate));
    m_traffic->setEnabled(bool(m_windows.showTraffic));
}

// Only tests the owner and does not take the line. With the line held by OwnerMonitor, a command
// allowing OwnerNone and OwnerSetup is refused with the message, while MONITOR1Click() passes.
// Callers test it first, so a refusal is reported before anything else is looked at.
bool TMainForm::mayUse(std::initializer_list<int> allowed)
{
    for (int owner : allowed)
        if (m_state.timing.PortOwner == owner)
            return true;
    m_prompts.message(msg::ComPortInUse(m_state.timing.PortOwner));
    return false;
}

// The dialog's result is not looked at: the settings are unpacked and portSettingsClosed is sent
// however it was closed. MainPortForTester is off for as long as the dialog runs.
void TMainForm::runPortDialog(bool deviceSetup)
{
    m_state.timing.MainPortForTester = false;
    m_state.timing.DeviceSetupMode = deviceSetup;
    {
        // The inner block destroys the dialog before the settings are unpacked. The runner below
        // captures the dialog by reference and must not be called after that.
        TProtocol dialog(m_state, m_mainPort, m_prompts, this);
        if (m_windows.runUserMessage)
            dialog.setUserMessageRunner([this, &dialog](int kind) { m_windows.runUserMessage(kind, &dialog); });
        m_runModal(dialog);
    }
    // Comes before the signal, so that its receivers read the settings already unpacked.
    m_state.settings.UnpackSettingsWord();
    m_state.timing.MainPortForTester = true;
    emit portSettingsClosed();
}

void TMainForm::PROTOCOL1Click()
{
    if (mayUse({OwnerNone}))
        runPortDialog(false);
}

void TMainForm::KXCSET1Click()
{
    if (mayUse({OwnerNone, OwnerSetup}) && TProtocol::DeviceSetupAvailable())
        runPortDialog(true);
}

void TMainForm::MONITOR1Click()
{
    // The pointer is tested as well as the lock, since the monitor window may have gone after the
    // command was enabled.
    if (!mayUse({OwnerNone, OwnerMonitor}) || !m_windows.PMonitor)
        return;
    // The monitor lays itself out for the whole screen, like the main window.
    if (!m_windows.PMonitor->isVisible() || m_windows.PMonitor->isMinimized())
        ShowMaximized(m_windows.PMonitor);
    // A monitor already on screen is only brought to the front and keeps the size the user gave
    // it.
    m_windows.PMonitor->raise();
    m_windows.PMonitor->activateWindow();
}

void TMainForm::ToolButton3Click()
{
    if (mayUse({OwnerNone, OwnerRecorder}) && m_windows.runRecorder)
        m_windows.runRecorder(this);
}

void TMainForm::ToolButton4Click()
{
    if (!mayUse({OwnerNone, OwnerTester}))
        return;
    m_tester->show();
    // Only the toolbar's buttons are blocked; the same actions stay usable from the menus, where
    // mayUse() still guards those that need the line.
    m_toolBar->setEnabled(false);
}

void TMainForm::FWUPDATE1Click()
{
    if (mayUse({OwnerNone, OwnerFirmware}) && m_windows.runFirmwareUpdate)
        m_windows.runFirmwareUpdate(this);
}

void TMainForm::EXIT1Click() { close(); }

void TMainForm::ABOUT1Click()
{
    // Needs no lock check, as the box does not use the serial line.
    TABOUT about(this);
    m_runModal(about);
}

void TMainForm::FormActivate()
{
    // While the first-use dialog is up, an activation only marks that the
    // load must run again once it is closed.
    if (m_inActivate) {
        m_activatePending = true;
        return;
    }
    m_inActivate = true;
    m_activatePending = false;
    // The callback opens the port dialog from within the load. Unlike runPortDialog() it leaves
    // the timing flags alone and sets no user message runner. The dialog's event loop can deliver
    // further activations, which is why m_inActivate is set before this call.
    const bool fileRead = SettingsLoad::Run(m_state, [this] {
        TProtocol dialog(m_state, m_mainPort, m_prompts, this);
        m_runModal(dialog);
        emit portSettingsClosed();
    });
    // Cleared before the next run is queued, or that run would only mark itself as pending.
    // Queuing it instead of calling it lets this call return first, so repeated dialogs do not
    // nest.
    m_inActivate = false;
    // The dialog comes back for as long as there is no settings file.
    if (!fileRead && m_activatePending)
        QTimer::singleShot(0, this, &TMainForm::FormActivate);
}

void TMainForm::Timer1Timer()
{
    // Firmware and device setup work end the shared timer and close the user message; the timer
    // runs again only when something starts it anew.
    if (m_state.timing.FirmwareChannelActive || m_state.timing.DeviceSetupMode) {
        m_timer1->stop();
        if (m_windows.closeUserMessage)
            m_windows.closeUserMessage();
    }
    // A tick repeats the tester's command only while repeating is switched on and the port is
    // open.
    if (m_state.timing.TesterRepeat && m_mainPort.isOpen())
        m_tester->repeatTick();
}

bool TMainForm::event(QEvent* e)
{
    // The base class handles the event first. The load is queued rather than run here, because it
    // may open a modal dialog, which would keep this event from finishing.
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate && m_loadOnActivate)
        QTimer::singleShot(0, this, &TMainForm::FormActivate);
    return result;
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_shownOnce)
        return;
    // Later shows neither measure nor load again. A first show that also activates the window
    // queues two loads; if the first opens its dialog, the second can arrive inside that dialog's
    // loop and is then only marked as pending.
    m_shownOnce = true;
    // Measured once the window has its maximized size.
    QTimer::singleShot(0, this, [this] {
        m_state.DisplayHeight = height();
        scaleToDisplay();
    });
    // Load once on the first show as well: without a window manager (a bare
    // X server, a kiosk session) the window may never be activated.
    if (m_loadOnActivate)
        QTimer::singleShot(0, this, &TMainForm::FormActivate);
}

// Multiplies before dividing to keep the integer arithmetic exact: at a height of 987 a button
// becomes 39 * 987 / 658 = 58 wide and 38 * 987 / 658 = 57 high. Dividing first would give a
// factor of 1 for any height below twice the design height.
void TMainForm::scaleToDisplay()
{
    // The toolbar and the tester were laid out for a window 658 px high; a
    // taller screen enlarges them in proportion (the tester's boxes and its
    // command list's rows follow its font). A shorter one keeps the design
    // size: smaller text would only be harder to read.
    const int h = std::max(m_state.DisplayHeight, DesignHeight);
    for (QAction* a : m_toolBar->actions())
        if (!a->isSeparator())
            m_toolBar->widgetForAction(a)->setFixedSize(ToolButtonWidth * h / DesignHeight,
                                                        ToolButtonHeight * h / DesignHeight);
    m_toolBar->setIconSize(QSize(ToolIcons::Size * h / DesignHeight, ToolIcons::Size * h / DesignHeight));
    QFont f = m_testerDesignFont;
    f.setPointSizeF(m_testerDesignFont.pointSizeF() * h / DesignHeight);
    m_tester->setFont(f);
}

void TMainForm::closeEvent(QCloseEvent* e)
{
    // Quitting in the middle of a write would leave the controller half
    // written: ask, and on yes stop the job and quit once it has ended.
    const QString question = m_windows.runningJobQuestion ? m_windows.runningJobQuestion() : QString();
    if (!question.isEmpty()) {
        e->ignore();
        // While a quit is already waiting for the job, further attempts to close are dropped
        // without asking again. Answering no leaves the job running.
        if (m_quitAfterJob || !m_prompts.confirm(question, windowTitle()))
            return;
        m_quitAfterJob = true;
        if (m_windows.cancelJob)
            m_windows.cancelJob();
        // Asks every 50 ms whether the job has ended, so the window stays responsive while the job
        // winds down.
        auto* wait = new QTimer(this);
        connect(wait, &QTimer::timeout, this, [this, wait] {
            if (m_windows.runningJobQuestion && !m_windows.runningJobQuestion().isEmpty())
                return;
            // Deleted later, not at once, because this code runs from the timer's own signal.
            wait->deleteLater();
            // Reset before close(), which comes back into closeEvent(): should another job have
            // started by then, the user is asked again instead of being ignored.
            m_quitAfterJob = false;
            close();
        });
        wait->start(50);
        return;
    }
    // The signal that ends the application goes out only if the base class left the event
    // accepted.
    QMainWindow::closeEvent(e);
    if (e->isAccepted())
        emit closed();
}

}  // namespace kx
