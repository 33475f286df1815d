#include "TTraffic.h"

#include "monitor/link/RegisterNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kx {

namespace {
// Window size at the design height; it fits a 1024 x 768 screen.
constexpr int DesignWidth = 960;
constexpr int DesignWindowHeight = 600;
// What a cell adds around its text: the focus frame's margins and a gap.
constexpr int ColumnPadding = 14;
}  // namespace

TTraffic::TTraffic(TrafficTap& tap, UserPrompts& prompts, int displayHeight, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tap(tap), m_prompts(prompts), m_log(&RegisterNames::Lookup)
{
    setObjectName(QStringLiteral("Traffic"));
    setWindowTitle(QStringLiteral("TRAFFIC"));
    setAttribute(Qt::WA_QuitOnClose, false);

    const int h = std::max(displayHeight, DesignHeight);
    QFont f = font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * h / DesignHeight);
    setFont(f);

    auto* top = new QHBoxLayout;
    m_pause = new QPushButton(QStringLiteral("&Pause"), this);
    m_pause->setObjectName(QStringLiteral("PauseBt"));
    m_pause->setCheckable(true);
    auto* clear = new QPushButton(QStringLiteral("C&lear"), this);
    clear->setObjectName(QStringLiteral("ClearBt"));
    auto* copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("CopyBt"));
    auto* save = new QPushButton(QStringLiteral("&Save..."), this);
    save->setObjectName(QStringLiteral("SaveBt"));

    auto* linkLabel = new QLabel(QStringLiteral("Lin&k"), this);
    m_link = new QComboBox(this);
    m_link->setObjectName(QStringLiteral("LinkFilter"));
    m_link->addItem(QStringLiteral("both"), int(TrafficLink::None));
    m_link->addItem(QStringLiteral("main"), int(TrafficLink::Main));
    m_link->addItem(QStringLiteral("second"), int(TrafficLink::Second));
    linkLabel->setBuddy(m_link);
    auto* stationLabel = new QLabel(QStringLiteral("S&tation"), this);
    m_station = new QSpinBox(this);
    m_station->setObjectName(QStringLiteral("StationFilter"));
    m_station->setRange(-1, 255);
    m_station->setSpecialValueText(QStringLiteral("all"));
    m_station->setValue(-1);
    stationLabel->setBuddy(m_station);
    m_errorsOnly = new QCheckBox(QStringLiteral("&Errors only"), this);
    m_errorsOnly->setObjectName(QStringLiteral("ErrorsOnly"));

    top->addWidget(m_pause);
    top->addWidget(clear);
    top->addSpacing(12);
    top->addWidget(linkLabel);
    top->addWidget(m_link);
    top->addWidget(stationLabel);
    top->addWidget(m_station);
    top->addWidget(m_errorsOnly);
    top->addStretch();
    top->addWidget(copy);
    top->addWidget(save);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("TrafficView"));
    m_view->setModel(&m_log);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights: the view never measures 100,000 rows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setStretchLastSection(true);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(font().pointSizeF());
    m_view->setFont(fixed);
    m_view->verticalHeader()->setDefaultSectionSize(QFontMetrics(fixed).height() + 4);
    // Each column as wide as its widest usual text in the font it is drawn
    // in (a "fixed" font need not have equal advances), or its header.
    const QFontMetrics cells(fixed);
    const QFontMetrics heads(m_view->horizontalHeader()->font());
    const char* const samples[TrafficLog::ColumnCount] = {
        "00:00:00.000", "99999", "second", "received", "247", "67",
        "reply 8 words: 0000 0000 0000 0000 0000 0000 0000 0000", "LRC wrong", "Received Data Timeout !",
        "3A 30 31 30 33 34 37 30 30 30 30 30 32", "::010347000002B3"};
    for (int c = 0; c < TrafficLog::ColumnCount; ++c) {
        const QString head = m_log.headerData(c, Qt::Horizontal).toString();
        m_view->setColumnWidth(c, std::max(cells.horizontalAdvance(QString::fromUtf8(samples[c])),
                                           heads.horizontalAdvance(head) + heads.height())
                                      + ColumnPadding);
    }

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Summary"));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_view, 1);
    lay->addWidget(m_summary);

    connect(m_pause, &QPushButton::clicked, this, &TTraffic::PauseBtClick);
    connect(clear, &QPushButton::clicked, this, &TTraffic::ClearBtClick);
    connect(copy, &QPushButton::clicked, this, &TTraffic::CopyBtClick);
    connect(save, &QPushButton::clicked, this, &TTraffic::SaveBtClick);
    connect(m_link, &QComboBox::currentIndexChanged, this, &TTraffic::FilterChanged);
    connect(m_station, &QSpinBox::valueChanged, this, &TTraffic::FilterChanged);
    connect(m_errorsOnly, &QCheckBox::toggled, this, &TTraffic::FilterChanged);
    auto* copyKey = new QShortcut(QKeySequence::Copy, m_view);
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &TTraffic::CopyBtClick);

    // Following the end: only while the view sits at its bottom when rows
    // come in; scrolling up stops it, scrolling back down resumes it.
    QScrollBar* bar = m_view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) { m_follow = v >= bar->maximum(); });
    connect(&m_log, &QAbstractItemModel::rowsAboutToBeInserted, this, [this, bar] {
        m_follow = m_follow && bar->value() >= bar->maximum();
    });
    // A resize or new rows change the range without moving the bar: while
    // following, the bar goes with the end.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_follow)
            bar->setValue(max);
    });
    connect(&m_log, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_follow)
            m_view->scrollToBottom();
    });
    connect(&m_log, &QAbstractItemModel::modelReset, this, [this] {
        if (m_follow)
            m_view->scrollToBottom();
    });
    connect(&m_log, &TrafficLog::countsChanged, this, &TTraffic::updateSummary);
    // The rates fall to zero when a line goes quiet, with no batch to say so.
    auto* summaryTimer = new QTimer(this);
    connect(summaryTimer, &QTimer::timeout, this, &TTraffic::updateSummary);
    summaryTimer->start(1000);

    // At the design height the window fits 1024 x 768; a taller display
    // makes it larger, never beyond the screen.
    QSize size(DesignWidth * h / DesignHeight, DesignWindowHeight * h / DesignHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    updateSummary();
    m_tap.setObserver(&m_log);
}

// The log dies with the window, so the tap must not keep pointing to it. An observer set by
// someone else in the meantime is left in place.
TTraffic::~TTraffic()
{
    if (m_tap.observer() == &m_log)
        m_tap.setObserver(nullptr);
}

void TTraffic::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (m_tap.observer() != &m_log)
        m_log.captureResumed();
    m_tap.setObserver(&m_log);
}

void TTraffic::keyPressEvent(QKeyEvent* e)
{
    // Esc closes the window as it closes a dialog.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TTraffic::closeEvent(QCloseEvent* e)
{
    // Closed, the window stops listening; what it kept stays for the next
    // time it is shown.
    if (m_tap.observer() == &m_log)
        m_tap.setObserver(nullptr);
    QWidget::closeEvent(e);
}

void TTraffic::PauseBtClick()
{
    // The button has already toggled when clicked arrives, so isChecked() is the new state.
    m_log.setPaused(m_pause->isChecked());
    m_pause->setText(m_log.paused() ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    // Needed for pausing, which sends no count signal of its own.
    updateSummary();
}

void TTraffic::ClearBtClick()
{
    m_log.clear();
    // Set after the clear, because the reset can move the scroll bar and so change the flag.
    // Paused stays paused.
    m_follow = true;
}

void TTraffic::CopyBtClick()
{
    QList<int> rows;
    for (const QModelIndex& i : m_view->selectionModel()->selectedRows())
        rows << i.row();
    // The selection comes in no fixed order; sorting by row gives the text the order of the table.
    std::sort(rows.begin(), rows.end());
    // With nothing selected the clipboard keeps what it had.
    if (rows.isEmpty())
        return;
    QApplication::clipboard()->setText(m_log.traceText(rows));
}

void TTraffic::SaveBtClick()
{
    QString path = m_prompts.saveFileName(
        QStringLiteral("Traffic as text (*.txt)|*.TXT|Traffic as CSV (*.csv)|*.CSV"), QStringLiteral("Save traffic"));
    if (path.isEmpty())
        return;
    // The log picks the format by the ending, so a name with neither ending gets .txt: run.log
    // becomes run.log.txt, while run.CSV stays and is saved as CSV.
    if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)
        && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".txt");
    QString error;
    if (!m_log.save(path, &error))
        m_prompts.error(QStringLiteral("%1: %2").arg(path, error));
}

// Any change in one of the three controls builds the whole filter anew, which resets the model and
// with it the selection.
void TTraffic::FilterChanged()
{
    TrafficLog::Filter f;
    f.link = TrafficLink(m_link->currentData().toInt());
    f.station = m_station->value();
    f.errorsOnly = m_errorsOnly->isChecked();
    m_log.setFilter(f);
    // Goes to the newest matching row even if the user had scrolled up, and follows from there.
    m_follow = true;
    m_view->scrollToBottom();
}

// The rate depends on the time of the call, so the text can change without any new frame.
void TTraffic::updateSummary()
{
    m_summary->setText(m_log.summary());
}

}  // namespace kx
