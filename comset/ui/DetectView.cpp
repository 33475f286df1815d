/*
 * Builds the detection page and carries choices between its combo boxes and DetectionPresets
 * values. The constructor makes the controls once; later calls only fill, enable or swap them. The
 * preset boxes hold whole item lists, so their index is the preset value itself, while the
 * new-value boxes lack the first item and are shifted by one. The result table draws its own
 * headings in row 0 and row numbers in column 0, so a found controller's row equals its number.
 * Two stacked widgets switch between detection and device setup.
 */
#include "DetectView.h"

#include "codec/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kx {

namespace {
// Changes only the weight of the label's own font, so family and size stay as inherited.
QLabel* Caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
}  // namespace

// Makes one choice box whose user choices end up in the shared boxClosed signal. The box starts as
// a child of the view; the layout or stack it is added to later gives it its final parent.
QComboBox* DetectView::box(const char* name, const QStringList& items, bool withUnknown)
{
    auto* b = new QComboBox(this);
    b->setObjectName(QString::fromLatin1(name));
    // Without the first item, index 0 here is what index 1 is in the full list. after() and
    // setAfter() make up for that shift, so the two must change together.
    b->addItems(withUnknown ? items : items.mid(1));
    // A wheel turning over the panel must not change a choice by accident.
    b->setFocusPolicy(Qt::StrongFocus);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so a boxClosed
    // handler may set the boxes again without calling itself. It also fires when the user picks
    // the item that was already shown.
    connect(b, &QComboBox::activated, this, &DetectView::boxClosed);
    return b;
}

DetectView::DetectView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DetectView"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    AutoDetectLb = new QLabel(this);
    AutoDetectLb->setObjectName(QStringLiteral("AutoDetectLb"));
    QFont status = fixed;
    status.setBold(true);
    AutoDetectLb->setFont(status);
    // An empty label would otherwise shrink and let the controls below it jump when the first
    // status text arrives.
    AutoDetectLb->setMinimumHeight(AutoDetectLb->fontMetrics().height() + 4);
    lay->addWidget(AutoDetectLb);
    DetectBar = new QProgressBar(this);
    DetectBar->setObjectName(QStringLiteral("DetectBar"));
    DetectBar->setTextVisible(true);
    // Hidden until a search starts; its place is kept so that START, which
    // becomes CANCEL, stays under the mouse.
    QSizePolicy barPolicy = DetectBar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    DetectBar->setSizePolicy(barPolicy);
    lay->addWidget(DetectBar);
    TimeStamp = new QLabel(this);
    TimeStamp->setObjectName(QStringLiteral("TimeStamp"));
    TimeStamp->setMinimumHeight(TimeStamp->fontMetrics().height() + 2);
    lay->addWidget(TimeStamp);

    DetectPL = new QWidget(this);
    DetectPL->setObjectName(QStringLiteral("DetectPL"));
    lay->addWidget(DetectPL, 1);
    auto* panel = new QVBoxLayout(DetectPL);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(4);

    CurrentCaption = Caption(QStringLiteral("KXC NOW"), DetectPL);
    CurrentCaption->setObjectName(QStringLiteral("CurrentCaption"));
    CurrentCaption->hide();
    panel->addWidget(CurrentCaption);
    TargetLb = new QLabel(DetectPL);
    TargetLb->setObjectName(QStringLiteral("TargetLb"));
    // The longest target text is wider than the dialog: it wraps.
    TargetLb->setWordWrap(true);
    TargetLb->hide();
    panel->addWidget(TargetLb);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    const QStringList heads{QStringLiteral("Address"), QStringLiteral("Baud Rate"), QStringLiteral("Bit Length"),
                            QStringLiteral("Parity"), QStringLiteral("Stop Bit"), QStringLiteral("Protocol")};
    // Headings go to grid rows 0 and 2, the controls to rows 1 and 3 beneath them. For i = 4,
    // "Stop Bit", this gives row 2, column 1, right above StopPreSet at row 3, column 1. A new
    // heading order needs the same order in the addWidget calls below.
    for (int i = 0; i < 6; ++i)
        grid->addWidget(new QLabel(heads[i], DetectPL), (i / 3) * 2, i % 3);

    // Range box and single-address box share one grid cell. Adding them makes this stack their
    // parent, which setDeviceSetup() relies on to find it again.
    auto* addr = new QStackedWidget(DetectPL);
    AddrPreSet = box("AddrPreSet", DetectionPresets::AddrItems(), true);
    AddrPreSet->setMaxVisibleItems(18);
    BeforeAddr = new QLineEdit(QStringLiteral("1"), this);
    BeforeAddr->setObjectName(QStringLiteral("BeforeAddr"));
    BeforeAddr->setMaxLength(3);
    addr->addWidget(AddrPreSet);
    addr->addWidget(BeforeAddr);
    // With the combo box's own policy the cell lays out like the other choice boxes instead of
    // growing as a container might.
    addr->setSizePolicy(AddrPreSet->sizePolicy());
    grid->addWidget(addr, 1, 0);
    BaudPreSet = box("BaudPreSet", DetectionPresets::BaudItems(), true);
    grid->addWidget(BaudPreSet, 1, 1);
    LengthPreSet = box("LengthPreSet", DetectionPresets::LengthItems(), true);
    grid->addWidget(LengthPreSet, 1, 2);
    ParityPreSet = box("ParityPreSet", DetectionPresets::ParityItems(), true);
    grid->addWidget(ParityPreSet, 3, 0);
    StopPreSet = box("StopPreSet", DetectionPresets::StopItems(), true);
    grid->addWidget(StopPreSet, 3, 1);
    ProtocolPreSet = box("ProtocolPreSet", DetectionPresets::ProtocolItems(), true);
    grid->addWidget(ProtocolPreSet, 3, 2);
    panel->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    SetStartBt = new QPushButton(msg::TxtStart, DetectPL);
    SetStartBt->setObjectName(QStringLiteral("SetStartBt"));
    SETBt = new QPushButton(QStringLiteral("SET"), DetectPL);
    SETBt->setObjectName(QStringLiteral("SETBt"));
    SetCloseBt = new QPushButton(QStringLiteral("CLOSE"), DetectPL);
    SetCloseBt->setObjectName(QStringLiteral("SetCloseBt"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and could then become the
    // one that Enter presses.
    for (QPushButton* b : {SetStartBt, SETBt, SetCloseBt}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    panel->addLayout(buttons);

    Cover = new QStackedWidget(DetectPL);
    Cover->setObjectName(QStringLiteral("Cover"));
    panel->addWidget(Cover, 1);

    // The two extra rows are the heading row 0 and one blank row after the last number: with
    // NumberedRows = 28 there are 30 rows, 0 to 29.
    ResultTable = new QTableWidget(NumberedRows + 2, 3, Cover);
    ResultTable->setObjectName(QStringLiteral("ResultTable"));
    ResultTable->horizontalHeader()->hide();
    ResultTable->verticalHeader()->hide();
    ResultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ResultTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ResultTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int charW = ResultTable->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    ResultTable->setColumnWidth(0, charW * 5);
    ResultTable->setColumnWidth(1, charW * 9);
    ResultTable->horizontalHeader()->setStretchLastSection(true);
    ResultTable->verticalHeader()->setDefaultSectionSize(ResultTable->fontMetrics().height() + 6);
    ResultTable->setFont(fixed);
    // Room for about eight rows in the fixed font, so this must follow setFont(); the rest is
    // reached by scrolling.
    ResultTable->setMinimumHeight((ResultTable->fontMetrics().height() + 6) * 8);
    Cover->addWidget(ResultTable);

    KXCAfterPL = new QWidget(Cover);
    KXCAfterPL->setObjectName(QStringLiteral("KXCAfterPL"));
    auto* after = new QVBoxLayout(KXCAfterPL);
    after->setContentsMargins(8, 4, 8, 4);
    after->addWidget(Caption(QStringLiteral("SET TO KXC"), KXCAfterPL));
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    AfterAddr = new QLineEdit(QStringLiteral("1"), KXCAfterPL);
    AfterAddr->setObjectName(QStringLiteral("AfterAddr"));
    AfterAddr->setMaxLength(3);
    // These boxes offer no first "unknown" item, because a value to be written has to be a
    // definite one.
    AfterBaud = box("AfterBaud", DetectionPresets::BaudItems(), false);
    AfterLength = box("AfterLength", DetectionPresets::LengthItems(), false);
    AfterParity = box("AfterParity", DetectionPresets::ParityItems(), false);
    AfterStop = box("AfterStop", DetectionPresets::StopItems(), false);
    AfterProtocol = box("AfterProtocol", DetectionPresets::ProtocolItems(), false);
    form->addRow(QStringLiteral("Address"), AfterAddr);
    form->addRow(QStringLiteral("Baud Rate"), AfterBaud);
    form->addRow(QStringLiteral("Bit Length"), AfterLength);
    form->addRow(QStringLiteral("Parity"), AfterParity);
    form->addRow(QStringLiteral("Stop Bit"), AfterStop);
    form->addRow(QStringLiteral("Protocol"), AfterProtocol);
    after->addLayout(form);
    SyncChk = new QCheckBox(QStringLiteral("Communication protocol Auto Synchronize"), KXCAfterPL);
    SyncChk->setObjectName(QStringLiteral("SyncChk"));
    SyncChk->setToolTip(QStringLiteral("連線上KXC設成相同通訊協定,站號依次遞增"));
    after->addWidget(SyncChk);
    after->addStretch();
    Cover->addWidget(KXCAfterPL);
}

// Each index is taken as it stands, so 0 means the first item of the full list. An address typed
// in BeforeAddr is not part of the result.
DetectionPresets DetectView::presets() const
{
    DetectionPresets p;
    p.addr = AddrPreSet->currentIndex();
    p.baud = BaudPreSet->currentIndex();
    p.parity = ParityPreSet->currentIndex();
    p.length = LengthPreSet->currentIndex();
    p.stop = StopPreSet->currentIndex();
    p.protocol = ProtocolPreSet->currentIndex();
    return p;
}

// Sets the boxes silently as far as boxClosed goes, so handlers can call it to show corrected
// values.
void DetectView::setPresets(const DetectionPresets& p)
{
    AddrPreSet->setCurrentIndex(p.addr);
    BaudPreSet->setCurrentIndex(p.baud);
    ParityPreSet->setCurrentIndex(p.parity);
    LengthPreSet->setCurrentIndex(p.length);
    StopPreSet->setCurrentIndex(p.stop);
    ProtocolPreSet->setCurrentIndex(p.protocol);
}

// Leaves addr at its default, as the new address lives in AfterAddr. A box with nothing chosen has
// index -1 and so comes back as 0.
DetectionPresets DetectView::after() const
{
    DetectionPresets p;
    p.baud = AfterBaud->currentIndex() + 1;
    p.parity = AfterParity->currentIndex() + 1;
    p.length = AfterLength->currentIndex() + 1;
    p.stop = AfterStop->currentIndex() + 1;
    p.protocol = AfterProtocol->currentIndex() + 1;
    return p;
}

void DetectView::setAfter(const DetectionPresets& p)
{
    // A preset of 0 becomes index -1, which empties the box; a preset of 3 selects index 2.
    // after() turns both back into the same numbers.
    AfterBaud->setCurrentIndex(p.baud - 1);
    AfterParity->setCurrentIndex(p.parity - 1);
    AfterLength->setCurrentIndex(p.length - 1);
    AfterStop->setCurrentIndex(p.stop - 1);
    AfterProtocol->setCurrentIndex(p.protocol - 1);
}

// Adds numbered rows at the end until the given row exists. In a fresh grid of 30 rows, row 29 is
// already there and row 30 needs one insertion.
void DetectView::ensureRow(int row)
{
    while (ResultTable->rowCount() <= row) {
        const int r = ResultTable->rowCount();
        ResultTable->insertRow(r);
        auto* n = new QTableWidgetItem(QString::number(r));
        // Enabled without the selectable or editable flag, so the number column looks and acts
        // like a header.
        n->setFlags(Qt::ItemIsEnabled);
        n->setBackground(palette().button());
        ResultTable->setItem(r, 0, n);
    }
}

// Covers the six current-setting boxes; the single-address field and the new-value boxes stay as
// they are.
void DetectView::setPresetsEnabled(bool on)
{
    for (QComboBox* b : {AddrPreSet, BaudPreSet, ParityPreSet, LengthPreSet, StopPreSet, ProtocolPreSet})
        b->setEnabled(on);
}

// Also drops rows that an earlier search added. Clearing can move the table's current cell, so the
// caller has to ignore selection signals meanwhile.
void DetectView::resetGrid()
{
    ResultTable->clearContents();
    ResultTable->setRowCount(NumberedRows + 2);
    const QString heads[3] = {QString(), msg::TxtAddressHeader, msg::TxtProtocolHeader};
    for (int c = 0; c < 3; ++c) {
        auto* h = new QTableWidgetItem(heads[c]);
        h->setFlags(Qt::ItemIsEnabled);
        h->setBackground(palette().button());
        ResultTable->setItem(0, c, h);
    }
    // Rows 1 to 28 get their number and row 29 an empty number cell, which setFoundRow() fills in
    // if a result lands there.
    for (int r = 1; r < ResultTable->rowCount(); ++r) {
        auto* n = new QTableWidgetItem(r <= NumberedRows ? QString::number(r) : QString());
        n->setFlags(Qt::ItemIsEnabled);
        n->setBackground(palette().button());
        ResultTable->setItem(r, 0, n);
    }
}

// Row counts from 1, since row 0 holds the headings. The row must exist before setItem(), and the
// table owns the items from then on, deleting those they replace.
void DetectView::setFoundRow(int row, const QString& address, const QString& protocol)
{
    ensureRow(row);
    if (ResultTable->item(row, 0))
        ResultTable->item(row, 0)->setText(QString::number(row));
    ResultTable->setItem(row, 1, new QTableWidgetItem(address));
    ResultTable->setItem(row, 2, new QTableWidgetItem(protocol));
    // Keeps the newest result in view once the list is longer than the visible part.
    ResultTable->scrollToItem(ResultTable->item(row, 1));
}

void DetectView::setDeviceSetup(bool on)
{
    // The parent is the stack made in the constructor. Moving AddrPreSet into another container
    // would make this cast return null.
    qobject_cast<QStackedWidget*>(AddrPreSet->parentWidget())->setCurrentWidget(on ? static_cast<QWidget*>(BeforeAddr)
                                                                                  : AddrPreSet);
    Cover->setCurrentWidget(on ? KXCAfterPL : static_cast<QWidget*>(ResultTable));
    SetStartBt->setVisible(!on);
    CurrentCaption->setVisible(on);
    TargetLb->setVisible(on);
}

}  // namespace kx
