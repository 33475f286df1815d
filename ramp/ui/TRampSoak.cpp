/*
 * Runs the ramp/soak programmer window: it shows one program as a grid of patterns and steps,
 * edits single cells beside it, draws the curve and starts transfers and file operations. A read,
 * a loaded file or an edit changes the shared program first; the grid, editor and picture are then
 * refreshed from it. Transfers finish later, through the callbacks the constructor hands to the
 * transfer object. The grid code counts a title row and title column as 0, so data cells start at
 * 1, while the table widget counts them from 0. Closing asks first when changes are unsaved.
 */
#include "TRampSoak.h"

#include "monitor/params/ParamTransfer.h"

#include "monitor/ui/TargetLabel.h"

#include "ramp/RampCurve.h"
#include "ramp/RampProgramFile.h"
#include "ramp/RampSoakProgram.h"
#include "ramp/RampTexts.h"
#include "ramp/RampTransfer.h"

#include "codec/FrameCodec.h"
#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "codec/ui/DisplayScale.h"
#include "codec/ui/PickList.h"
#include "monitor/link/MonitorLink.h"
#include "monitor/link/MonitorLinkState.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kx {

namespace {

// Column widths of the grid (title column first) and its row height.
constexpr int ColumnWidths[17] = {75, 53, 55, 55, 54, 52, 54, 50, 54, 52, 53, 55, 55, 55, 54, 55, 58};
constexpr int RowHeight = 20;
// Also the caption of this window's message boxes, so the placeholder for the modified mark is
// added only where the window title is set.
const QString Title = QStringLiteral("Ramp Soak programer");
// Largest set value a 16-bit step word can carry, in tenths.
constexpr int MaxSetValue = 32767;

// Gives the widget its object name and returns the same pointer with its own type, so that
// creating, naming and storing fit in one expression.
template <class T>
T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

// The transfer, program and monitor state are held by reference and must outlive the window. An
// empty `screen` means that the real screen is measured when the controls are placed.
TRampSoak::TRampSoak(RampTransfer& transfer, RampSoakProgram& program, const MonitorLinkState& state,
                     UserPrompts& prompts, QSize screen, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      m_transfer(transfer), m_program(program), m_s(state), m_prompts(prompts), m_screen(screen)
{
    setObjectName(QStringLiteral("RampSoak"));
    // Qt shows its modified mark at [*] while setWindowModified is on; setModified switches it.
    setWindowTitle(Title + QStringLiteral("[*]"));
    // The unscaled font is kept because placeControls runs again at each layout. Scaling the
    // window's current font instead would enlarge it a little more every time.
    m_designFont = font();
    buildControls();
    // The five callbacks are matched by position to the fields of RampTransfer::Events: progress,
    // readComplete, writeEnded, stopped, ended. Inserting or reordering a field there shifts them
    // here.
    m_transfer.setEvents({
        [this](int position) { m_upLoadBar->setValue(position); },
        [this] { transferEnded(true); },
        [this] { transferEnded(false); },
        [this](const QString& why) {
            // The buttons come back before the message is shown. The picture was hidden when the
            // transfer began, and redrawCurve shows it again only once the transfer is no longer
            // busy.
            setTransferRunning(false);
            if (m_everDrawn)
                redrawCurve();
            m_prompts.message(why, Title);
        },
        [this](const JobReport& report) {
            // This callback runs for stopped jobs too, so the source is recorded only for a
            // completed read. WrBtClick compares it with the selected controller before a write.
            if (report.completed() && report.kind == JobKind::RampRead)
                m_programSource = report.target;
            if (report.completed() && report.kind == JobKind::RampWrite)
                m_prompts.message(report.text, Title);
        },
    });
    // Lays the window out once before it is first shown; until then the grid has no columns and
    // the link and last-step lists are empty.
    FormShow();
}

TRampSoak::~TRampSoak()
{
    // The callbacks capture this window. The transfer object lives on, so a job that ends later
    // would otherwise call into a destroyed widget.
    m_transfer.setEvents({});
}

void TRampSoak::buildControls()
{
    m_table = Named(new QTableWidget(this), "ProgTable");
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(RowHeight);
    m_table->verticalHeader()->setFixedWidth(ColumnWidths[0]);
    m_table->horizontalHeader()->setFixedHeight(RowHeight + 2);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Keyboard moves and mouse clicks both arrive here. Qt reports -1 when the table has no
    // current cell, which is dropped; table cell (0, 0) becomes column 1, row 1.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
        if (row >= 0 && col >= 0)
            ProgTableClick(col + 1, row + 1);
    });

    m_side = new QWidget(this);
    auto* side = new QVBoxLayout(m_side);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(4);
    auto panel = [this](const char* name, const QString& text) {
        auto* l = Named(new QLabel(text, m_side), name);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Panel | QFrame::Raised);
        return l;
    };
    m_startPLb = panel("StartPLB", QStringLiteral("Start Pattern"));
    // What Write sends changes only on a deliberate pick, never on the
    // wheel or an arrow key.
    m_progStart = Named(new PickList(m_side), "ProgStart");
    m_progStart->addItems(ramp::StartPatternItems(m_layout));
    m_startStepLb = panel("StartStepLB", QStringLiteral("Start Step"));
    m_progStartStep = Named(new PickList(m_side), "ProgStartStep");
    m_progStartStep->addItems(ramp::StartStepItems());
    // Both start lists stay disabled until a read or a file has brought a program;
    // setTransferRunning and ReadFBtClick enable them.
    for (PickList* c : {m_progStart, m_progStartStep}) {
        c->setEnabled(false);
        connect(c, &PickList::picked, this, &TRampSoak::ProgStartChange);
    }
    auto button = [this](const char* name, const QString& text, void (TRampSoak::*slot)()) {
        auto* b = Named(new QPushButton(text, m_side), name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    m_readS = button("ReadSBt", QStringLiteral("Read Setting"), &TRampSoak::ReadSBtClick);
    m_readF = button("ReadFBt", QStringLiteral("Read File"), &TRampSoak::ReadFBtClick);
    m_saveF = button("SaveFBt", QStringLiteral("Save As"), &TRampSoak::SaveFBtClick);
    m_wr = button("WrBt", QStringLiteral("Write"), &TRampSoak::WrBtClick);
    m_editP = button("EditPBt", QStringLiteral("Edit"), &TRampSoak::EditPBtClick);
    for (QPushButton* b : {m_saveF, m_wr, m_editP})
        b->setEnabled(false);

    m_editBox = Named(new QGroupBox(QStringLiteral("Edit Page"), m_side), "EditBox");
    auto* edit = new QVBoxLayout(m_editBox);
    edit->setContentsMargins(4, 4, 4, 4);
    edit->setSpacing(3);
    m_stepLinkLb = Named(new QLabel(QStringLiteral("Link Pat."), m_editBox), "StepLinkLb");
    m_stepLinkLb->setAlignment(Qt::AlignCenter);
    m_stepLinkLb->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_maxStep = Named(new QComboBox(m_editBox), "MaxStep");
    m_spEdit = Named(new QLineEdit(QStringLiteral("0"), m_editBox), "SPEdit");
    m_timeHour = Named(new PickList(m_editBox), "TimeHour");
    // The index of an item is its hour, and POKBtClick multiplies that index by 60, so the list
    // must start at 0 without gaps.
    for (int h = 0; h <= 15; ++h)
        m_timeHour->addItem(QString::number(h));
    m_timeMinLb = Named(new QLabel(QStringLiteral("Minute"), m_editBox), "TimeMinLb");
    // Like the hour, the minutes change the step only when picked or
    // confirmed with Enter, never on the wheel or an arrow key alone.
    m_timeMin = Named(new PickList(m_editBox), "TimeMin");
    // Here too the index is the value: item 35 is 35 minutes.
    for (int m = 0; m <= 59; ++m)
        m_timeMin->addItem(QString::number(m));
    m_stepLink = Named(new QComboBox(m_editBox), "StepLink");
    m_pok = Named(new QPushButton(QStringLiteral("Enter"), m_editBox), "POKBt");
    m_pok->setAutoDefault(false);
    for (QWidget* w : std::initializer_list<QWidget*>{m_stepLinkLb, m_maxStep, m_spEdit, m_timeHour, m_timeMinLb,
                                                     m_timeMin, m_stepLink, m_pok})
        edit->addWidget(w);
    edit->addStretch(1);
    connect(m_pok, &QPushButton::clicked, this, &TRampSoak::POKBtClick);
    connect(m_spEdit, &QLineEdit::returnPressed, this, &TRampSoak::SPEditReturn);
    connect(m_timeHour, &PickList::picked, this, &TRampSoak::TimeHourChange);
    connect(m_timeMin, &PickList::picked, this, &TRampSoak::TimeMinChange);

    m_ret = button("RetBt", QStringLiteral("Back"), &TRampSoak::RetBtClick);
    for (QWidget* w : std::initializer_list<QWidget*>{m_startPLb, m_progStart, m_startStepLb, m_progStartStep})
        side->addWidget(w);
    side->addSpacing(6);
    for (QWidget* w : std::initializer_list<QWidget*>{m_readS, m_readF, m_saveF, m_wr, m_editP})
        side->addWidget(w);
    side->addWidget(m_editBox, 1);
    side->addWidget(new TargetLabel(m_s, m_side));
    side->addWidget(m_ret);
    side->addStretch(0);

    m_progCurve = Named(new QLabel(this), "ProgCurve");
    m_progCurve->hide();
    m_upLoadLabel = Named(new QLabel(QStringLiteral("Reading Now"), this), "UpLoadLabelP");
    m_upLoadLabel->setAlignment(Qt::AlignCenter);
    m_upLoadLabel->setAutoFillBackground(true);
    m_upLoadLabel->setStyleSheet(QStringLiteral("background: rgb(0,128,0); color: white; font-weight: bold;"));
    m_upLoadBar = Named(new QProgressBar(this), "UpLoadBarP");
    // Matches the 0..1000 positions that the progress callback passes straight to the bar.
    m_upLoadBar->setRange(0, 1000);
    m_upLoadBar->setTextVisible(false);
    // Stops the read or write after the exchange in flight.
    m_upLoadCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "UpLoadCancel");
    connect(m_upLoadCancel, &QPushButton::clicked, this, [this] { m_transfer.Cancel(); });
    m_upLoadLabel->hide();
    m_upLoadBar->hide();
    m_upLoadCancel->hide();
    m_editBox->hide();
}

void TRampSoak::showEvent(QShowEvent* e)
{
    // The monitor may have selected a controller of the other layout while this window was hidden,
    // so the layout is taken anew at each show. It also has to come before the centring below,
    // which uses the window's final size.
    FormShow();
    // Centred on the desktop.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(e);
}

void TRampSoak::FormShow() { applyLayout(RampLayout::ForModel(m_s.activeFamily())); }

// Fits the window to a layout. The grid's shape and the lists are rebuilt only when the layout
// really changes or on the first call; titles, cell texts and geometry are renewed each time. The
// Edit Page is closed in either case.
void TRampSoak::applyLayout(const RampLayout& layout)
{
    const bool changed = !m_laidOut || layout.sixteen != m_layout.sixteen;
    m_layout = layout;
    m_laidOut = true;
    if (changed) {
        // Changing the table's size can move its current cell, and the signal would run
        // ProgTableClick while the grid and the lists are half rebuilt.
        QSignalBlocker block(m_table);
        m_table->setColumnCount(m_layout.patterns());
        // gridRows() includes the title row, which the table keeps in its header. With 8 steps
        // there are 19 data rows: one for the last step, 16 for values and times, one for the loop
        // count and one for the link.
        m_table->setRowCount(gridRows() - 1);
        m_stepLink->clear();
        m_stepLink->addItems(ramp::LinkItems(m_layout));
        m_maxStep->clear();
        m_maxStep->addItems(ramp::StepMaxItems(m_layout));
        {
            QSignalBlocker blockStart(m_progStart);
            m_progStart->clear();
            m_progStart->addItems(ramp::StartPatternItems(m_layout));
        }
        // Pulls the selection back into a smaller grid: column 16 becomes column 8 when the layout
        // goes from 16 patterns to 8.
        m_col = std::min(m_col, m_layout.patterns());
        m_row = std::min(m_row, gridRows() - 1);
        // No row has this kind while a cell is selected, so the next click prepares the editor
        // afresh instead of keeping content that belongs to the old layout.
        m_prevKind = CellKind::None;
    }
    fillTitles();
    if (m_filled)
        fillGrid();
    m_startStepLb->setVisible(m_layout.sixteen);
    m_progStartStep->setVisible(m_layout.sixteen);
    m_editBox->hide();
    placeControls();
    if (m_everDrawn)
        redrawCurve();
}

// Sets every size and position by hand. There are three cases: 8 patterns, 16 patterns on a screen
// narrower than 1076, and 16 patterns on a wider one. The first and last use design sizes that are
// scaled afterwards; the middle one is computed from the screen itself.
void TRampSoak::placeControls()
{
    QSize screen = m_screen;
    // A size given to the constructor takes precedence over the real screen; 1024 x 768 is used
    // only when Qt reports no screen at all.
    if (screen.isEmpty()) {
        QScreen* s = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        screen = s ? s->availableGeometry().size() : QSize(1024, 768);
    }
    QSize client;
    int gridW, gridH, curveTop, curveW, barTop, barW;
    if (!m_layout.sixteen) {
        client = {625, 545};
        gridW = 515, gridH = 422, curveTop = 440, curveW = 560, barTop = 460, barW = 456;
    } else if (screen.width() < 1076) {
        // The window takes the whole screen. On 1024 x 768 the grid gets 924 x 633, the picture
        // starts at 633 with a width of 974, and the progress bar's room is 869 wide starting at
        // height 663.
        client = screen;
        gridH = client.height() - RampCurve::Height - 40;
        gridW = client.width() - 100;
        curveTop = gridH;
        curveW = client.width() - 50;
        barTop = curveTop + 30;
        barW = client.width() - 155;
    } else {
        client = {1075, 900};
        gridW = 961, gridH = 759, curveTop = 770, curveW = 1000, barTop = 790, barW = 895;
    }
    // A taller display enlarges the design sizes and the text alike; a
    // window that already fills its screen stays as it is.
    const bool fillsScreen = m_layout.sixteen && screen.width() < 1076;
    m_scale = fillsScreen ? 1.0 : DisplayScale(screen, client);
    // Scales one design length and rounds it to whole pixels: the row height of 20 becomes 25 at a
    // scale of 1.25.
    const auto s = [this](int v) { return int(std::lround(v * m_scale)); };
    // A font set in pixels reports a point size of -1, so the pixel size is scaled in that case.
    QFont f = m_designFont;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(m_designFont.pointSizeF() * m_scale);
    else
        f.setPixelSize(s(m_designFont.pixelSize()));
    setFont(f);
    // The headers take the style's header font rather than the window's:
    // the pattern and step titles are given the cells' size.
    for (QHeaderView* h : {m_table->horizontalHeader(), m_table->verticalHeader()})
        h->setFont(f);
    // The sizes of the screen-filling window are real pixels already; only design sizes are
    // converted here.
    if (!fillsScreen) {
        client = {s(client.width()), s(client.height())};
        gridW = s(gridW), gridH = s(gridH), curveTop = s(curveTop), curveW = s(curveW), barTop = s(barTop);
        barW = s(barW);
    }
    const int rowHeight = s(RowHeight);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->verticalHeader()->setFixedWidth(s(ColumnWidths[0]));
    m_table->horizontalHeader()->setFixedHeight(rowHeight + 2);
    setFixedSize(client);
    m_table->setGeometry(0, 0, gridW, gridH);
    // Data columns in the form's proportions, spread over the grid's width
    // (less the scroll bar when the rows do not fit).
    const bool scrolls = (gridRows() - 1) * rowHeight + rowHeight + 2 > gridH - 4;
    // What remains for the data columns after the title column, the frame on both sides, a scroll
    // bar if needed and one spare pixel. At scale 1, 35 rows need 722 pixels with the header: they
    // fit the 759-high grid but scroll in the 633-high one of a 1024 x 768 screen.
    const int room = gridW - s(ColumnWidths[0]) - 2 * m_table->frameWidth()
        - (scrolls ? m_table->verticalScrollBar()->sizeHint().width() : 0) - 1;
    int wanted = 0;
    for (int c = 1; c <= m_layout.patterns(); ++c)
        wanted += ColumnWidths[c];
    int used = 0;
    for (int c = 1; c <= m_layout.patterns(); ++c) {
        // Integer division rounds each share down, so the last column takes the rest and no gap is
        // left. With 8 patterns the widths add up to 427; for a room of 437 the first column gets
        // 53 * 437 / 427 = 54, the first seven use 380, and the last gets 57.
        const int width = c == m_layout.patterns() ? room - used : ColumnWidths[c] * room / wanted;
        m_table->setColumnWidth(c - 1, width);
        used += width;
    }
    // The buttons and the Edit Page in a column beside the grid.
    m_side->setGeometry(gridW + 6, 4, client.width() - gridW - 12, std::max(gridH, curveTop) - 4);
    m_progCurve->setGeometry((client.width() - curveW) / 2, curveTop + s(3), curveW, s(RampCurve::Height));
    // Cancel takes the right end of the bar's room, so the label keeps its width.
    m_upLoadCancel->setGeometry(client.width() - s(88), barTop, s(80), s(24));
    // The pieces keep 8 pixels between them. In the 625-wide window at scale 1 the label covers 8
    // to 153, the bar 161 to 529 and Cancel 537 to 617.
    m_upLoadBar->setGeometry(client.width() - barW - 8, barTop, barW - s(88), s(24));
    m_upLoadLabel->setGeometry(8, barTop, client.width() - barW - 24, s(24));
}

// The order of the row titles must agree with kindOfRow and fillGrid, which work out the same
// positions by arithmetic.
void TRampSoak::fillTitles()
{
    QStringList columns, rows;
    for (int p = 0; p < m_layout.patterns(); ++p)
        columns << QStringLiteral("Pat. %1").arg(p);
    rows << QStringLiteral("Step Max.");
    for (int s = 0; s < m_layout.steps(); ++s)
        rows << QStringLiteral("SV %1").arg(s) << QStringLiteral("Time %1").arg(s);
    rows << QStringLiteral("Loop Count") << QStringLiteral("Link Pat.");
    m_table->setHorizontalHeaderLabels(columns);
    m_table->setVerticalHeaderLabels(rows);
}

// Takes grid coordinates with the titles at 0. A cell or header that has no item yet gives an
// empty string, as does the corner.
QString TRampSoak::cellText(int col, int row) const
{
    if (col == 0 && row == 0)
        return {};
    if (row == 0) {
        const QTableWidgetItem* h = m_table->horizontalHeaderItem(col - 1);
        return h ? h->text() : QString();
    }
    if (col == 0) {
        const QTableWidgetItem* h = m_table->verticalHeaderItem(row - 1);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* item = m_table->item(row - 1, col - 1);
    return item ? item->text() : QString();
}

// Column and row must be at least 1, since titles are not set here. The item is created on first
// use and belongs to the table from then on.
void TRampSoak::setCell(int col, int row, const QString& text)
{
    QTableWidgetItem* item = m_table->item(row - 1, col - 1);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row - 1, col - 1, item);
    }
    item->setText(text);
}

// Maps a grid row to what it holds. With 8 steps the last time row is 17: row 1 is the last step,
// even rows 2 to 16 are set values, odd rows 3 to 17 are times, 18 is the loop count and 19 the
// link.
TRampSoak::CellKind TRampSoak::kindOfRow(int row) const
{
    const int last = 2 * m_layout.steps() + 1;  // the last time row
    if (row == 1)
        return CellKind::StepMax;
    if (row >= 2 && row <= last)
        return row % 2 == 0 ? CellKind::SetValue : CellKind::Time;
    if (row == last + 1)
        return CellKind::LoopCount;
    if (row == last + 2)
        return CellKind::Link;
    return CellKind::None;
}

// Index into StepSV and StepTime for the selected cell: rows 4 and 5 both give step 1. On the
// other rows the step is clamped, so the result stays inside the tables, though it means something
// only for set values and times.
int TRampSoak::selectedEntry() const
{
    const int step = kindOfRow(m_row) == CellKind::SetValue ? (m_row - 2) / 2 : (m_row - 3) / 2;
    return m_layout.entry(selectedPattern(), std::clamp(step, 0, m_layout.steps() - 1));
}

// Writes the whole program into the grid and the start lists. The editor takes some of its text
// from the grid, so this has to run before loadEditor when the program has changed.
void TRampSoak::fillGrid()
{
    const RampSoakProgram& p = m_program;
    const int last = 2 * m_layout.steps() + 1;
    for (int pat = 0; pat < m_layout.patterns(); ++pat) {
        const int col = pat + 1;
        setCell(col, 1, QString::number(p.StepMax[pat]));
        for (int s = 0; s < m_layout.steps(); ++s) {
            const int k = m_layout.entry(pat, s);
            setCell(col, 2 + 2 * s, ramp::SvText(p.StepSV[k]));
            setCell(col, 3 + 2 * s, ramp::TimeText(p.StepTime[k]));
        }
        setCell(col, last + 1, QString::number(p.LoopCount[pat]));
        setCell(col, last + 2, ramp::LinkText(p.LinkPattern[pat], m_layout));
    }
    m_filled = true;
    if (m_progStart->count() != m_layout.patterns()) {
        // Only the patterns this layout has are offered as the start.
        QSignalBlocker block(m_progStart);
        m_progStart->clear();
        m_progStart->addItems(ramp::StartPatternItems(m_layout));
    }
    // A start pattern the layout lacks, such as 9 with 8 patterns, is passed on as -1 rather than
    // shown as some other pattern. The start step is clamped to the list instead.
    m_progStart->showIndex(p.StartPattern >= 0 && p.StartPattern < m_layout.patterns() ? p.StartPattern : -1);
    m_progStartStep->showIndex(std::clamp(p.StartStep, 0, 15));
}

bool TRampSoak::curveShown() const
{
    // isHidden tells whether the label itself was hidden, so the answer does not depend on the
    // window being on screen.
    return !m_progCurve->isHidden();
}

// Draws the program into an image of the label's present size and puts it in the label. Callers
// change the program or the geometry first, then call this.
void TRampSoak::redrawCurve()
{
    const int w = m_progCurve->width();
    const int h = m_progCurve->height();
    m_curve = QImage(w, h, QImage::Format_RGB32);
    m_curve.fill(Qt::white);
    QPainter painter(&m_curve);
    const bool drawn = RampCurve::Draw(painter, m_program, m_layout, w, h);
    // The painter has to let go of the image before it is converted to a pixmap.
    painter.end();
    m_progCurve->setPixmap(QPixmap::fromImage(m_curve));
    // From now on a change of layout or a stopped transfer redraws the picture, even if this
    // program took no time and nothing was shown.
    m_everDrawn = true;
    // A program that takes no time leaves the picture as it was shown.
    if (drawn && !m_transfer.busy())
        m_progCurve->show();
}

// ------------------------------------------------------------ transfers

void TRampSoak::setTransferRunning(bool on, const QString& caption)
{
    // A read that stopped half way brought no program: what can be saved,
    // written or edited is only what the window held before it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_readS, m_readF})
        w->setEnabled(!on);
    // These need a program as well as an idle transfer, so m_haveProgram must be up to date before
    // this is called with false.
    for (QWidget* w : std::initializer_list<QWidget*>{m_progStart, m_progStartStep, m_saveF, m_wr})
        w->setEnabled(!on && m_haveProgram);
    // Edit is left as it was while a transfer runs. A write reads each value from the program when
    // its turn comes, so an edit made meanwhile still goes out if its register has not been sent.
    if (!on)
        m_editP->setEnabled(m_haveProgram);
    m_upLoadLabel->setText(caption);
    m_upLoadLabel->setVisible(on);
    m_upLoadBar->setVisible(on);
    m_upLoadCancel->setVisible(on);
    if (on) {
        m_upLoadBar->setValue(0);
        // The progress bar occupies the same strip below the grid as the picture. redrawCurve
        // brings the picture back after the transfer.
        m_progCurve->hide();
    }
}

void TRampSoak::ReadSBtClick()
{
    if (m_transfer.busy())
        return;
    if (!m_transfer.StartRead()) {
        m_prompts.message(QStringLiteral("Connect the controller in the monitor first."), Title);
        return;
    }
    // The engine does its work in later turns, so the window changes only after the start was
    // accepted; a refused start leaves it untouched.
    setTransferRunning(true, QStringLiteral("Reading Now"));
}

void TRampSoak::WrBtClick()
{
    // The checks run from the cheapest to the one that asks the user, and the job is claimed only
    // after all of them. Leaving at any of them changes nothing.
    if (m_transfer.busy())
        return;
    // A program read from another controller is written only when the
    // user says so, naming both.
    const MonitorLinkState& s = m_s;
    if (!m_haveProgram)
        return;
    // The patterns of one layout are not the other's: a 16-pattern program
    // written to an 8-pattern controller (or the reverse) would overwrite
    // its program with something nobody entered.
    if (IsServed(s.activeFamily()) && RampLayout::ForModel(s.activeFamily()).sixteen != m_programSixteen) {
        m_prompts.message(QStringLiteral("This program is laid out for %1 patterns; %2 takes %3. Read its own "
                                         "program or open a file of its layout first.")
                              .arg(m_programSixteen ? 16 : 8)
                              .arg(MonitorLink::TargetText(s.activeTarget()))
                              .arg(m_programSixteen ? 8 : 16),
                          Title);
        return;
    }
    // Asked only when a completed read has recorded its controller and the active slot is valid.
    // Either difference is enough: the same address with another model asks as well.
    if (m_programSource.model != Family::None && s.validSlot(s.activeSlot)
        && (m_programSource.address != s.slotAddress[s.activeSlot]
            || m_programSource.model != s.slotState[s.activeSlot].slotFamily)) {
        const JobTarget now = s.activeTarget();
        if (!m_prompts.confirm(QStringLiteral("This program was read from %1. Write it to %2?")
                                   .arg(MonitorLink::TargetText(m_programSource), MonitorLink::TargetText(now)),
                               Title))
            return;
    }
    if (!m_transfer.StartWrite()) {
        // An empty refusal means that the job could not be claimed; otherwise the text names the
        // value that this controller does not take.
        const QString why = m_transfer.refusal();
        m_prompts.message(why.isEmpty() ? QStringLiteral("Connect the controller in the monitor first.") : why, Title);
        return;
    }
    setTransferRunning(true, QStringLiteral("Writing Now"));
}

// Runs at the end of a completed read or write; a stopped job goes through the `stopped` callback
// instead. After a read the program has already been replaced, and the window catches up here.
void TRampSoak::transferEnded(bool read)
{
    // Read or written, the controller now holds what the window shows.
    setModified(false);
    if (read) {
        // The layout of the controller that was read: its grid, titles and
        // lists, when the window was laid out for the other one.
        if (m_transfer.layout().sixteen != m_layout.sixteen)
            applyLayout(m_transfer.layout());
        m_layout = m_transfer.layout();
        m_haveProgram = true;
        m_programSixteen = m_layout.sixteen;
        // Needs m_layout as set above, because the layout decides which table entry belongs to
        // which cell.
        fillGrid();
        m_prevKind = CellKind::None;
        // applyLayout closes the Edit Page, so this reloads the editor only when the layout stayed
        // the same. Without it the editor would go on showing a value from before the read.
        if (!m_editBox->isHidden())
            loadEditor();
    }
    // Comes after m_haveProgram is set, so that a first read enables Save As, Write and Edit.
    setTransferRunning(false);
    redrawCurve();
}

// ------------------------------------------------------------ files

void TRampSoak::ReadFBtClick()
{
    const QString path = m_prompts.openFileName(msg::TxtRampFilter);
    if (path.isEmpty())
        return;
    // The result is kept apart from the program until it has been accepted. A file of the other
    // layout, or one with a value out of range, therefore leaves the program and the window as
    // they were.
    const RampProgramFile::Loaded loaded = RampProgramFile::Load(path, m_layout, m_program);
    if (!loaded.ok()) {
        m_prompts.message(loaded.error, loaded.caption);
        return;
    }
    m_program = loaded.program;
    m_haveProgram = true;
    m_programSixteen = m_layout.sixteen;
    setModified(false);
    // The grid is filled before the editor is loaded below, which copies a set value from the
    // cell's text.
    fillGrid();
    for (QWidget* w : std::initializer_list<QWidget*>{m_progStart, m_progStartStep, m_saveF, m_editP, m_wr})
        w->setEnabled(true);
    if (!m_editBox->isHidden()) {
        m_prevKind = CellKind::None;
        loadEditor();
    }
    redrawCurve();
}

void TRampSoak::SaveFBtClick()
{
    const QString path = m_prompts.saveFileName(msg::TxtRampFilter, {}, ParamTransfer::SuggestedName(m_s));
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.exists() && !m_prompts.confirm(msg::MsgOverwriteFile + info.fileName()))
        return;
    QString why;
    // A failed save returns before the modified mark is cleared, so closing still asks. The file
    // is replaced only by a complete new one, which keeps the previous file intact.
    if (!RampProgramFile::Save(path, RampProgramFile::toBytes(m_program, m_layout), &why)) {
        m_prompts.message(msg::MsgSaveFail + QStringLiteral(" : ") + info.fileName() + u'\n' + why,
                          msg::CapFileError);
        return;
    }
    setModified(false);
}

// ------------------------------------------------------------ editing

void TRampSoak::EditPBtClick()
{
    m_editBox->show();
    // Makes the editor load the selected cell even if the last one prepared was of the same kind.
    m_prevKind = CellKind::None;
    loadEditor();
    redrawCurve();
}

void TRampSoak::RetBtClick()
{
    // Goes through closeEvent, so the question about unsaved changes is asked here too, as it is
    // for Escape.
    close();
}

// Keeps the flag that closeEvent tests and the mark in the title together; setting only one would
// make them disagree.
void TRampSoak::setModified(bool on)
{
    m_modified = on;
    setWindowModified(on);
}

void TRampSoak::closeEvent(QCloseEvent* e)
{
    if (m_modified
        && !m_prompts.confirm(QStringLiteral("The program was changed and has been neither written to the "
                                             "controller nor saved to a file. Close the window anyway?"),
                              Title)) {
        // Ignoring the event keeps the window open with the program and the mark unchanged.
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TRampSoak::keyPressEvent(QKeyEvent* e)
{
    // Escape reaches the window when no list or box had a use for it.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Loads the selected cell's stored value whatever kind was shown before. ProgTableClick differs:
// it keeps the editor's content between cells of one kind.
void TRampSoak::loadEditor()
{
    const CellKind kind = kindOfRow(m_row);
    prepareEditor(kind);
    m_prevKind = kind;
    const int p = std::clamp(selectedPattern(), 0, m_layout.patterns() - 1);
    const QSignalBlocker a(m_maxStep), b(m_stepLink);
    switch (kind) {
    case CellKind::StepMax:
        m_maxStep->setCurrentIndex(m_program.StepMax[p]);
        break;
    case CellKind::LoopCount:
        m_spEdit->setText(QString::number(m_program.LoopCount[p]));
        break;
    case CellKind::Link:
        m_stepLink->setCurrentIndex(m_program.LinkPattern[p]);
        break;
    default:
        break;  // set value and time: as prepared
    }
}

// Selects a cell in grid coordinates. With 21.5 typed for SV 0, a click on SV 1 leaves 21.5 in the
// box and Enter then stores it there; a click on a time row replaces the editor's controls
// instead.
void TRampSoak::ProgTableClick(int col, int row)
{
    if (col < 1 || col > m_layout.patterns() || row < 1 || row >= gridRows())
        return;
    const CellKind kind = kindOfRow(row);
    m_col = col;
    m_row = row;
    // When the call did not come from the table, its current cell is moved to match. Signals are
    // blocked because the move would call this method again.
    if (m_table->currentRow() != row - 1 || m_table->currentColumn() != col - 1) {
        const QSignalBlocker block(m_table);
        m_table->setCurrentCell(row - 1, col - 1);
    }
    // Moving to a cell of the same kind keeps the editor's content, so it
    // can be entered into the newly selected cell.
    if (kind != m_prevKind)
        prepareEditor(kind);
    m_prevKind = kind;
}

// Shows the controls that belong to the kind of cell and fills them from the selected one. It
// stores nothing in the program.
void TRampSoak::prepareEditor(CellKind kind)
{
    const int p = std::clamp(selectedPattern(), 0, m_layout.patterns() - 1);
    // While this is set, TimeHourChange and TimeMinChange return at once, so filling the lists
    // cannot be taken for an entry by the user.
    m_loading = true;
    const bool time = kind == CellKind::Time;
    m_maxStep->setVisible(kind == CellKind::StepMax);
    m_spEdit->setVisible(kind == CellKind::SetValue || kind == CellKind::LoopCount);
    m_timeHour->setVisible(time);
    m_timeMinLb->setVisible(time);
    m_timeMin->setVisible(time);
    m_stepLink->setVisible(kind == CellKind::Link);
    QWidget* focus = nullptr;
    switch (kind) {
    case CellKind::StepMax:
        m_maxStep->setCurrentIndex(m_program.StepMax[p]);
        m_stepLinkLb->setText(QStringLiteral("Step Count"));
        focus = m_maxStep;
        break;
    case CellKind::SetValue:
        m_spEdit->setText(cellText(m_col, m_row));
        m_stepLinkLb->setText(QStringLiteral("SV "));
        focus = m_spEdit;
        break;
    case CellKind::Time: {
        // Splits the minutes into the two lists: 95 shows as hour 1 and minute 35. At 900 the hour
        // is 15 and the minute list is disabled, since that is already the longest step.
        const int t = m_program.StepTime[selectedEntry()];
        m_timeHour->showIndex(std::clamp(t / 60, 0, 15));
        m_timeMin->showIndex(t % 60);
        m_timeMin->setEnabled(m_timeHour->currentIndex() != 15);
        m_stepLinkLb->setText(QStringLiteral("Hour"));
        focus = m_pok;
        break;
    }
    case CellKind::LoopCount:
        m_spEdit->setText(cellText(m_col, m_row));
        m_stepLinkLb->setText(QStringLiteral("Loop Count"));
        focus = m_spEdit;
        break;
    case CellKind::Link:
        m_stepLink->setCurrentIndex(m_program.LinkPattern[p]);
        m_stepLinkLb->setText(QStringLiteral("Link Pat."));
        focus = m_stepLink;
        break;
    case CellKind::None:
        break;
    }
    m_stepLinkLb->show();
    m_loading = false;
    // Tests whether the page is really on screen, so that filling a hidden editor does not take
    // the focus from the grid.
    if (focus && m_editBox->isVisible())
        focus->setFocus();
}

// Stores the editor's content in the selected cell, then updates the cell's text and the picture.
// The Enter button, the Return key and picks in the time lists all end here.
void TRampSoak::POKBtClick()
{
    // Compared with the program at the end, so entering the value a cell already has does not mark
    // the program as changed.
    const RampSoakProgram before = m_program;
    const int p = selectedPattern();
    if (p < 0 || p >= m_layout.patterns())
        return;
    switch (kindOfRow(m_row)) {
    case CellKind::StepMax:
        if (m_maxStep->currentIndex() < 0)
            return;
        m_program.StepMax[p] = m_maxStep->currentIndex();
        setCell(m_col, m_row, m_maxStep->currentText());
        break;
    case CellKind::LoopCount:
        commitLoopCount();
        break;
    case CellKind::Link:
        if (m_stepLink->currentIndex() < 0)
            return;
        // The list is ordered by link code, so its index is stored directly. The cell then shows
        // the list's wording, \"Pattern 3\", until fillGrid next writes it as \"Pat. 3\".
        m_program.LinkPattern[p] = m_stepLink->currentIndex();
        setCell(m_col, m_row, m_stepLink->currentText());
        break;
    case CellKind::Time:
        // Hour 1 and minute 30 give 90, shown as 01:30. An unselected minute list counts as 0.
        m_program.StepTime[selectedEntry()] = m_timeHour->currentIndex() * 60 + std::max(0, m_timeMin->currentIndex());
        setCell(m_col, m_row, ramp::TimeText(m_program.StepTime[selectedEntry()]));
        break;
    case CellKind::SetValue:
        commitSetValue();
        break;
    case CellKind::None:
        return;
    }
    if (!(m_program == before))
        setModified(true);
    redrawCurve();
}

void TRampSoak::commitSetValue()
{
    const int k = selectedEntry();
    // One decimal place is kept, so 21.5 is read as 215 tenths. The upper limit of 32767
    // corresponds to 3276.7.
    const int v = ParseFixedPoint(m_spEdit->text(), 1);
    // Below -1000.0 (or not a number), or more than the step's 16-bit word
    // holds: refused, and the editor shows the stored value again.
    if (v < -10000 || v > MaxSetValue) {
        m_spEdit->setText(ramp::SvText(m_program.StepSV[k]));
        return;
    }
    m_program.StepSV[k] = v;
    // The cell is written from the stored number rather than the typed text, so it has the same
    // format as after a read.
    setCell(m_col, m_row, ramp::SvText(v));
}

// An entry below zero falls back to the stored count, and a larger one than the controller takes
// is cut: 150 is stored as 99. Unlike a refused set value, the text in the box is not rewritten.
void TRampSoak::commitLoopCount()
{
    const int p = selectedPattern();
    int v = ParseFixedPoint(m_spEdit->text(), 0);
    if (v < 0)
        v = m_program.LoopCount[p];
    v = std::min(v, 99);
    m_program.LoopCount[p] = v;
    setCell(m_col, m_row, QString::number(v));
}

void TRampSoak::SPEditReturn()
{
    POKBtClick();
}

void TRampSoak::TimeHourChange(int index)
{
    if (m_loading)
        return;
    // Fifteen hours is the longest step: no minutes on top.
    if (index == 15) {
        // Keeps the change of minutes from being committed on its own; the hour and the cleared
        // minutes go in together below as 900.
        m_loading = true;
        m_timeMin->showIndex(0);
        m_loading = false;
    }
    m_timeMin->setEnabled(index != 15);
    if (!m_timeHour->currentText().isEmpty())
        POKBtClick();
}

// The handler stores hour and minute together, so picking minute 30 at hour 2 stores 150 at once,
// without Enter.
void TRampSoak::TimeMinChange(int)
{
    if (m_loading || m_timeMin->currentIndex() < 0)
        return;
    POKBtClick();
}

// Serves both start lists, so each pick stores both values. With 8 patterns the step list is
// hidden and merely hands back the step that fillGrid put in it.
void TRampSoak::ProgStartChange()
{
    const RampSoakProgram before = m_program;
    m_program.StartPattern = m_progStart->currentIndex();
    m_program.StartStep = m_progStartStep->currentIndex();
    if (!(m_program == before))
        setModified(true);
    redrawCurve();
}

}  // namespace kx
