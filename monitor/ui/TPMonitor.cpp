/*
 * Builds the monitor's main window and keeps it in step with the link's state. Menu and slot
 * signals go to handlers that call the link, the parameter transfer or the page model; results
 * return through the view callbacks, which read m_s and refresh slot panels, front panel, menus
 * and status line. The parameter page and the trend take turns in the client area: a timer feeds
 * the trend, and filtered layout events rescale the page's font. The constructor registers the
 * window with the link, transfer and page model once the widgets exist, and the destructor
 * withdraws it before those objects die.
 */
#include "TPMonitor.h"

#include "codec/ui/MenuKeys.h"

#include <utility>

#include "ClickPanel.h"
#include "FrontPanel.h"
#include "LedIndicator.h"
#include "MonitorColours.h"
#include "OutputGauge.h"
#include "ParamPageView.h"
#include "SlotPanel.h"
#include "TKXCPassword.h"
#include "TrendView.h"

#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "monitor/link/MonitorLink.h"
#include "monitor/link/MonitorLinkState.h"
#include "monitor/link/FormatScaled.h"
#include "monitor/page/ParamPageModel.h"
#include "monitor/params/ParamTransfer.h"
#include "monitor/link/SlotDisplay.h"
#include "serial/AppState.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMetaMethod>
#include <algorithm>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kx {

namespace {

// Sizes in this window are integer proportions of this height, taken against m_displayHeight.
constexpr int DesignHeight = AppState::DesignHeight;

// The width the window's content needs at the design height 658, beside a
// vertical scroll bar.
constexpr int DesignWidth = 1016;

// Scaled by its height as the window is, but never wider than the screen: a
// 1024 x 768 screen gives a scale just under 1, where by height alone it
// would be 1.03 and the front panel and the page would be cut at the right.
int FittedDisplayHeight(int height, int width)
{
    // Without a usable width only the height counts, and the lower limit of 480 below is not
    // applied either.
    if (width <= 0)
        return height;
    // The 16 pixels are taken off before scaling. A width of 1024 gives 1008 * 658 / 1016 = 652,
    // which wins over a height of 708; a width of 1920 gives 1233, so there a height of 1020 stays
    // as it is.
    const int byWidth = (width - 16) * DesignHeight / DesignWidth;
    return std::max(480, std::min(height, byWidth));
}

int ScreenWidth()
{
    // primaryScreen() is null when no screen is present; 1024 here and 768 in
    // ScreenDisplayHeight() then stand in for the real size.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

int ScreenDisplayHeight()
{
    // The window opens maximised: its client height is about the available
    // screen height less the title bar and the menu bar.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 768;
    // An available height of 768 gives 708. The floor of 480 is the same as in
    // FittedDisplayHeight().
    return qMax(480, available - 60);
}

QColor LedQColor(LedColour c)
{
    switch (c) {
    case LedColour::Lime:
        return colours::Lime;
    case LedColour::Red:
        return colours::Red;
    case LedColour::Yellow:
        return colours::Yellow;
    case LedColour::Blue:
        return colours::Blue;
    case LedColour::Grey:
        // Grey shares the return after the switch, which also catches a value outside the listed
        // colours.
        break;
    }
    return colours::Grey;
}

void SetTextColour(QLabel* l, const QColor& c)
{
    // Refreshes come again and again with the same colour; leaving early spares the label a
    // palette change and a repaint each time.
    if (l->palette().color(QPalette::WindowText) == c)
        return;
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

// PV words are signed; an error word is not a value and keeps the last one.
int SignedWord(int w) { return (w >= 0x8000 && w <= 0xFFFF) ? w - 0x10000 : w; }

}  // namespace

// m_trend is initialised from m_displayHeight, and members are initialised in the order of their
// declaration, so the class must keep m_displayHeight declared before m_trend. A display height
// given in the parts replaces the measured screen, together with the width given there.
TPMonitor::TPMonitor(MonitorLink& link, UserPrompts& prompts, const TPMonitorParts& parts, QWidget* parent)
    : QMainWindow(parent)
    , m_link(link)
    , m_s(link.state())
    , m_prompts(prompts)
    , m_parts(parts)
    , m_pageModel(std::make_unique<ParamPageModel>(link.state(), prompts))
    , m_transfer(std::make_unique<ParamTransfer>(link.state(), prompts))
    , m_displayHeight(parts.displayHeight > 0 ? FittedDisplayHeight(parts.displayHeight, parts.displayWidth)
                                              : FittedDisplayHeight(ScreenDisplayHeight(), ScreenWidth()))
    , m_trend(TrendGeometry::ForDisplayHeight(m_displayHeight))
{
    setObjectName(QStringLiteral("PMonitor"));
    setWindowTitle(QStringLiteral("Monitor"));
    QFont base = font();
    // At a display height of 652, fontSize(9) is 652 * 9 / 658 = 8 points. The floor of 7 keeps
    // the text legible on low screens. fitPage() later measures the page's zoom limits against
    // this font.
    base.setPointSize(qMax(7, fontSize(9)));
    setFont(base);

    buildMenus();

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    // The client widget follows the size of the scroll area and is scrolled only when its minimum
    // size no longer fits.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* central = new QWidget(scroll);
    central->setObjectName(QStringLiteral("MonitorClient"));
    m_client = central;
    scroll->setWidget(central);
    setCentralWidget(scroll);

    auto* outer = new QGridLayout(central);
    m_outer = outer;
    // The gap serves as margin and as spacing. fitPage() reads it back from the left margin, so
    // the margins have to stay equal on all sides.
    const int gap = qMax(3, m_displayHeight * 4 / DesignHeight);
    outer->setContentsMargins(gap, gap, gap, gap);
    outer->setSpacing(gap);

    // Top: the four slots, then the active controller's front panel.
    auto* slotRow = new QHBoxLayout;
    slotRow->setSpacing(gap);
    for (int i = 0; i < 4; ++i) {
        m_slots[i] = new SlotPanel(i, m_displayHeight, central);
        slotRow->addWidget(m_slots[i], 1);
        // The four panels share one set of handlers; the slot number arrives as the signal's first
        // argument.
        connect(m_slots[i], &SlotPanel::runClicked, this, &TPMonitor::RunBt0Click);
        connect(m_slots[i], &SlotPanel::addressClicked, this, &TPMonitor::Adr0LbClick);
        connect(m_slots[i], &SlotPanel::addressChanged, this, &TPMonitor::ComAddr0Change);
    }
    outer->addLayout(slotRow, RowTop, 0);

    m_front = new FrontPanel(m_displayHeight, central);
    outer->addWidget(m_front, RowTop, 1, Qt::AlignTop);

    // Below: the trend, or the page across the whole width (the fullest
    // pages need all of it), with the transfer progress under the page.
    m_trendView = new TrendView(m_trend.geometry(), central);
    outer->addWidget(m_trendView, RowTrend, 0, Qt::AlignLeft | Qt::AlignTop);
    m_trendView->hide();

    auto* pageArea = new QWidget(central);
    pageArea->setObjectName(QStringLiteral("PageArea"));
    auto* pageGrid = new QGridLayout(pageArea);
    pageGrid->setContentsMargins(0, 0, 0, 0);
    m_pageView = new ParamPageView(*m_pageModel, pageArea);
    m_pageView->setObjectName(QStringLiteral("ParaPL"));
    pageGrid->addWidget(m_pageView, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    // The empty second column takes the spare width, so the page keeps its own size at the left.
    pageGrid->setColumnStretch(1, 1);

    m_progressBox = new QWidget(pageArea);
    auto* progress = new QHBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    m_progressLb = new QLabel(m_progressBox);
    m_progressLb->setObjectName(QStringLiteral("ProgressLb"));
    m_progressBar = new QProgressBar(m_progressBox);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Progress is counted in thousandths: a position of 250 fills a quarter of the bar.
    // setProgress() clamps to the same limits, so the two must change together.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    progress->addWidget(m_progressLb);
    progress->addWidget(m_progressBar, 1);
    // Stops the upload or download after the exchange in flight.
    m_progressCancel = new QPushButton(QStringLiteral("Cancel"), m_progressBox);
    // With auto-default set, Enter presses the button while it has the focus, as Space does.
    m_progressCancel->setAutoDefault(true);
    m_progressCancel->setObjectName(QStringLiteral("ProgressCancel"));
    progress->addWidget(m_progressCancel);
    connect(m_progressCancel, &QPushButton::clicked, this, [this] { m_link.CancelJob(); });
    m_progressBox->hide();
    pageGrid->addWidget(m_progressBox, 1, 0, 1, 2);
    outer->addWidget(pageArea, RowPage, 0, 1, 2);

    // The active controller's outputs, then the debug panel: a column under
    // the front panel beside the trend, a strip under the page while it shows.
    m_sideBox = new QWidget(central);
    m_sideLayout = new QVBoxLayout(m_sideBox);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideLayout->setSpacing(gap);
    m_outsBox = new QWidget(m_sideBox);
    auto* outs = new QGridLayout(m_outsBox);
    outs->setContentsMargins(0, 0, 0, 0);
    outs->setVerticalSpacing(2);
    for (int k = 0; k < 2; ++k) {
        m_outLabel[k] = new QLabel(k == 0 ? msg::TxtOut1 : msg::TxtOut2, m_outsBox);
        m_outLabel[k]->setObjectName(k == 0 ? QStringLiteral("O1Lb") : QStringLiteral("O2Lb"));
        m_outGauge[k] = new OutputGauge(m_outsBox);
        m_outGauge[k]->setObjectName(k == 0 ? QStringLiteral("Out1Qty") : QStringLiteral("Out2Qty"));
        outs->addWidget(m_outLabel[k], k, 0);
        outs->addWidget(m_outGauge[k], k, 1);
        // Keep their place while hidden, so the panel below does not jump.
        for (QWidget* x : {static_cast<QWidget*>(m_outLabel[k]), static_cast<QWidget*>(m_outGauge[k])}) {
            QSizePolicy sp = x->sizePolicy();
            sp.setRetainSizeWhenHidden(true);
            x->setSizePolicy(sp);
            x->hide();
        }
    }
    outs->setColumnStretch(1, 1);
    // The same width as the front panel above, so that the outputs line up with it when the side
    // box stands as a column.
    m_outsBox->setFixedWidth(m_front->width());
    m_sideLayout->addWidget(m_outsBox, 0, Qt::AlignTop);
    m_sideLayout->addWidget(buildDebugPanel(m_sideBox), 0, Qt::AlignTop);
    m_errMessage = new QLabel(QStringLiteral("NO Error !!!"), m_sideBox);
    m_errMessage->setObjectName(QStringLiteral("ErrMessage"));
    m_errMessage->setWordWrap(true);
    m_errMessage->hide();
    m_sideLayout->addWidget(m_errMessage, 0, Qt::AlignTop);
    m_sideLayout->addStretch(1);
    // The side box is not in the grid yet. placeSideBox() finds no old position for it and adds it
    // for the first time.
    placeSideBox();

    outer->setRowStretch(RowEnd, 1);
    outer->setColumnStretch(0, 1);
    // Any change of what the client holds or of the room it has may call
    // for another zoom of the page.
    central->installEventFilter(this);
    m_pageView->installEventFilter(this);
    scroll->installEventFilter(this);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    // One sample a second. The timer is only prepared here: monitoringStarted() starts it, and it
    // stops with monitoring, on closing, or when sampleTick() returns false.
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &TPMonitor::Timer1Timer);

    // The last failure stays readable for a few seconds where the user
    // looks; the bar is there from the start so nothing moves when it speaks.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setMinimumHeight(statusBar()->sizeHint().height());
    connect(m_pageView, &ParamPageView::problem, this, [this](const QString& t) { showStatus(t); });

    // A dialog supplied in the parts is used in place of the built-in one, which would be a child
    // of this window. In either case the key goes to the page model's security part each time
    // keyEntered is emitted, also with the empty text of a cancelled entry.
    m_password = m_parts.passwordDialog ? m_parts.passwordDialog : new TKXCPassword(this);
    connect(m_password, &TKXCPassword::keyEntered, this,
            [this](const QString& key) { m_pageModel->security.PasswordDialogClosed(key); });

    // The window is registered only now because the callbacks use the panels, labels and menus
    // created above. The link gets plain pointers to the window, the decoder and the transfer,
    // which the destructor has to take back.
    m_link.setView(this);
    m_link.setPageRoutes(&m_pageModel->decoder);
    m_link.setParamHooks(m_transfer.get());
    m_transfer->setView(this);
    m_transfer->askBeforeDownload = true;
    m_transfer->lineName = m_parts.lineName;
    m_pageModel->setView(this);
    m_pageModel->setHost(this);
    for (int i = 0; i < 4; ++i)
        showSlotConnection(i, false);
    // Starts without a controller: this hides the page, the trend and the outputs, and needs the
    // page model and the side box to be ready.
    clearFrontPanel();
    showCounters();
}

TPMonitor::~TPMonitor()
{
    // The link is held by reference and not owned, so it may go on after this window. Its pointers
    // are cleared while the objects behind them still exist.
    m_link.setView(nullptr);
    m_link.setPageRoutes(nullptr);
    m_link.setParamHooks(nullptr);
    m_pageModel->setView(nullptr);
    m_pageModel->setHost(nullptr);
    // The page view renders the model: let it go first.
    delete m_pageView;
    // Child widgets would otherwise be deleted by the base class destructor, after the members and
    // so after m_pageModel. The null also matches the test at the top of fitPage().
    m_pageView = nullptr;
}

// Scales a size from the design height and rounds down: factor 14 at a height of 652 gives 9128 /
// 658 = 13. The result is at least 1, since Qt does not accept a font size of zero.
int TPMonitor::fontSize(int factor) const { return qMax(1, m_displayHeight * factor / DesignHeight); }

bool TPMonitor::trendTimerRunning() const { return m_timer1->isActive(); }

// ---------------------------------------------------------------- building

void TPMonitor::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The object name is what findChild() looks an action up by; the caption, with its & mnemonic,
    // is only what the user sees.
    auto add = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };

    m_file = bar->addMenu(QStringLiteral("&FILE"));
    m_file->setObjectName(QStringLiteral("FILE1"));
    m_open = add(m_file, "OPEN1", QStringLiteral("&OPEN"));
    m_save = add(m_file, "SAVE1", QStringLiteral("&SAVE"));
    m_saveAs = add(m_file, "SAVEAS1", QStringLiteral("SAVE &AS"));
    // Disabling a menu's own action greys its title in the bar and leaves the entries' states
    // alone. monitoringStarted() enables the title, while SAVE and SAVE AS wait for
    // setMenuEnabled().
    m_file->menuAction()->setEnabled(false);
    m_save->setEnabled(false);
    m_saveAs->setEnabled(false);
    connect(m_open, &QAction::triggered, this, &TPMonitor::OPEN1Click);
    connect(m_save, &QAction::triggered, this, &TPMonitor::SAVE1Click);
    connect(m_saveAs, &QAction::triggered, this, &TPMonitor::SAVEAS1Click);

    m_device = bar->addMenu(QStringLiteral("&DEVICE"));
    m_device->setObjectName(QStringLiteral("Device2"));
    const Qt::Key keys[4] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4};
    for (int i = 0; i < 4; ++i) {
        // The & makes the digit the mnemonic. showSlotConnection() builds the same text again and
        // adds the active mark, so a change of the wording has to be made in both places.
        QAction* a = m_device->addAction(msg::TxtDevice + u'&' + QString::number(i + 1));
        // The final 1 is added after arg(), as "%11" would be read as place marker 11. The names
        // run from Device01 for slot 0 to Device31 for slot 3.
        a->setObjectName(QStringLiteral("Device%1").arg(i) + u'1');
        a->setShortcut(QKeySequence(Qt::CTRL | keys[i]));
        // The menu bar may be hidden or the menu closed: the short-cut works
        // anywhere in the window.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { RunBt0Click(i); });
        m_deviceItems[i] = a;
    }

    m_parameters = bar->addMenu(QStringLiteral("&PARAMETERS"));
    m_parameters->setObjectName(QStringLiteral("PARAMETER1"));
    m_upload = add(m_parameters, "UPLOAD1", QStringLiteral("&UPLOAD"));
    m_download = add(m_parameters, "DOWNLOAD1", QStringLiteral("&WRITE TO SELECTED DEVICE"));
    m_writeAll = add(m_parameters, "WRITEALL", QStringLiteral("WRITE TO &ALL CONNECTED DEVICE"));
    m_writeAll->setToolTip(QStringLiteral("Broadcast function"));
    m_writeAll->setStatusTip(QStringLiteral("Broadcast function"));
    // A QMenu does not show the tool tips of its entries unless this is switched on.
    m_parameters->setToolTipsVisible(true);
    m_parameters->addSeparator();
    m_rampSoak = add(m_parameters, "RampSoakprogram1", QStringLiteral("&RAMP SOAK PROGRAM"));
    m_menuLevelHide = add(m_parameters, "MenuLevelHide", QStringLiteral("&MENU PROPERTY SETTING"));
    m_parameters->menuAction()->setEnabled(false);
    for (QAction* a : {m_download, m_writeAll, m_rampSoak, m_menuLevelHide})
        a->setEnabled(false);
    connect(m_upload, &QAction::triggered, this, &TPMonitor::UPLOAD1Click);
    connect(m_download, &QAction::triggered, this, [this] { DOWNLOAD1Click(false); });
    connect(m_writeAll, &QAction::triggered, this, [this] { DOWNLOAD1Click(true); });
    // Signal to signal: the window only passes the request on. commandAvailable() looks for a
    // receiver of this signal before the entry may be enabled.
    connect(m_rampSoak, &QAction::triggered, this, &TPMonitor::rampSoakRequested);
    connect(m_menuLevelHide, &QAction::triggered, this, &TPMonitor::MenuLevelHideClick);

    m_view = bar->addMenu(QStringLiteral("&VIEW"));
    m_view->setObjectName(QStringLiteral("VIEW1"));
    m_setting = add(m_view, "SETTING1", QStringLiteral("&SETTING"));
    m_record = add(m_view, "RECORD1", QStringLiteral("&PV RECORD"));
    // A click toggles a checkable action by itself, so clicking the entry already checked would
    // clear its mark. SETTING1Click() and RECORD1Click() therefore set both marks explicitly.
    m_setting->setCheckable(true);
    m_record->setCheckable(true);
    m_view->menuAction()->setEnabled(false);
    connect(m_setting, &QAction::triggered, this, &TPMonitor::SETTING1Click);
    connect(m_record, &QAction::triggered, this, &TPMonitor::RECORD1Click);
    // The traffic window belongs to the main window; its shortcut works
    // while the VIEW menu waits for a connected controller.
    m_trafficAction = add(m_view, "TRAFFIC1", QStringLiteral("&TRAFFIC"));
    m_trafficAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    addAction(m_trafficAction);
    connect(m_trafficAction, &QAction::triggered, this, &TPMonitor::trafficRequested);

    m_exit = bar->addMenu(QStringLiteral("E&XIT"));
    m_exit->setObjectName(QStringLiteral("Close1"));
    m_closeOk = add(m_exit, "Close2", QStringLiteral("&OK"));
    // CANCEL gets no handler; choosing it just closes the menu.
    m_closeCancel = add(m_exit, "Cancel1", QStringLiteral("&CANCEL"));
    connect(m_closeOk, &QAction::triggered, this, &TPMonitor::Close2Click);
    OpenMenuBarOnF10(this);
}

QWidget* TPMonitor::buildDebugPanel(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("DebugPL"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(new QLabel(QStringLiteral("Device"), panel), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Sent"), panel), 0, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(QStringLiteral("Failed"), panel), 0, 2, Qt::AlignRight);
    // The diameter of the round clear buttons: 13 at a display height of 652, and never under 12.
    const int d = qMax(12, fontSize(14));
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::number(i + 1), panel), i + 1, 0);
        m_execCnt[i] = new QLabel(QStringLiteral("0"), panel);
        m_execCnt[i]->setObjectName(QStringLiteral("ExecCnt%1").arg(i));
        m_errCnt[i] = new QLabel(QStringLiteral("0"), panel);
        m_errCnt[i]->setObjectName(QStringLiteral("ErrCnt%1").arg(i));
        m_clrBt[i] = new ClickPanel(QString(), colours::Silver, panel);
        m_clrBt[i]->setObjectName(QStringLiteral("ClrBt%1").arg(i));
        m_clrBt[i]->setRound(true);
        m_clrBt[i]->setFixedSize(d, d);
        m_clrBt[i]->setToolTip(QStringLiteral("Clear the counts"));
        connect(m_clrBt[i], &ClickPanel::pressed, this, [this, i] { ClrBt0MouseDown(i); });
        grid->addWidget(m_execCnt[i], i + 1, 1, Qt::AlignRight);
        grid->addWidget(m_errCnt[i], i + 1, 2, Qt::AlignRight);
        grid->addWidget(m_clrBt[i], i + 1, 3);
    }
    // Adds one row below the four device rows: the caption spans the first two columns, the value
    // the last two. It returns the value label, which stays empty until refreshSlot() fills it.
    auto value = [&](int row, const char* name, const QString& caption) {
        grid->addWidget(new QLabel(caption, panel), row, 0, 1, 2);
        auto* l = new QLabel(panel);
        l->setObjectName(QLatin1String(name));
        grid->addWidget(l, row, 2, 1, 2, Qt::AlignRight);
        return l;
    };
    m_coldShow = value(5, "ColdShow", QStringLiteral("Cold Junction"));
    m_uv = value(6, "UV", QStringLiteral("Voltage"));
    m_coldMvShow = value(7, "ColdmVShow", QStringLiteral("C.J. Voltage"));
    // Hidden until setDebugPanelVisible() shows it together with the error line, which is a
    // separate widget in the side box.
    panel->hide();
    m_debugPanel = panel;
    return panel;
}

// ---------------------------------------------------------------- life cycle

void TPMonitor::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. It must not wipe a running session; only a show made by the program starts a new
    // one.
    if (e->spontaneous())
        return;
    // The trend and the last good values go together. Otherwise a slot whose first reading is an
    // error would be sampled with a value from the earlier session.
    m_trend.resetAll();
    m_lastGoodPv = {};
    // The code typed in an earlier session holds nothing now.
    m_pageModel->page.setText(QStringLiteral("PassEdit"), QString());
    m_pageModel->page.commit();
    m_link.ResetMonitorState();
    m_transfer->Reset();
    m_file->menuAction()->setEnabled(false);
    m_parameters->menuAction()->setEnabled(false);
    m_view->menuAction()->setEnabled(false);
    m_setting->setChecked(false);
    m_record->setChecked(false);
    setTrendVisible(false);
}

void TPMonitor::closeEvent(QCloseEvent* e)
{
    // A write job is not cut short unasked: the controller would be left
    // half written.
    const QString question = MonitorLink::RunningJobQuestion(m_s.job);
    // An empty question means that there is nothing to ask. With closeRequested set the user is
    // not asked again when closeWindow() brings the waiting close here a second time.
    if (!question.isEmpty() && !m_s.closeRequested) {
        if (!m_prompts.confirm(question)) {
            e->ignore();
            return;
        }
        m_link.CancelJob();
    }
    // While a request is outstanding the close waits for its reply or
    // time-out; the engine then calls closeWindow().
    if (!m_link.RequestClose()) {
        e->ignore();
        return;
    }
    // Reached only once RequestClose() has agreed. The menus, marks and trend are put back as in
    // monitoringStopped(), and the port is closed last, just before the event is accepted.
    m_timer1->stop();
    m_file->menuAction()->setEnabled(false);
    m_parameters->menuAction()->setEnabled(false);
    m_view->menuAction()->setEnabled(false);
    m_s.pageShown = false;
    m_trend.switchViewOff();
    m_setting->setChecked(false);
    m_record->setChecked(false);
    m_link.CloseMonitorPort();
    e->accept();
}

// Goes through closeEvent() again, so the close is accepted only if RequestClose() now returns
// true.
void TPMonitor::closeWindow() { close(); }

void TPMonitor::Close2Click() { close(); }

// ---------------------------------------------------------------- slot handlers

void TPMonitor::RunBt0Click(int slot)
{
    if (slot < 0 || slot >= 4)
        return;
    m_link.ToggleSlot(slot);
}

void TPMonitor::Adr0LbClick(int slot)
{
    // Only a connected slot that is not the active one can be selected; a click on any other
    // address does nothing.
    if (slot < 0 || slot >= 4 || !m_s.slotConnected[slot] || slot == m_s.activeSlot)
        return;
    m_link.SelectSlot(slot);
}

void TPMonitor::ComAddr0Change(int slot, int value)
{
    if (slot < 0 || slot >= 4)
        return;
    // The samples collected so far belong to the old address, so the curve of the active slot
    // starts afresh.
    if (m_s.slotConnected[slot] && slot == m_s.activeSlot)
        m_trend.resetSlot(slot);
    m_link.SetSlotAddress(slot, value);
}

void TPMonitor::ClrBt0MouseDown(int slot)
{
    if (slot < 0 || slot >= 4)
        return;
    m_link.ClearCounters(slot);
    m_execCnt[slot]->setText(QStringLiteral("0"));
    m_errCnt[slot]->setText(QStringLiteral("0"));
    // The error text belongs to all four slots. With counts 2, 3, 0, 0, clearing the first slot
    // leaves the message standing; clearing the second as well brings back the no-error text in
    // green.
    if (std::all_of(m_s.errorCount.begin(), m_s.errorCount.end(), [](int n) { return n == 0; })) {
        m_errMessage->setText(msg::TxtNoError);
        SetTextColour(m_errMessage, colours::Green);
    }
}

void TPMonitor::UPLOAD1Click()
{
    if (!m_transfer->StartUpload())
        return;
    // iconText() gives the caption without its mnemonic mark: "UPLOAD" for "&UPLOAD". The bar is
    // shown only after the start has succeeded, and jobEnded() or hideProgress() takes it away
    // again.
    setProgressShown(true, m_upload->iconText());
    setProgress(0);
}

void TPMonitor::OPEN1Click() { m_transfer->OpenFile(); }

void TPMonitor::SAVE1Click() { m_transfer->SaveFile(); }

void TPMonitor::SAVEAS1Click() { m_transfer->SaveAsFile(); }

void TPMonitor::DOWNLOAD1Click(bool broadcast)
{
    if (!m_transfer->StartDownload(broadcast))
        return;
    // The caption comes from the entry that was chosen, so the user sees whether one controller or
    // all connected ones are being written.
    setProgressShown(true, (broadcast ? m_writeAll : m_download)->iconText());
    setProgress(0);
}

// ---------------------------------------------------------------- trend

void TPMonitor::Timer1Timer()
{
    std::array<bool, 4> connected{};
    std::array<int, 4> pv{};
    for (int i = 0; i < 4; ++i) {
        connected[i] = m_s.slotConnected[i];
        const SlotState& st = m_s.slotState[i];
        // A PV word of 65531 without an error is stored as -5. If the next reading carries an
        // error, its word is ignored and -5 is sampled again. A slot that is not connected also
        // passes its last value, but with its connected flag false.
        if (connected[i] && st.pvError == 0)
            m_lastGoodPv[i] = SignedWord(st.pv);
        pv[i] = m_lastGoodPv[i];
    }
    // A false result ends the sampling; the timer runs again only after the next
    // monitoringStarted().
    if (!m_trend.sampleTick(connected, pv, m_s.activeSlot, m_trendView))
        m_timer1->stop();
}

void TPMonitor::RECORD1Click()
{
    // No commit is needed here, because setPageVisible() commits right after it and takes this
    // change along.
    m_pageModel->page.setVisible(QStringLiteral("SecurityPL"), false);
    setPageVisible(false);
    setTrendVisible(true);
    m_record->setChecked(true);
    m_setting->setChecked(false);
    // The curve is drawn afresh only if switchViewOn() returns true and there is a valid active
    // slot; before any selection the view is shown without a redraw. The view has been made
    // visible above, before it is drawn.
    if (m_trend.switchViewOn(m_s.activeSlot) && m_s.validSlot(m_s.activeSlot))
        m_trend.fullRedraw(m_s.activeSlot, *m_trendView);
}

void TPMonitor::SETTING1Click()
{
    // Only the KXC family gets the security panel. It is switched on before setPageVisible(),
    // whose commit covers both changes.
    if (m_s.activeFamily() == Family::KXC)
        m_pageModel->page.setVisible(QStringLiteral("SecurityPL"), true);
    setPageVisible(true);
    setTrendVisible(false);
    m_setting->setChecked(true);
    m_record->setChecked(false);
    // From here viewOn() should no longer hold the page back: showParameterPage() refuses to show
    // it while the trend view is on.
    m_trend.switchViewOff();
}

void TPMonitor::setTrendVisible(bool on)
{
    m_trendView->setVisible(on);
    // The position of the side box depends on the page and the trend together, so both setters
    // call this. In SETTING1Click() the page appears first while the trend still shows, which
    // leaves the box as a column; hiding the trend then turns it into a strip.
    placeSideBox();
}

void TPMonitor::placeSideBox()
{
    // isHidden() looks at the widget's own state. isVisible() would also be false while the main
    // window is not shown, and the box would land in the wrong row.
    const bool strip = !m_pageView->isHidden() && m_trendView->isHidden();
    const int row = strip ? RowStrip : RowTrend;
    int at = m_outer->indexOf(m_sideBox);
    // indexOf() gives -1 as long as the box has not been placed, which is the case on the call
    // from the constructor.
    if (at >= 0) {
        int r = 0, c = 0, rs = 0, cs = 0;
        m_outer->getItemPosition(at, &r, &c, &rs, &cs);
        // Already in the right row. Leaving here avoids a needless new layout, which would also
        // ask for another fit of the page.
        if (r == row)
            return;
        m_outer->removeWidget(m_sideBox);
    }
    if (strip) {
        m_sideLayout->setDirection(QBoxLayout::LeftToRight);
        // setFixedWidth() in the other branch sets both the minimum and the maximum width, so both
        // have to be released before the strip can span the window.
        m_sideBox->setMinimumWidth(0);
        m_sideBox->setMaximumWidth(QWIDGETSIZE_MAX);
        m_outer->addWidget(m_sideBox, RowStrip, 0, 1, 2);
    } else {
        m_sideLayout->setDirection(QBoxLayout::TopToBottom);
        m_sideBox->setFixedWidth(m_front->width());
        m_outer->addWidget(m_sideBox, RowTrend, 1);
    }
}

bool TPMonitor::eventFilter(QObject* watched, QEvent* e)
{
    // The filter only watches: the event always goes on to the base class. A resize counts for the
    // scroll area alone, since the client's size also follows from the page's own font.
    if (((watched == m_client || watched == m_pageView) && e->type() == QEvent::LayoutRequest)
        || (watched == m_scroll && e->type() == QEvent::Resize))
        scheduleFitPage();
    return QMainWindow::eventFilter(watched, e);
}

void TPMonitor::scheduleFitPage()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    // Queued, so that the fit runs after the present layout work is done, and several requests in
    // one round lead to a single fit.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the fit and not after it. The font change in fitPage() raises new layout
        // requests, and those must be able to schedule another look at the result.
        m_fitPending = false;
        fitPage();
    }, Qt::QueuedConnection);
}

void TPMonitor::fitPage()
{
    if (!m_pageView || m_pageView->isHidden() || !m_scroll)
        return;
    // The room: the scroll area less a vertical scroll bar's width, so that
    // the bar may come without the page being cut at the right.
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    const int gap = m_outer->contentsMargins().left();
    const QSize room(m_scroll->width() - bar - 2 * gap, m_scroll->height());
    // Everything but the page: the slots, the front panel, the strip below.
    const int rest = m_client->minimumSizeHint().height() - m_pageView->minimumSizeHint().height();
    // The page's natural size at its present font. Its ratio to the room gives the first estimate
    // of the new font.
    const QSize page = m_pageView->sizeHint();
    const qreal points = m_pageView->font().pointSizeF();
    // These four values decide the fit. If they equal the ones stored at the end of the last fit
    // there is nothing to do, and this is what ends the chain of layout requests caused by the fit
    // itself.
    const PageFit seen{room, page, rest, points};
    if (seen == m_lastFit || room.width() <= 0 || page.isEmpty())
        return;

    // A page never zooms below 8 points or 90 % of the window's text (less
    // would leave the fullest page a strip at the left), nor above 1.6 times
    // it, and moves in half points.
    const qreal base = font().pointSizeF();
    const qreal lowest = std::max(8.0, std::ceil(base * 0.9 * 2) / 2), highest = base * 1.6;
    // The gap counts twice, for the top and the bottom margin. The result can be negative in a low
    // window; the factor is then negative too, and the clamp below settles on the lowest size.
    const int roomHeight = room.height() - rest - 2 * gap;
    auto fits = [&](const QSize& s) { return s.width() <= room.width() && s.height() <= roomHeight; };
    // Texts and boxes grow about in step with the font.
    const qreal factor = std::min(qreal(room.width()) / page.width(), qreal(roomHeight) / page.height());
    // Rounded down to half points. At 9 points, a 600 x 400 page in a room of 750 x 480 has
    // factors 1.25 and 1.2; the smaller one gives 9 * 1.2 * 2 = 21.6, so 21 halves or 10.5 points.
    qreal want = std::clamp(std::floor(points * factor * 2) / 2, lowest, highest);
    auto apply = [&](qreal pt) {
        if (m_pageView->font().pointSizeF() == pt)
            return;
        QFont f = m_pageView->font();
        f.setPointSizeF(pt);
        m_pageView->setFont(f);
    };
    apply(want);
    // The estimate can be slightly too large, as margins and frames do not scale with the font.
    // The size goes down by half a point until the page fits or the lowest size is reached; beyond
    // that the scroll area has to help.
    while (want > lowest && !fits(m_pageView->sizeHint())) {
        want = std::max(lowest, want - 0.5);
        apply(want);
    }
    // Stores the page as it is after the change, not as it was measured on entry. The layout
    // request that follows then meets equal values and stops.
    m_lastFit = {room, m_pageView->sizeHint(), rest, want};
}

void TPMonitor::setPageVisible(bool on)
{
    // The model's ParaPL flag and the widget are switched together, so that model and screen agree
    // on whether the page is shown.
    m_pageModel->page.setVisible(QStringLiteral("ParaPL"), on);
    m_pageModel->page.commit();
    m_pageView->setVisible(on);
    placeSideBox();
}

// ---------------------------------------------------------------- MonitorView

void TPMonitor::setRunLed(int slot, LedColour colour)
{
    if (slot >= 0 && slot < 4)
        m_slots[slot]->runLed->setColour(LedQColor(colour));
}

void TPMonitor::showSlotConnection(int slot, bool connected)
{
    if (slot < 0 || slot >= 4)
        return;
    SlotPanel* p = m_slots[slot];
    // The active mark is added to a freshly built text, so repeated calls do not pile it up.
    m_deviceItems[slot]->setText(msg::TxtDevice + u'&' + QString::number(slot + 1)
                                 + (connected ? msg::TxtActive : QString()));
    p->runButton->setText(connected ? msg::TxtCancel : msg::TxtConnect);
    p->addressPanel->setColour(connected ? colours::SkyBlue : colours::Grey);
    p->runLed->setColour(connected ? colours::Lime : colours::Grey);
    // The address cannot be edited while the slot is connected.
    p->address->setLocked(connected);
    if (connected) {
        // A new connection starts with an empty curve. The values themselves are left to the
        // refreshes that follow the first replies, so nothing else is touched here.
        m_trend.resetSlot(slot);
        return;
    }
    // Back to the look of a slot that was never connected: no PV or SV, as
    // a number there would read as measured.
    p->pv->clear();
    p->setPvFontFactor(10);
    p->sv->clear();
    p->unit->clear();
    for (int k = 0; k < 2; ++k) {
        p->outGauge[k]->setValue(0);
        p->outGauge[k]->hide();
        p->outLabel[k]->hide();
    }
    p->statusPanel->hide();
    for (int k = 0; k < 3; ++k) {
        p->alarmLed[k]->setColour(colours::Silver);
        p->alarmLed[k]->hide();
        p->alarmLabel[k]->hide();
    }
    p->eventLed[0]->setColour(colours::Silver);
    p->eventLed[1]->setColour(colours::Silver);
    p->ct1->setText(QStringLiteral("CT1 = 0A"));
    // Also removes the yellow that markActiveSlot() gives the active slot's panel.
    p->setColour(colours::Silver);
}

void TPMonitor::markActiveSlot(int oldSlot, int newSlot)
{
    // Another controller: nothing typed for the previous one may stay.
    if (newSlot != oldSlot) {
        m_pageView->ShowControllerValues(true);
        // Nothing of the previous controller may be acted on: the page
        // stays disabled until the new controller's page has been read.
        m_pageView->setEnabled(false);
    }
    // Either number may lie outside 0 to 3 when there is no such slot. The old panel is reset
    // first: if both numbers are equal, the panel ends up yellow, which the reverse order would
    // undo.
    if (oldSlot >= 0 && oldSlot < 4)
        m_slots[oldSlot]->setColour(colours::Silver);
    if (newSlot >= 0 && newSlot < 4)
        m_slots[newSlot]->setColour(colours::Yellow);
    // The family is read from m_s and not from newSlot, so the state must already name the new
    // active slot when this is called.
    enableCommand(m_menuLevelHide, m_s.activeFamily() == Family::KX3);
}

void TPMonitor::MenuLevelHideClick()
{
    // The menu entry is meant for a KX3 only; the family is tested again at the click because the
    // active slot may have changed since the entry was enabled.
    if (m_s.activeFamily() != Family::KX3)
        return;
    emit menuPropertyRequested();
}

void TPMonitor::showFrontPanel(Family model)
{
    m_front->showModel(model);
    // The values are filled in after the model has been switched. With no active or connected slot
    // this does nothing, and the panel keeps the plain look of the model.
    refreshActiveFrontPanel();
}

void TPMonitor::clearFrontPanel()
{
    m_front->clear();
    m_front->showModel(Family::None);
    setPageVisible(false);
    setTrendVisible(false);
    for (int k = 0; k < 2; ++k) {
        m_outLabel[k]->hide();
        m_outGauge[k]->hide();
    }
}

void TPMonitor::showErrorMessage(const QString& text, bool red)
{
    m_errMessage->setText(text);
    // Without red the label keeps the colour it has; the green comes back only through
    // ClrBt0MouseDown().
    if (red)
        SetTextColour(m_errMessage, colours::Red);
    // The status line names the line and the controller the failure was
    // counted for, so a silent address is found without the debug panel.
    if (std::exchange(m_refusalWaitsForText, false))
        tellRefusedWrite(text);
    // Taken and reset in one step, so that a failed slot noted by showCounters() is named in one
    // message only. The next text without a new failure goes to the status line as it stands.
    const int slot = std::exchange(m_failedSlot, -1);
    if (m_s.validSlot(slot)) {
        const QString line = m_parts.lineName ? m_parts.lineName() : QString();
        // The address is written as two hexadecimal digits in capitals: slot address 10 reads
        // "address 0AH". The name of the line comes in front of it if lineName is set and gives
        // one.
        const QString where = QStringLiteral("address %1H").arg(
            QStringLiteral("%1").arg(m_s.slotAddress[slot], 2, 16, QLatin1Char('0')).toUpper());
        showStatus((line.isEmpty() ? where : line + u' ' + where) + QStringLiteral(": ") + text.trimmed());
        return;
    }
    showStatus(text);
}

// Sorts refused writes by when their wording arrives. For ErrWriteCompare only a flag is set, and
// the next showErrorMessage() passes its text to tellRefusedWrite(); for other errors the wording
// is already in m_errMessage and is used at once.
void TPMonitor::writeFinished(int /*reg*/, int errorState)
{
    if (errorState == ErrNone)
        return;
    // A refused echo is reported after this; an exception was reported
    // before it, with the refusal's words.
    if (errorState == ErrWriteCompare)
        m_refusalWaitsForText = true;
    else
        tellRefusedWrite(m_errMessage->text());
}

void TPMonitor::tellRefusedWrite(const QString& why)
{
    // Entered on purpose, a value the controller would not take must not
    // just vanish when the page shows the controller's value again.
    const QString what = m_pageView->lastEdited();
    const QString value = m_pageView->lastEditedText();
    // Without a name for the last edited field the sentence speaks of the value in general, so no
    // empty name or number appears in the box.
    const QString head = what.isEmpty() ? QStringLiteral("The value was not written")
                                        : QStringLiteral("%1 %2 was not written").arg(what, value);
    const QString text = head + QStringLiteral(": ") + why.trimmed()
        + QStringLiteral(".\nThe page shows the controller's value again.");
    // Told once the engine has finished with the reply: a box waits for
    // the user, and the engine must not wait inside its reply handling.
    QTimer::singleShot(0, this, [this, text] { m_prompts.message(text, windowTitle()); });
}

void TPMonitor::showStatus(const QString& text)
{
    // The text disappears by itself after StatusMs milliseconds; a newer message replaces it
    // earlier.
    statusBar()->showMessage(text.trimmed(), StatusMs);
}

// Copies the link's counts to the debug panel and notes which slot has just failed. It has to run
// before showErrorMessage() for the same failure, which uses up that note.
void TPMonitor::showCounters()
{
    for (int i = 0; i < 4; ++i) {
        // A failure just counted: the error message that follows is this
        // slot's.
        if (m_s.errorCount[i] > m_shownErrors[i])
            m_failedSlot = i;
        // Stored when the count falls as well: once a clear from 3 to 0 has been shown here, the
        // next failure, 1, is again above the stored value.
        m_shownErrors[i] = m_s.errorCount[i];
        m_execCnt[i]->setText(QString::number(m_s.execCount[i]));
        m_errCnt[i]->setText(QString::number(m_s.errorCount[i]));
    }
}

void TPMonitor::slotValuesUpdated(int slot, int kind) { refreshSlot(slot, kind); }

// Ends the waiting state that markActiveSlot() began. The slot is refreshed with kind 0, which
// matches none of the special kinds in refreshSlot(), so only outputs, status and the status panel
// are brought up to date.
void TPMonitor::pageReadCompleted()
{
    m_pageView->ShowControllerValues(false);
    // A page can still arrive for the previous controller after the user has changed slots. It
    // then leaves the page disabled, so its values cannot be edited for the wrong controller.
    m_pageView->setEnabled(m_s.pageSlot == m_s.activeSlot);
    // The page brings the KX3 option word and output configuration, which
    // decide what the active slot shows.
    if (m_s.validSlot(m_s.activeSlot) && m_s.slotConnected[m_s.activeSlot])
        refreshSlot(m_s.activeSlot, 0);
}

void TPMonitor::monitoringStarted(int /*slot*/)
{
    m_file->menuAction()->setEnabled(true);
    m_parameters->menuAction()->setEnabled(true);
    m_view->menuAction()->setEnabled(true);
    // Monitoring begins with the parameter page and not with the trend. The page itself is shown
    // by showParameterPage().
    m_setting->setChecked(true);
    m_record->setChecked(false);
    m_timer1->start();
}

void TPMonitor::monitoringStopped()
{
    m_timer1->stop();
    m_file->menuAction()->setEnabled(false);
    m_parameters->menuAction()->setEnabled(false);
    m_view->menuAction()->setEnabled(false);
    m_s.pageShown = false;
    m_trend.switchViewOff();
    m_setting->setChecked(false);
    m_record->setChecked(false);
}

// Tells whether a command has a receiver. The ramp/soak and menu property entries only emit a
// signal, so without a connection they would do nothing when chosen, and enableCommand() keeps
// them grey.
bool TPMonitor::commandAvailable(const QAction* a) const
{
    // The ramp/soak and menu windows are opened by whoever connects their
    // requests.
    if (a == m_rampSoak)
        return isSignalConnected(QMetaMethod::fromSignal(&TPMonitor::rampSoakRequested));
    if (a == m_menuLevelHide)
        return isSignalConnected(QMetaMethod::fromSignal(&TPMonitor::menuPropertyRequested));
    return true;
}

// Switching off always works; switching on works only for a command that is available. The
// receivers must therefore be connected before the entry is enabled, as a later connection does
// not enable it.
void TPMonitor::enableCommand(QAction* a, bool on) { a->setEnabled(on && commandAvailable(a)); }

void TPMonitor::setMenuEnabled(MonitorMenu menu, bool on)
{
    switch (menu) {
    case MonitorMenu::File:
        m_file->menuAction()->setEnabled(on);
        break;
    case MonitorMenu::Parameters:
        m_parameters->menuAction()->setEnabled(on);
        break;
    case MonitorMenu::View:
        m_view->menuAction()->setEnabled(on);
        break;
    case MonitorMenu::Save:
        // SAVE, SAVE AS and the two write commands pass commandAvailable() unconditionally, so
        // they simply follow the flag.
        enableCommand(m_save, on);
        break;
    case MonitorMenu::SaveAs:
        enableCommand(m_saveAs, on);
        break;
    case MonitorMenu::Upload:
        m_upload->setEnabled(on);
        break;
    case MonitorMenu::Download:
        enableCommand(m_download, on);
        break;
    case MonitorMenu::WriteAll:
        enableCommand(m_writeAll, on);
        break;
    case MonitorMenu::RampSoak:
        enableCommand(m_rampSoak, on);
        break;
    case MonitorMenu::MenuLevelHide:
        // Only a KX3 has these menu attributes.
        enableCommand(m_menuLevelHide, on && m_s.activeFamily() == Family::KX3);
        break;
    }
}

void TPMonitor::setProgressShown(bool on, const QString& caption)
{
    // The caption counts only when the box is shown; hideProgress() leaves it out and the old text
    // stays, unseen.
    if (on)
        m_progressLb->setText(caption);
    m_progressBox->setVisible(on);
}

// QProgressBar ignores a value outside its range. Thanks to the clamp 1200 shows as a full bar and
// -5 as an empty one, where the bar would otherwise stand still.
void TPMonitor::setProgress(int position) { m_progressBar->setValue(qBound(0, position, 1000)); }

void TPMonitor::hideProgress() { setProgressShown(false); }

bool TPMonitor::showParameterPage()
{
    // The user has chosen the trend, and a page that arrives must not push it aside. The caller
    // learns from the result whether the page was shown.
    if (m_trend.viewOn())
        return false;
    setPageVisible(true);
    return true;
}

void TPMonitor::portOpenFailed(const QString& text) { m_prompts.error(text); }
// Every slot is back on "Connect"; the box says why, and a connect once the
// device is back opens the port again.
void TPMonitor::portLost(const QString& text) { m_prompts.error(text); }

void TPMonitor::jobEnded(const JobReport& report)
{
    // The parameter buffer's jobs are this window's; the ramp/soak and menu
    // windows tell about their own. A completed upload has its message.
    const bool ours = report.kind == JobKind::Upload || report.kind == JobKind::Download
        || report.kind == JobKind::Broadcast;
    if (!ours)
        return;
    // The progress goes first, so that it is not left standing behind a message box, and it also
    // goes for the endings that get no message here.
    hideProgress();
    if (report.end == JobEnd::PortLost || (report.completed() && report.kind == JobKind::Upload))
        return;  // the lost port has its own message
    // No box is opened during a requested close or in a hidden window, where it would wait for an
    // answer and hold things up.
    if (!m_s.closeRequested && isVisible())
        m_prompts.message(report.text);
}

// ---------------------------------------------------------------- PageHost

void TPMonitor::showPasswordDialog()
{
    // The dialog is not modal and may already be open behind another window. show() alone would
    // then change nothing, so it is also raised and activated.
    m_password->show();
    m_password->raise();
    m_password->activateWindow();
}

void TPMonitor::setDebugPanelVisible(bool on)
{
    m_debugPanel->setVisible(on);
    m_errMessage->setVisible(on);
}

void TPMonitor::focusPasswordField()
{
    // findChild() searches all levels and compares the whole name, so the dialog's own PassEdit1
    // is not taken for this field. It gives null if the page has no such field, and nothing
    // happens then.
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("PassEdit"))) {
        edit->clear();  // a code is typed afresh each time
        edit->setFocus();
    }
}

// ---------------------------------------------------------------- slot display

void TPMonitor::refreshSlot(int slot, int kind)
{
    // The kind tells which reading has just arrived and limits what is renewed: 3 and 5 bring PV
    // and SV, 6 the voltages and the cold junction, 7 the KX3 cold junction voltage and 8 the SV
    // of a running program. Outputs and status are renewed for every kind. A late reading for a
    // slot already disconnected is dropped, so its cleared panel stays empty.
    if (!m_s.validSlot(slot) || !m_s.slotConnected[slot])
        return;
    const SlotState& st = m_s.slotState[slot];
    const SlotState* active = m_s.activeState();
    const bool isActive = slot == m_s.activeSlot;
    // Works out visibility, colours and texts in one place. The heat/cool setting is taken from
    // the active slot, or as 0 without one, even when another slot is drawn.
    const SlotDisplay d = SlotDisplay::For(st, m_s.page.outputConfig, active ? active->heatCool : 0,
                                           m_s.page.remoteType);
    SlotPanel* p = m_slots[slot];

    if (kind == 3 || kind == 5)
        applyPvSv(slot);
    // While a program runs, its SV is written here alone; applyPvSv() leaves the SV untouched for
    // that time, so the two do not overwrite each other.
    if (kind == 8 && st.programRunning != 0) {
        p->sv->setText(st.svText);
        if (isActive)
            m_front->setSvText(st.svText, st.programDisplayMode == 2 ? 24 : 26);
    }
    if (IsServed(st.slotFamily)) {
        applyOutputs(slot, d);
        // With a status byte of 255 the alarm LEDs and the unit keep what they show; outputs and
        // the status panel are still renewed.
        if (st.statusByte != 255)
            applyStatus(slot, d);
        applyStatusPanel(slot, d);
    }
    // The debug panel has only one set of these values, so it follows the active slot and ignores
    // readings of the others.
    if (isActive && kind == 6 && !st.restricted()) {
        m_uv->setText(QString::number(st.inputVoltage));
        m_coldShow->setText(FormatScaled(st.coldJunction, 1));
        m_coldMvShow->setText(FormatScaled(st.coldJunctionMv, 1));
    }
    if (isActive && kind == 7 && st.slotFamily == Family::KX3)
        m_coldMvShow->setText(FormatScaled(st.coldJunctionMv, 1));
}

void TPMonitor::applyPvSv(int slot)
{
    const SlotState& st = m_s.slotState[slot];
    SlotPanel* p = m_slots[slot];
    p->setPvFontFactor(st.pvFontFactor);
    p->pv->setText(st.pvText);
    // Only without a running program. Otherwise a plain PV/SV reading would replace the program's
    // SV that refreshSlot() has written.
    if (st.programRunning == 0)
        p->sv->setText(st.svText);
    if (slot != m_s.activeSlot)
        return;
    // The slot panel gets the text alone; the front panel is also told whether the text stands for
    // an error and not for a measured value.
    m_front->setPvText(st.pvText, st.pvError != 0);
    if (st.programRunning == 0) {
        m_front->setSvText(st.svText, 26);
        // A program has ended: the SV box returns in place of its display.
        m_pageModel->decoder.ProgramDisplayEnded();
    }
}

void TPMonitor::applyOutputs(int slot, const SlotDisplay& d)
{
    const SlotState& st = m_s.slotState[slot];
    SlotPanel* p = m_slots[slot];
    const bool isActive = slot == m_s.activeSlot;
    const int values[2] = {st.output1, st.output2};
    for (int k = 0; k < 2; ++k) {
        // Cooling outputs are blue and heating outputs red; the gauge bars use the lighter sky
        // blue and fuchsia for the same distinction.
        const QColor labelInk = d.outputCool[k] ? colours::Blue : colours::Red;
        const QColor bar = d.outputCool[k] ? colours::SkyBlue : colours::Fuchsia;
        p->outLabel[k]->setVisible(d.outputShown[k]);
        p->outGauge[k]->setVisible(d.outputShown[k]);
        SetTextColour(p->outLabel[k], labelInk);
        p->outGauge[k]->setForeColour(bar);
        p->outGauge[k]->setValue(values[k]);
        // The active slot's outputs appear twice, small in its panel and large in the side box.
        // Other slots must not touch the large ones.
        if (isActive) {
            m_outLabel[k]->setVisible(d.outputShown[k]);
            m_outGauge[k]->setVisible(d.outputShown[k]);
            SetTextColour(m_outLabel[k], labelInk);
            m_outGauge[k]->setForeColour(bar);
            m_outGauge[k]->setValue(values[k]);
        }
    }
    // Only decides which alarms are shown. Their colour comes from applyStatus(), which may be
    // skipped when no usable status is there.
    for (int k = 0; k < 3; ++k) {
        p->alarmLed[k]->setVisible(d.alarmShown[k]);
        p->alarmLabel[k]->setVisible(d.alarmShown[k]);
    }
}

void TPMonitor::applyStatus(int slot, const SlotDisplay& d)
{
    SlotPanel* p = m_slots[slot];
    for (int k = 0; k < 3; ++k)
        p->alarmLed[k]->setColour(d.alarmLit[k] ? colours::Red : colours::Silver);
    p->unit->setText(d.unitText);
    // The front panel shows one controller, so only the active slot's status may reach it.
    if (slot == m_s.activeSlot)
        m_front->applyStatus(d);
}

void TPMonitor::applyStatusPanel(int slot, const SlotDisplay& d)
{
    const SlotState& st = m_s.slotState[slot];
    SlotPanel* p = m_slots[slot];
    // Only the KX3 has the status panel. It is hidden explicitly because the slot may have held a
    // KX3 before.
    if (st.slotFamily != Family::KX3) {
        p->statusPanel->hide();
        return;
    }
    p->statusPanel->setVisible(d.statusPanelShown);
    for (int k = 0; k < 3; ++k) {
        p->eventLed[k]->setVisible(d.eventShown[k]);
        p->eventLabel[k]->setVisible(d.eventShown[k]);
        p->eventLed[k]->setColour(d.eventLit[k] ? colours::Red : colours::Silver);
    }
    p->ct1->setVisible(d.ct1Shown);
    p->ct2->setVisible(d.ct2Shown);
    p->remote->setVisible(d.remoteShown);
    p->ct1->setText(d.ct1Text);
    p->ct2->setText(d.ct2Text);
    p->remote->setText(d.remoteText);
}

void TPMonitor::refreshActiveFrontPanel()
{
    const SlotState* a = m_s.activeState();
    // Called also while no slot is active or the slot is no longer connected; the front panel then
    // stays as showModel() left it.
    if (!a || !m_s.slotConnected[m_s.activeSlot])
        return;
    // Nothing of the previous controller may linger: its LEDs go grey until
    // this one's status arrives.
    m_front->clear();
    m_front->setPvText(a->pvText, a->pvError != 0);
    m_front->setSvText(a->svText, 26);
    if (IsServed(a->slotFamily)) {
        // Here the drawn slot is the active one, so its own heat/cool setting is passed, the same
        // value refreshSlot() would take.
        const SlotDisplay d = SlotDisplay::For(*a, m_s.page.outputConfig, a->heatCool, m_s.page.remoteType);
        applyOutputs(m_s.activeSlot, d);
        // At 255 the LEDs stay as clear() left them, until a later refreshSlot() brings a status.
        if (a->statusByte != 255)
            m_front->applyStatus(d);
    }
}

}  // namespace kx
