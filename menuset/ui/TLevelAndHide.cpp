/*
 * Builds and runs the window for a KX3's menu attributes. The upper group works on one item
 * directly in the controller: a number is typed, Load reads it, and a pick in either box is
 * written at once. The lower group shows the tables held by m_job; reading all or loading a file
 * fills them, the edit box changes them, and the controller receives them only through Write All.
 * Buttons start jobs on m_job, whose callbacks bring values, progress and the end back to the
 * widgets. Closing, rejecting or Back goes through MayLeave(), which asks before stopping a
 * running job.
 */
#include "TLevelAndHide.h"

#include "monitor/params/ParamTransfer.h"

#include "monitor/ui/TargetLabel.h"

#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "codec/ui/DisplayScale.h"
#include "codec/ui/PickList.h"
#include "menuset/MenuFile.h"
#include "monitor/link/MonitorLink.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

// Sets the object name and hands back the same pointer with its own type, so a widget can be
// created, named and stored in one expression.
template <typename W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

TLevelAndHide::TLevelAndHide(MonitorLink& link, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      m_link(link), m_prompts(prompts), m_job(link)
{
    setObjectName(QStringLiteral("LevelAndHide"));
    setWindowTitle(QStringLiteral("MENU PROPERTY SETTING"));
    setModal(false);

    // --- one item ---
    auto* single = Named(new QGroupBox(QStringLiteral("Single Menu Setting"), this), "SingleBox");
    auto* sg = new QGridLayout(single);
    sg->addWidget(new QLabel(QStringLiteral("Menu No."), single), 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("Menu Level"), single), 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("Attribution"), single), 0, 4);
    sg->addWidget(new QLabel(QStringLiteral("P"), single), 1, 0);
    m_menuNumber = Named(new QLineEdit(single), "MenuNumber");
    m_menuNumber->setMaxLength(3);
    sg->addWidget(m_menuNumber, 1, 1);
    m_loadOne = Named(new QPushButton(QStringLiteral("Load"), single), "LoadMenuInfoBtn");
    // Stays disabled until MenuNumberChange() sees a number that ParseCode() accepts.
    m_loadOne->setEnabled(false);
    sg->addWidget(m_loadOne, 1, 2);
    // Each choice is written to the controller at once: only a deliberate
    // pick counts, never the wheel or an arrow key.
    m_levelBox = Named(new PickList(single), "MenuLevelBox");
    m_levelBox->addItems(MenuItems::LevelTexts());
    m_hideBox = Named(new PickList(single), "MenuHideBox");
    m_hideBox->addItems(MenuItems::HideTexts());
    // Index -1 shows no choice: until an item has been read there is no value to show and none to
    // change. The 15 characters are the length of "Initial setting", the longest level text.
    for (PickList* c : {m_levelBox, m_hideBox}) {
        c->showIndex(-1);
        c->setEnabled(false);
        c->setMinimumContentsLength(15);
    }
    sg->addWidget(m_levelBox, 1, 3);
    sg->addWidget(m_hideBox, 1, 4);
    sg->setColumnStretch(5, 1);

    // --- all items ---
    auto* all = Named(new QGroupBox(QStringLiteral("Menu Settings"), this), "AllBox");
    auto* ag = new QHBoxLayout(all);
    // Three columns for each menu (item, level, hide), and 35 rows because the longest menu runs
    // from 201 to 235.
    m_table = Named(new QTableWidget(35, 9, all), "MenuTable");
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // QTableWidget starts with no items in its cells, and FormShow() and UpdateRow() use the item
    // pointers without a check, so each cell needs one before either runs.
    for (int r = 0; r < 35; ++r)
        for (int c = 0; c < 9; ++c)
            m_table->setItem(r, c, new QTableWidgetItem);
    ag->addWidget(m_table, 1);

    auto* side = new QVBoxLayout;
    m_readAll = Named(new QPushButton(QStringLiteral("Read All"), all), "LoadAllMenuInfoBtn");
    m_readFile = Named(new QPushButton(QStringLiteral("Load File"), all), "MReadFBtn");
    m_saveFile = Named(new QPushButton(QStringLiteral("Save As"), all), "MSaveFBtn");
    m_writeAll = Named(new QPushButton(QStringLiteral("Write All"), all), "UploadAllMenuBtn");
    m_back = Named(new QPushButton(QStringLiteral("Back"), all), "RetBtn");
    // The tables start as zeros, which are the valid values "Operation" and "Hide", so the range
    // check before a write would not stop them. TableUsable() enables both buttons once real
    // values are in.
    m_saveFile->setEnabled(false);
    m_writeAll->setEnabled(false);
    for (QPushButton* b : {m_readAll, m_readFile, m_saveFile, m_writeAll})
        side->addWidget(b);
    m_barLabel = Named(new QLabel(all), "MenuBarLabel");
    m_barLabel->setAlignment(Qt::AlignCenter);
    m_bar = Named(new QProgressBar(all), "MenuBar");
    m_bar->setRange(0, 100);
    // Stops the read or write after the exchange in flight.
    m_barCancel = Named(new QPushButton(QStringLiteral("Cancel"), all), "MenuBarCancel");
    m_barLabel->hide();
    m_bar->hide();
    m_barCancel->hide();
    side->addWidget(m_barLabel);
    side->addWidget(m_bar);
    side->addWidget(m_barCancel);

    m_editBox = Named(new QGroupBox(QStringLiteral("Edit"), all), "MenuEditBox");
    auto* eg = new QVBoxLayout(m_editBox);
    // Two groups keep the level and hide choices apart: radio buttons with the same parent and no
    // group would allow one checked button among all five. The ids are the attribute values
    // themselves, so checkedId() can go straight into a table.
    m_levelChoice = new QButtonGroup(this);
    m_hideChoice = new QButtonGroup(this);
    const char* levelNames[3] = {"LevelChooseBtn1", "LevelChooseBtn2", "LevelChooseBtn3"};
    for (int i = 0; i < 3; ++i) {
        auto* b = Named(new QRadioButton(MenuItems::LevelText(i), m_editBox), levelNames[i]);
        m_levelChoice->addButton(b, i);
        eg->addWidget(b);
    }
    const char* hideNames[2] = {"HideChooseBtn1", "HideChooseBtn2"};
    for (int i = 0; i < 2; ++i) {
        auto* b = Named(new QRadioButton(MenuItems::HideText(i), m_editBox), hideNames[i]);
        m_hideChoice->addButton(b, i);
        eg->addWidget(b);
    }
    m_editOk = Named(new QPushButton(QStringLiteral("Enter"), m_editBox), "MEditOKBtn");
    eg->addWidget(m_editOk);
    m_editBox->hide();
    side->addWidget(m_editBox);
    side->addStretch(1);
    m_target = new TargetLabel(m_link.view(), all);
    side->addWidget(m_target);
    side->addWidget(m_back);
    ag->addLayout(side);

    auto* top = new QVBoxLayout(this);
    top->addWidget(single);
    top->addWidget(all, 1);

    connect(m_menuNumber, &QLineEdit::textChanged, this, &TLevelAndHide::MenuNumberChange);
    connect(m_loadOne, &QPushButton::clicked, this, &TLevelAndHide::LoadMenuInfoBtnClick);
    // Only a pick by the user writes; a value shown after a read does not.
    connect(m_levelBox, &PickList::picked, this, &TLevelAndHide::MenuLevelBoxChange);
    connect(m_hideBox, &PickList::picked, this, &TLevelAndHide::MenuHideBoxChange);
    connect(m_readAll, &QPushButton::clicked, this, &TLevelAndHide::LoadAllMenuInfoBtnClick);
    connect(m_writeAll, &QPushButton::clicked, this, &TLevelAndHide::UploadAllMenuBtnClick);
    connect(m_readFile, &QPushButton::clicked, this, &TLevelAndHide::MReadFBtnClick);
    connect(m_saveFile, &QPushButton::clicked, this, &TLevelAndHide::MSaveFBtnClick);
    connect(m_back, &QPushButton::clicked, this, &TLevelAndHide::RetBtnClick);
    connect(m_editOk, &QPushButton::clicked, this, &TLevelAndHide::MEditOKBtnClick);
    // Qt counts cells from 0, MenuTableClick() and cellText() from 1.
    connect(m_table, &QTableWidget::cellClicked, this,
            [this](int row, int column) { MenuTableClick(row + 1, column + 1); });

    // A reply byte can be as high as 255; a value with no entry in the list leaves the box blank.
    m_job.onLevelRead = [this](int v) { m_levelBox->showIndex(v >= 0 && v <= 2 ? v : -1); };
    m_job.onHideRead = [this](int v) { m_hideBox->showIndex(v >= 0 && v <= 1 ? v : -1); };
    m_job.onRowRead = [this](int index) { UpdateRow(index); };
    // The bar (0..100) moves by item index × 10 / 9: full from item 90 on,
    // and hidden once all 93 are done.
    m_job.onProgress = [this](int done, int) { m_bar->setValue(qMin(100, done * 10 / 9)); };
    // Only a read that got through all the items opens the table for editing, saving and writing;
    // a stopped one reaches onEnded alone.
    m_job.onReadAllDone = [this] {
        HideBar();
        TableUsable();
    };
    m_job.onWriteAllDone = [this] { HideBar(); };
    m_job.onEnded = [this](const JobReport& report) {
        // Needed here as well, because a job that stops early never reaches the two callbacks
        // above that hide the bar.
        HideBar();
        if (report.end == JobEnd::PortLost)
            return;  // the monitor says so
        // A read that succeeds is silent, since its values are on show. A completed write-all
        // changes nothing visible and is reported, as is a job that did not complete.
        if (!report.completed() || report.kind == JobKind::MenuWriteAll)
            m_prompts.message(report.text, windowTitle());
    };
    connect(m_barCancel, &QPushButton::clicked, this, [this] { m_job.Cancel(); });
    m_link.setMenuHooks(&m_job);
    // The headings and item labels go in before scaleFor() measures the window.
    FormShow();
    // Taken before scaling, as the base from which scaleFor() starts each time.
    m_designFont = font();
    const QScreen* screen = QGuiApplication::primaryScreen();
    scaleFor(screen ? screen->availableGeometry().size() : QSize());
}

// The link holds a pointer to m_job, a member of this window. The destructor body runs before
// members are destroyed, so the pointer is withdrawn while m_job still exists.
TLevelAndHide::~TLevelAndHide() { m_link.setMenuHooks(nullptr); }

// Derives the fixed sizes from the current font, so it must run again after each font change;
// scaleFor() does so.
void TLevelAndHide::applyMetrics()
{
    // Room for four digits where three can be typed, plus 16 pixels for the frame and margins.
    m_menuNumber->setFixedWidth(m_menuNumber->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    const QFontMetrics fm(font());
    m_table->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    // Each column is as wide as a sample text in the current font, not as its present contents, so
    // the widths stay put while a read fills the cells.
    for (int g = 0; g < 3; ++g) {
        m_table->setColumnWidth(3 * g, fm.horizontalAdvance(QStringLiteral("O1-H/C")) + 14);
        m_table->setColumnWidth(3 * g + 1, fm.horizontalAdvance(QStringLiteral("Initial setting")) + 14);
        m_table->setColumnWidth(3 * g + 2, fm.horizontalAdvance(QStringLiteral("Hide/Show")) + 14);
    }
    // Row header, vertical scroll bar and the nine columns together, so the table needs no
    // sideways scrolling at its minimum width.
    int tableWidth = m_table->verticalHeader()->sizeHint().width() + 4 + m_table->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < 9; ++c)
        tableWidth += m_table->columnWidth(c);
    m_table->setMinimumWidth(tableWidth);
    // The column beside the table is as wide as its widest control, and the
    // texts that change during a job (the target, the progress) wrap within
    // it: the window keeps its width while it reads or writes.
    int side = std::max({m_editBox->sizeHint().width(), m_readAll->sizeHint().width(),
                         m_barCancel->sizeHint().width(),
                         fm.horizontalAdvance(QStringLiteral("Writes to KX3 V0.00")) + 2 * m_target->frameWidth() + 8});
    for (QPushButton* b : {m_readFile, m_saveFile, m_writeAll, m_back})
        side = std::max(side, b->sizeHint().width());
    m_target->setFixedWidth(side);
    m_barLabel->setFixedWidth(side);
    m_barLabel->setWordWrap(true);
    // 29 row heights are fewer than the 35 rows, so at this height the table scrolls; the width
    // above already counts the scroll bar.
    m_table->setMinimumHeight(m_table->verticalHeader()->defaultSectionSize() * 29);
}

void TLevelAndHide::scaleFor(QSize screen)
{
    // Back to the unscaled font first: the size hint given to DisplayScale() must be that of the
    // design, or a second call would scale an already scaled window.
    setFont(m_designFont);
    applyMetrics();
    m_scale = DisplayScale(screen, sizeHint());
    if (m_scale > 1.0) {
        QFont f = m_designFont;
        // A font set in pixels reports a point size of -1, so its pixel size is scaled instead and
        // rounded: 13 pixels at 1.5 give 19.5, which becomes 20.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * m_scale);
        else
            f.setPixelSize(int(f.pixelSize() * m_scale + 0.5));
        setFont(f);
        applyMetrics();
    }
    adjustSize();
}

void TLevelAndHide::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the texts are refreshed only when the program shows the window.
    if (!e->spontaneous())
        FormShow();
}

// Fills in the fixed texts: tooltips, headings and item labels. It leaves the level and hide
// columns alone, so showing the window again keeps the values in the grid.
void TLevelAndHide::FormShow()
{
    m_loadOne->setToolTip(QStringLiteral("Enter menu number first"));
    m_readAll->setToolTip(QStringLiteral("Load from KX3"));
    m_writeAll->setToolTip(QStringLiteral("Write to KX3"));
    QStringList rows;
    for (int r = 1; r <= 35; ++r)
        rows << QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0'));
    m_table->setVerticalHeaderLabels(rows);
    m_table->setHorizontalHeaderLabels({QStringLiteral("P1"), QStringLiteral("Level"), QStringLiteral("Hide/Show"),
                                        QStringLiteral("P2"), QStringLiteral("Level"), QStringLiteral("Hide/Show"),
                                        QStringLiteral("P3"), QStringLiteral("Level"), QStringLiteral("Hide/Show")});
    // Row() counts from 1 and the grid from 0: index 26, the first item of P2, has group 1 and row
    // 1 and lands in row 0, column 3.
    for (int i = 0; i < MenuItems::Count; ++i)
        m_table->item(MenuItems::Row(i) - 1, 3 * MenuItems::Group(i))->setText(MenuItems::Label(i));
}

// Row and column count from 1; a cell without an item reads as empty.
QString TLevelAndHide::cellText(int row, int column) const
{
    const QTableWidgetItem* item = m_table->item(row - 1, column - 1);
    return item ? item->text() : QString();
}

void TLevelAndHide::UpdateRow(int index)
{
    if (index < 0 || index >= MenuItems::Count)
        return;
    const int row = MenuItems::Row(index) - 1;
    // The level column lies right after the label column: index 61, the first item of P3, has
    // group 2 and fills columns 7 and 8 of row 0.
    const int col = 3 * MenuItems::Group(index) + 1;
    const QString level = MenuItems::LevelText(m_job.levels()[index]);
    const QString hide = MenuItems::HideText(m_job.hides()[index]);
    // A value without a text leaves the cell as it was. The table still holds that value, and
    // StartWriteAll() checks it before anything is sent.
    if (!level.isEmpty())
        m_table->item(row, col)->setText(level);
    if (!hide.isEmpty())
        m_table->item(row, col + 1)->setText(hide);
}

void TLevelAndHide::ShowBar(const QString& text, const QString& colour)
{
    m_barLabel->setText(text);
    m_barLabel->setStyleSheet(QStringLiteral("background-color: %1; color: white; font-weight: bold;").arg(colour));
    m_bar->setValue(0);
    m_barLabel->show();
    m_bar->show();
    m_barCancel->show();
}

void TLevelAndHide::HideBar()
{
    m_barLabel->hide();
    m_bar->hide();
    m_barCancel->hide();
}

void TLevelAndHide::TableUsable()
{
    m_writeAll->setEnabled(true);
    m_saveFile->setEnabled(true);
    m_editBox->show();
}

void TLevelAndHide::MenuNumberChange(const QString& text)
{
    // The boxes may still show the previous item's values, and a pick is written to whatever
    // number stands in the field. They are blanked and locked until Load is pressed for the new
    // number.
    for (PickList* c : {m_levelBox, m_hideBox}) {
        c->setEnabled(false);
        c->showIndex(-1);
    }
    m_loadOne->setEnabled(MenuItems::ParseCode(text) >= 0);
}

void TLevelAndHide::LoadMenuInfoBtnClick()
{
    const int code = MenuItems::ParseCode(m_menuNumber->text());
    if (code < 0 || !m_job.StartReadOne(code))
        return;
    // The read has only started here; onLevelRead and onHideRead fill the boxes later. A pick made
    // before it ends is refused by MenuJob and reported by NotWritten().
    m_levelBox->setEnabled(true);
    m_hideBox->setEnabled(true);
}

void TLevelAndHide::MenuLevelBoxChange(int index)
{
    const int code = MenuItems::ParseCode(m_menuNumber->text());
    // The position in the list is the level value itself. A true result means the write was handed
    // to the link, not that the controller has answered.
    if (code >= 0 && !m_job.ChangeLevel(code, index))
        NotWritten();
}

void TLevelAndHide::MenuHideBoxChange(int index)
{
    const int code = MenuItems::ParseCode(m_menuNumber->text());
    if (code >= 0 && !m_job.ChangeHide(code, index))
        NotWritten();
}

void TLevelAndHide::LoadAllMenuInfoBtnClick()
{
    if (m_job.StartReadAll())
        ShowBar(QStringLiteral("Loading"), QStringLiteral("green"));
}

void TLevelAndHide::UploadAllMenuBtnClick()
{
    // The bar appears only for a job that has started. Values out of range come back as a refusal
    // text naming the item.
    if (m_job.StartWriteAll())
        ShowBar(QStringLiteral("Writing"), QStringLiteral("red"));
    else if (!m_job.refusal().isEmpty())
        m_prompts.message(m_job.refusal(), windowTitle());
}

void TLevelAndHide::MenuTableClick(int row, int column)
{
    if (column < 1 || row < 1)
        return;
    // Columns 1 to 3 belong to P1, 4 to 6 to P2 and 7 to 9 to P3: column 5 gives (5 - 1) / 3 = 1,
    // which is P2.
    const int group = (column - 1) / 3;
    const int index = MenuItems::EditableIndex(group, row);
    if (index < 0) {
        // m_selected keeps the earlier item, but the disabled box also disables its Enter button,
        // so that item cannot be changed by mistake.
        m_editBox->setEnabled(false);
        return;
    }
    m_editBox->setEnabled(true);
    m_selected = index;
    // An empty level cell means no value has been shown for this item. The zeros in the tables
    // must not then appear as a choice, so the buttons stay unchecked.
    const bool empty = cellText(row, group * 3 + 2).isEmpty();
    for (QButtonGroup* g : {m_levelChoice, m_hideChoice}) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // while the old choice is cleared.
        g->setExclusive(false);
        for (QAbstractButton* b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
    }
    if (empty)
        return;
    // button() returns null for an id the group does not have, so a value out of range checks
    // nothing.
    if (QAbstractButton* b = m_levelChoice->button(m_job.levels()[index]))
        b->setChecked(true);
    if (QAbstractButton* b = m_hideChoice->button(m_job.hides()[index]))
        b->setChecked(true);
}

void TLevelAndHide::MEditOKBtnClick()
{
    if (m_selected < 0)
        return;
    // checkedId() is -1 when nothing is checked, and that attribute then keeps its value. Level
    // and hide are taken separately, and only the tables change here.
    if (m_levelChoice->checkedId() >= 0)
        m_job.levels()[m_selected] = m_levelChoice->checkedId();
    if (m_hideChoice->checkedId() >= 0)
        m_job.hides()[m_selected] = m_hideChoice->checkedId();
    UpdateRow(m_selected);
}

void TLevelAndHide::MReadFBtnClick()
{
    const QString path = m_prompts.openFileName(msg::TxtMenuFilter);
    if (path.isEmpty())
        return;
    QString text, caption;
    // A refused file leaves the tables untouched, so the grid still agrees with them and needs no
    // refresh.
    if (!MenuFile::Load(path, m_job.levels(), m_job.hides(), &text, &caption)) {
        m_prompts.message(text, caption);
        return;
    }
    for (int i = 0; i < MenuItems::Count; ++i)
        UpdateRow(i);
    TableUsable();
}

void TLevelAndHide::MSaveFBtnClick()
{
    const QString path =
        m_prompts.saveFileName(msg::TxtMenuFilter, {}, ParamTransfer::SuggestedName(m_link.view()));
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // Declining the overwrite ends the save without another message.
    if (info.exists() && !m_prompts.confirm(msg::MsgOverwriteFile + info.fileName()))
        return;
    // A file that could not be written is said so; the old one is kept.
    if (!MenuFile::Save(path, m_job.levels(), m_job.hides()))
        m_prompts.message(msg::MsgSaveFail);
}

void TLevelAndHide::NotWritten()
{
    // The pick shows a value the controller did not get: say so rather
    // than let the box pretend.
    m_prompts.message(QStringLiteral("Another job is running on the controller; the change was not written. "
                                     "Pick it again when the job has ended."),
                      windowTitle());
}

// True when the window may go: no read or write-all of its own is running, or the user agreed to
// stop it. A single change does not count, since MenuJob::Change() sets no job kind.
bool TLevelAndHide::MayLeave()
{
    if (!m_job.running())
        return true;
    const JobRecord& job = m_link.view().job();
    QString question = MonitorLink::RunningJobQuestion(job);
    // A read changes nothing on the controller, but leaving ends it with the
    // table half filled: ask as well.
    if (question.isEmpty())
        question = QStringLiteral("A menu read from %1 at %2H is running: stop it?")
                       .arg(MonitorLink::FamilyName(job.target.model),
                            QStringLiteral("%1").arg(job.target.address, 2, 16, QLatin1Char('0')).toUpper());
    if (!m_prompts.confirm(question, windowTitle()))
        return false;
    // The exchange in flight still finishes, so onEnded may arrive when the window is already
    // hidden.
    m_job.Cancel();
    return true;
}

void TLevelAndHide::closeEvent(QCloseEvent* e)
{
    if (!MayLeave()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// QDialog calls this for the Escape key, which would otherwise hide the window without asking.
void TLevelAndHide::reject()
{
    if (MayLeave())
        QDialog::reject();
}

void TLevelAndHide::RetBtnClick()
{
    if (MayLeave())
        hide();
}

}  // namespace kx
