// The monitor window: four slots that connect controllers and show their PV,
// SV, outputs and lamps live, the front panel of the selected (active) one,
// its parameter page or PV trend, the menus, and the debug panel. The link
// engine runs the exchanges and calls back through MonitorView; the page
// logic calls back through PageHost.
#pragma once

#include "monitor/link/MonitorCallbacks.h"
#include "monitor/page/PageHost.h"
#include "monitor/trend/TrendModel.h"

#include <QMainWindow>

#include <functional>
#include <array>
#include <memory>

class QAction;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace kx {

class ClickPanel;
class FrontPanel;
class ParamPageView;
class MonitorLink;
class OutputGauge;
class ParamPageModel;
class SlotPanel;
class TKXCPassword;
class TrendView;
class ParamTransfer;
class UserPrompts;
struct MonitorLinkState;
struct SlotDisplay;

// What the window is given besides the engine and the prompts.
struct TPMonitorParts {
    // The KXC key dialog (created at start-up). Without one the window
    // makes its own.
    TKXCPassword* passwordDialog = nullptr;
    // The height every size is scaled by; 0: from the screen's available
    // height (the window opens maximised).
    int displayHeight = 0;
    // The width the window has: the scale never makes it wider than that
    // (0: no limit, or the screen's available width with displayHeight 0).
    int displayWidth = 0;
    // The line the monitor works on ("COM5"), named in the questions before
    // a write; none when empty.
    std::function<QString()> lineName;
};

class TPMonitor : public QMainWindow, public MonitorView, public PageHost {
    Q_OBJECT
public:
    TPMonitor(MonitorLink& link, UserPrompts& prompts, const TPMonitorParts& parts = {},
              QWidget* parent = nullptr);
    ~TPMonitor() override;

    // The height every size of the window is scaled by (design: 658).
    int displayHeight() const { return m_displayHeight; }
    const TrendModel& trend() const { return m_trend; }
    // The parameter page of the active controller (controls, decoders, edit
    // handlers, security group); the engine's page routes point at it.
    ParamPageModel& pageModel() { return *m_pageModel; }
    // The parameter buffer's commands and jobs (upload, files, download); the
    // ramp/soak window chains its upload through it.
    ParamTransfer& paramTransfer() { return *m_transfer; }
    bool trendTimerRunning() const;

    // --- MonitorView ---
    void setRunLed(int slot, LedColour colour) override;
    void showSlotConnection(int slot, bool connected) override;
    void markActiveSlot(int oldSlot, int newSlot) override;
    void showFrontPanel(Family model) override;
    void clearFrontPanel() override;
    void showErrorMessage(const QString& text, bool red) override;
    void showCounters() override;
    void writeFinished(int reg, int errorState) override;
    void slotValuesUpdated(int slot, int kind) override;
    void monitoringStarted(int slot) override;
    void monitoringStopped() override;
    void setMenuEnabled(MonitorMenu menu, bool on) override;
    void setProgress(int position) override;
    void hideProgress() override;
    bool showParameterPage() override;
    void closeWindow() override;
    void portOpenFailed(const QString& text) override;
    void portLost(const QString& text) override;
    void jobEnded(const JobReport& report) override;
    void pageReadCompleted() override;

    // --- PageHost ---
    void showPasswordDialog() override;
    void setDebugPanelVisible(bool on) override;
    void focusPasswordField() override;

public slots:
    // Handlers of the window's controls (also driven by tests).
    void RunBt0Click(int slot);
    void Adr0LbClick(int slot);
    void ComAddr0Change(int slot, int value);
    void ClrBt0MouseDown(int slot);
    void UPLOAD1Click();
    void OPEN1Click();
    void SAVE1Click();
    void SAVEAS1Click();
    // WRITE TO SELECTED DEVICE (false) or WRITE TO ALL CONNECTED DEVICE (true).
    void DOWNLOAD1Click(bool broadcast);
    // MENU PROPERTY SETTING: asks for the menu window of the active KX3.
    void MenuLevelHideClick();
    void SETTING1Click();
    void RECORD1Click();
    void Close2Click();
    void Timer1Timer();

signals:
    // Commands whose windows and files belong to other parts of the program.
    void rampSoakRequested();
    void menuPropertyRequested();
    // VIEW > TRAFFIC.
    void trafficRequested();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildMenus();
    QWidget* buildDebugPanel(QWidget* parent);
    void refreshSlot(int slot, int kind);
    void applyPvSv(int slot);
    void applyOutputs(int slot, const SlotDisplay& d);
    void applyStatus(int slot, const SlotDisplay& d);
    void applyStatusPanel(int slot, const SlotDisplay& d);
    void refreshActiveFrontPanel();
    void setPageVisible(bool on);
    void setTrendVisible(bool on);
    // Beside the trend the outputs and debug panel stand in a column under
    // the front panel; with the page shown they become a strip under it.
    void placeSideBox();
    // Zooms the page's font so that the page fills the room the window
    // leaves it: a short page grows on a large screen, the fullest shrinks a
    // little rather than run off the bottom.
    void fitPage();
    void scheduleFitPage();
    void setProgressShown(bool on, const QString& caption = {});
    int fontSize(int factor) const;
    void showStatus(const QString& text);
    // False for a command whose window nobody has connected (not part of
    // the program yet): it stays disabled.
    bool commandAvailable(const QAction* a) const;
    void enableCommand(QAction* a, bool on);
    static constexpr int StatusMs = 6000;

    MonitorLink& m_link;
    MonitorLinkState& m_s;
    UserPrompts& m_prompts;
    TPMonitorParts m_parts;
    std::unique_ptr<ParamPageModel> m_pageModel;
    std::unique_ptr<ParamTransfer> m_transfer;
    ParamPageView* m_pageView = nullptr;  // ParaPL
    TKXCPassword* m_password = nullptr;
    int m_displayHeight;
    TrendModel m_trend;
    std::array<int, 4> m_lastGoodPv{};
    std::array<int, 4> m_shownErrors{};  // the failure counts last shown
    int m_failedSlot = -1;               // the slot whose failure was counted last
    bool m_refusalWaitsForText = false;  // a page write was refused; its reason comes next
    void tellRefusedWrite(const QString& why);

    std::array<SlotPanel*, 4> m_slots{};
    FrontPanel* m_front = nullptr;
    std::array<QLabel*, 2> m_outLabel{};        // O1Lb, O2Lb
    std::array<OutputGauge*, 2> m_outGauge{};   // Out1Qty, Out2Qty
    TrendView* m_trendView = nullptr;           // DrawIme
    QWidget* m_debugPanel = nullptr;            // DebugPL
    QLabel* m_errMessage = nullptr;             // ErrMessage
    std::array<QLabel*, 4> m_execCnt{};
    std::array<QLabel*, 4> m_errCnt{};
    std::array<ClickPanel*, 4> m_clrBt{};
    QLabel* m_coldShow = nullptr;
    QLabel* m_uv = nullptr;
    QLabel* m_coldMvShow = nullptr;
    QWidget* m_progressBox = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_client = nullptr;  // MonitorClient
    bool m_fitPending = false;
    // What the last fit saw and chose; the same again needs no new font.
    struct PageFit {
        QSize room, page;
        int rest = 0;
        qreal points = 0;
        bool operator==(const PageFit&) const = default;
    } m_lastFit;
    // Rows of the client grid.
    enum { RowTop, RowTrend, RowPage, RowStrip, RowEnd };
    QGridLayout* m_outer = nullptr;
    QWidget* m_sideBox = nullptr;
    QWidget* m_outsBox = nullptr;
    QBoxLayout* m_sideLayout = nullptr;
    QLabel* m_progressLb = nullptr;
    QPushButton* m_progressCancel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QTimer* m_timer1 = nullptr;

    QMenu* m_file = nullptr;
    QMenu* m_device = nullptr;
    QMenu* m_parameters = nullptr;
    QMenu* m_view = nullptr;
    QMenu* m_exit = nullptr;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QAction* m_saveAs = nullptr;
    std::array<QAction*, 4> m_deviceItems{};
    QAction* m_upload = nullptr;
    QAction* m_download = nullptr;
    QAction* m_writeAll = nullptr;
    QAction* m_rampSoak = nullptr;
    QAction* m_menuLevelHide = nullptr;
    QAction* m_setting = nullptr;
    QAction* m_record = nullptr;
    QAction* m_trafficAction = nullptr;
    QAction* m_closeOk = nullptr;
    QAction* m_closeCancel = nullptr;
    // Last enabling of the page-driven menu items seen in the page model.
};

}  // namespace kx
