#include "KxApplication.h"

#include "line/LineEngine.h"

#include "MonitorWiring.h"
#include "ProgramLogo.h"
#include "TABOUT.h"
#include "tester/ui/TesterPanel.h"
#include "ToolIcons.h"
#include "WindowPlacement.h"
#include "codec/SettingsFile.h"
#include "comset/ui/TProtocol.h"
#include "fwupdate/ui/TDISPUPDATE.h"
#include "fwupdate/ui/TFWUpdate.h"
#include "monitor/link/MonitorLink.h"
#include "monitor/params/ParamTransfer.h"
#include "monitor/ui/TKXCPassword.h"
#include "monitor/ui/TPMonitor.h"
#include "packaging/ProgramVersion.h"
#include "recorder/ui/TPRecord.h"
#include "ramp/RampTransfer.h"
#include "ramp/ui/TRampSoak.h"
#include "traffic/ui/TTraffic.h"
#include "serial/Clock.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolTip>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <exception>

namespace kx {

KxApplication::KxApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("kxcomm"));
    setApplicationVersion(QString::fromLatin1(ProgramVersion()));
    setDesktopFileName(QStringLiteral("kxcomm"));
    // Every window, dialogs and message boxes included, carries the logo the
    // desktop entry shows.
    setWindowIcon(ProgramLogo::Icon());
    SystemClock::SharpenTimers();
}

KxApplication::~KxApplication()
{
    // Users go before what they use: the monitor was built on the monitor link and the password
    // dialog, so it is destroyed ahead of both.
    m_traffic.reset();
    m_mainForm.reset();
    m_monitor.reset();
    m_rampSoak.reset();
    m_password.reset();
    m_monitorLink.reset();
}

void KxApplication::createWindows()
{
    auto resolver = [this](int com) { return m_state.portMap.deviceFor(com); };
    m_mainPort = std::make_unique<LinePort>(resolver);
    m_secondPort = std::make_unique<LinePort>(resolver);
    m_monitorPort = std::make_unique<LinePort>(resolver);
    auto tapped = [this](SerialPort& port, TrafficLink link) {
        auto t = std::make_unique<TappedPort>(port, m_tap, link);
        // A reply nothing follows (one tester command, the last recorder
        // sample) is listed once the line has been quiet this long.
        t->setQuietFlushMs(300);
        // What the line's engine drops (a late tail, noise around a reply)
        // is listed as such.
        QObject::connect(&LineEngine::of(*t), &LineEngine::dropped, t.get(), &TappedPort::noteDropped);
        return t;
    };
    m_mainTapped = tapped(*m_mainPort, TrafficLink::Main);
    m_secondTapped = tapped(*m_secondPort, TrafficLink::Second);
    m_monitorTapped = tapped(*m_monitorPort, TrafficLink::Main);

    // 1. The main window, first.
    m_mainForm = std::make_unique<TMainForm>(m_state, *m_prompts, *m_mainTapped, *m_secondTapped);
    if (auto* dialogs = dynamic_cast<DialogPrompts*>(m_prompts.get()))
        dialogs->setMainWindow(m_mainForm.get());
    // The reply time-out of the PC port settings is read by every link from
    // the port it is given.
    auto applyReplyTimeout = [this] {
        for (SerialPort* port : {static_cast<SerialPort*>(m_mainTapped.get()), static_cast<SerialPort*>(m_secondTapped.get()),
                                 static_cast<SerialPort*>(m_monitorTapped.get())})
            port->setReplyTimeoutMs(m_state.ReplyTimeoutMs);
    };
    applyReplyTimeout();
    connect(m_mainForm.get(), &TMainForm::portSettingsClosed, this, applyReplyTimeout);

    // 2. The KXC key dialog.
    m_password = std::make_unique<TKXCPassword>();
    m_windows.KXCPassword = m_password.get();

    // 3. The ramp/soak programmer: one program for the whole run, moved by
    //    jobs of the monitor's engine for the monitor's selected controller.
    //    The monitor's engine comes first: it owns the state both read.
    //    It is on a port of its own; the lock in LinkTiming keeps it from
    //    using the line while another window holds it.
    m_monitorLink = std::make_unique<MonitorLink>(*m_monitorTapped, SystemClock::instance(), m_state.settings,
                                                  m_state.timing);
    m_rampTransfer = std::make_unique<RampTransfer>(*m_monitorLink, m_rampProgram, m_state.settings);
    m_rampSoak = std::make_unique<TRampSoak>(*m_rampTransfer, m_rampProgram, m_monitorLink->view(), *m_prompts);
    m_windows.RampSoak = m_rampSoak.get();

    // 4. The monitor window over that engine.
    TPMonitorParts parts;
    parts.passwordDialog = m_password.get();
    parts.lineName = [this] { return QStringLiteral("COM%1").arg(m_state.settings.PortNumber); };
    m_monitor = std::make_unique<TPMonitor>(*m_monitorLink, *m_prompts, parts);
    m_windows.PMonitor = m_monitor.get();
    m_monitorLink->setRampHooks(m_rampTransfer.get());
    m_rampTransfer->setUploadStarter([this] { return m_monitor->paramTransfer().StartUpload(true); });
    connect(m_monitor.get(), &TPMonitor::rampSoakRequested, m_rampSoak.get(), [this] {
        m_rampSoak->show();
        m_rampSoak->raise();
        m_rampSoak->activateWindow();
    });

    // 5. The menu property window (m_windows.LevelAndHide): made on the
    //    monitor's first MENU PROPERTY SETTING, a child of the monitor.
    ConnectMenuWindow(*m_monitor, *m_monitorLink, *m_prompts, m_windows);

    // On-demand windows, when they exist:
    m_windows.runRecorder = [this](QWidget* parent) {
        TPRecord recorder(m_mainForm->secondLink(), SystemClock::instance(), *m_prompts, parent);
        // Maximised also where no window manager does it: the chart then
        // has the whole screen.
        if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
            recorder.setGeometry(screen->availableGeometry());
        recorder.setWindowState(Qt::WindowMaximized);
        recorder.exec();
    };
    m_windows.runFirmwareUpdate = [this](QWidget* parent) {
        TFWUpdate w(m_mainForm->secondLink(), *m_prompts, m_mainForm->timer1(), parent);
        w.exec();
    };
    m_windows.showTraffic = [this] { showTraffic(); };
    connect(m_monitor.get(), &TPMonitor::trafficRequested, this, [this] { showTraffic(); });
    m_windows.closeUserMessage = &TDISPUPDATE::CloseOpen;
    m_windows.runUserMessage = [this](int kind, QWidget* parent) {
        TDISPUPDATE w(kind, m_mainForm->timer1(), parent);
        w.exec();
    };
    m_windows.runningJobQuestion = [this] { return MonitorLink::RunningJobQuestion(m_monitorLink->view().job()); };
    m_windows.cancelJob = [this] { m_monitorLink->CancelJob(); };
    m_mainForm->setWindows(m_windows);
}

// The window is made at the first request and kept, so later calls bring the same one to the
// front. DisplayHeight is therefore read only once, at that first request.
TTraffic& KxApplication::showTraffic()
{
    if (!m_traffic)
        m_traffic = std::make_unique<TTraffic>(m_tap, *m_prompts, m_state.DisplayHeight);
    m_traffic->show();
    m_traffic->raise();
    m_traffic->activateWindow();
    return *m_traffic;
}

int KxApplication::run()
{
    m_state = AppState(PortMap::Discover(), SettingsFile::PathIn());
    m_prompts = std::make_unique<DialogPrompts>(AppState::ApplicationTitle());
    createWindows();
    // Queued, so the quit runs from the event loop after the main window's close handling has
    // returned, not in the middle of it.
    connect(m_mainForm.get(), &TMainForm::closed, this, &QApplication::quit, Qt::QueuedConnection);
    ShowMaximized(m_mainForm.get());
    scheduleUnattendedRun();
    return exec();
}

// Driven by environment variables; one that is unset reads as empty or 0 and schedules nothing.
// The delays all count from this call, so KX_QUIT_AFTER_MS has to exceed the picture's delay, 2000
// ms or 6000 ms with the tour, for the picture to be taken.
void KxApplication::scheduleUnattendedRun()
{
    const QString shot = qEnvironmentVariable("KX_SCREENSHOT");
    const bool tour = qEnvironmentVariableIntValue("KX_DEMO_TOUR") != 0;
    const int quitAfter = qEnvironmentVariableIntValue("KX_QUIT_AFTER_MS");
    if (tour) {
        QTimer::singleShot(1000, this, [this] {
            m_mainForm->MONITOR1Click();
            // Slots 0 to 3 get the addresses 1 to 4, and each slot is started right after its
            // address is set.
            for (int slot = 0; slot < 4; ++slot) {
                // Through the spin edit, as the user would set the address.
                if (auto* spin = m_monitor->findChild<QSpinBox*>(QStringLiteral("ComAddr%1").arg(slot)))
                    spin->setValue(slot + 1);
                m_monitor->RunBt0Click(slot);
            }
        });
    }
    if (!shot.isEmpty()) {
        // The tour begins after 1000 ms, so this leaves the monitor five seconds to fill its
        // windows before the picture.
        QTimer::singleShot(tour ? 6000 : 2000, this, [this, shot, tour] {
            m_mainForm->grab().save(shot);
            if (tour && m_monitor->isVisible()) {
                QString monitorShot = shot;
                // KX_SCREENSHOT needs a .png in its name for the second picture to get a name of
                // its own: out.png gives out-monitor.png.
                monitorShot.replace(QStringLiteral(".png"), QStringLiteral("-monitor.png"));
                m_monitor->grab().save(monitorShot);
            }
        });
    }
    // Closing the main window, rather than quitting directly, takes the same path as a user's
    // close: its closed signal, connected in run, ends the program.
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, this, [this] { m_mainForm->close(); });
}

bool KxApplication::notify(QObject* receiver, QEvent* e)
{
    // An error that escapes a handler ends that handler only; the user sees
    // it in the standard error box and the program goes on.
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
        // m_prompts is null until run or screenshots sets it; an error before that is dropped
        // without a box.
        if (m_prompts)
            m_prompts->error(QString::fromLocal8Bit(ex.what()));
    } catch (...) {
        if (m_prompts)
            m_prompts->error(QStringLiteral("Unexpected error"));
    }
    // Reached only after an exception; false tells Qt that the event was not handled.
    return false;
}

int KxApplication::screenshots(const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        qCritical("Cannot create %s", qPrintable(dir));
        return 1;
    }
    // A fixed set of ports and settings, so every run shows the same; the
    // settings file in the working directory is neither read nor written.
    QTemporaryDir scratch;
    m_state = AppState(PortMap::Discover(scratch.path(), {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS0"),
                                                          QStringLiteral("/dev/ttyS1")}),
                       scratch.filePath(QStringLiteral("SETKX.$$$")));
    m_state.settings.CommSettingsWord = 2 * 256 + 36;
    m_state.settings.SettingsFilePresent = true;
    m_state.settings.UnpackSettingsWord();
    m_prompts = std::make_unique<ScriptedPrompts>();
    createWindows();
    m_mainForm->setLoadOnActivate(false);
    // As big as the screen the pictures are taken for (make screenshots
    // gives the offscreen platform a 1024 x 768 and a 1920 x 1080 one).
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_mainForm->resize(screen && screen->size().width() >= 1024 ? screen->size() : QSize(1024, 768));
    m_mainForm->show();
    processEvents();

    bool ok = true;
    auto save = [&](QWidget& w, const QString& name) {
        processEvents();
        const QString path = QDir(dir).filePath(name);
        if (!w.grab().save(path)) {
            qCritical("Cannot write %s", qPrintable(path));
            ok = false;
        }
    };
    save(*m_mainForm, QStringLiteral("main-window.png"));

    m_mainForm->ToolButton4Click();
    TesterPanel* t = m_mainForm->tester();
    t->findChild<QLineEdit*>(QStringLiteral("SCOMAddr"))->setText(QStringLiteral("01"));
    t->SCmdBoxSelect(CmdWriteMultiWords);
    t->findChild<QLineEdit*>(QStringLiteral("SFunc"))->setText(QStringLiteral("4700"));
    t->findChild<QLineEdit*>(QStringLiteral("SDataLen"))->setText(QStringLiteral("3"));
    t->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("1234"));
    t->findChild<QLineEdit*>(QStringLiteral("RcvEdit"))->setText(QStringLiteral(":01104700000365"));
    save(*m_mainForm, QStringLiteral("tester.png"));
    save(*t, QStringLiteral("tester-panel.png"));
    t->SCmdBoxSelect(CmdUserDefine);
    save(*t, QStringLiteral("tester-user-define.png"));

    {
        // Tooltips are windows of their own and never appear in a grab: lay
        // the toolbar's pictures out beside their hints instead.
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&sheet);
        int row = 0;
        auto* bar = m_mainForm->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            auto* icon = new QLabel(&sheet);
            icon->setPixmap(a->icon().pixmap(ToolIcons::Size, ToolIcons::Size));
            grid->addWidget(icon, row, 0);
            grid->addWidget(new QLabel(bar->widgetForAction(a)->objectName(), &sheet), row, 1);
            auto* hint = new QLabel(a->toolTip(), &sheet);
            hint->setFont(QToolTip::font());
            grid->addWidget(hint, row, 2);
            ++row;
        }
        sheet.adjustSize();
        sheet.show();
        save(sheet, QStringLiteral("toolbar-hints.png"));
    }

    {
        TABOUT about(m_mainForm.get());
        about.show();
        save(about, QStringLiteral("about.png"));
    }
    {
        TProtocol dialog(m_state, *m_mainTapped, *m_prompts, m_mainForm.get());
        dialog.show();
        save(dialog, QStringLiteral("pc-port-dialog.png"));
    }
    m_mainForm->close();
    return ok ? 0 : 1;
}

}  // namespace kx
