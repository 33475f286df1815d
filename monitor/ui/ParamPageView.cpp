/*
 * Builds the parameter page from the control descriptions in ParamPageModel and keeps widgets and
 * model in step. The layout is made by recursion: Build makes a control and hands a group to
 * Group, whose rows come from RowsOf and are laid out by Place, which calls Build for each name in
 * them. After that the model's changed signal runs Sync, which copies state to the widgets, while
 * user input goes the other way, through handlers to the editor or the security object. m_widgets
 * links names to widgets, and m_syncing keeps the program's own updates from being taken for
 * input.
 */
#include "monitor/ui/ParamPageView.h"

#include "codec/ui/PickList.h"
#include "monitor/page/ParamPageModel.h"
#include "monitor/ui/ClickPanel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace kx {

namespace {

QString S(const char* s) { return QString::fromLatin1(s); }

// A list that writes only on a deliberate pick and says when its drop-down
// opens (the key lists freeze the security group while open).
class PageCombo : public PickList {
public:
    using PickList::PickList;
    std::function<void()> onPopup;
    void showPopup() override
    {
        // Runs before the list opens, so what the hook changes already holds when the items are
        // seen. Lists without a hook skip it, since calling an empty std::function throws.
        if (onPopup)
            onPopup();
        PickList::showPopup();
    }
};

// A value box whose length limit holds back typing only. QLineEdit's own
// limit also cuts what the program puts in (a negative "- 10.0" in a box of
// five), so the widget's limit is widened to the text shown and narrows back
// as the user shortens it: typing can never add to an over-long text, and
// once shorter the box takes no more than its limit.
class PageBox : public QLineEdit {
public:
    explicit PageBox(QWidget* parent) : QLineEdit(parent)
    {
        // textEdited comes from the user's editing only, not from setText, so showValue has to set
        // the limit itself.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { Allow(t.size()); });
    }
    void setTypingLimit(int limit)
    {
        m_limit = limit;
        Allow(text().size());
    }
    void showValue(const QString& text)
    {
        // The limit is widened before setText, which would otherwise cut the text. With a limit of
        // 5, "- 10.0" raises it to 6; deleting one character brings it back to 5 through Allow.
        setMaxLength(std::max(m_limit, int(text.size())));
        // Equal text is left alone because setText would move the cursor to the end.
        if (this->text() != text)
            setText(text);
    }

private:
    void Allow(int length)
    {
        const int allowed = std::max(m_limit, length);
        if (maxLength() != allowed)
            setMaxLength(allowed);
    }
    // QLineEdit's own default, so nothing is held back until a limit is set.
    int m_limit = 32767;
};

// An option panel as wide as its caption: the style's minimum button width
// would make the four alarm options alone wider than the rest of their box.
class PanelButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override
    {
        QSize s = QPushButton::sizeHint();
        // Caption plus two average characters and 4 pixels, taken from the current text, so a
        // caption changed by SyncOne changes the width too.
        s.setWidth(fontMetrics().horizontalAdvance(text()) + 2 * fontMetrics().averageCharWidth() + 4);
        return s;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

const QColor kOnColour(0x80, 0x00, 0x80);  // purple: the option is on

// Rows of each group, left to right; "A|B" puts alternatives in one cell,
// "A+B" puts controls side by side in one cell, and "*A" spans the row.
const QList<QStringList>& RowsOf(const QString& group)
{
    // Built on the first call and never changed after it, so the returned references stay valid.
    // The names are the keys of the page model's controls, and a name that is itself a group here,
    // such as CalibPL inside AdjustBox, is laid out from the same table in turn.
    static const QHash<QString, QList<QStringList>> rows = [] {
        QHash<QString, QList<QStringList>> r;
        auto row = [](std::initializer_list<const char*> cells) {
            QStringList l;
            for (const char* c : cells)
                l << S(c);
            return l;
        };
        r[S("CtrlBox")] = {row({"CtrlSetLb", "CtrlSet"}), row({"RunStopLb", "RunStop"}),
                           row({"HeatCoolLb", "HeatCool|Out1Sel"}), row({"ComWLb", "ComWrite|Out2Sel"}),
                           row({"LockLb", "LockStatus"}), row({"ATLb", "AT"})};
        r[S("CtrlXBox")] = {row({"CtrlPVSetXLb", "CtrlPVSetX"}), row({"RunStopXLb", "RunStopX"}),
                            row({"HeatCoolXLb", "HeatCoolX"}), row({"ComWXLb", "ComWriteX"}),
                            row({"LockXLb", "LockStatusX"}), row({"ATXLb", "ATX"}),
                            row({"TuneModeXLb", "TuneModeX"}), row({"CtrlSVSetXLb", "CtrlSVSetX"}),
                            row({"StartPatternStepXLb", "StartPatternX+StartStepX"}),
                            row({"RemoteTypeXLb", "RemoteTypeX"})};
        r[S("TempBox")] = {row({"InputLb", "InputA|InputB|InputG"}), row({"UnitLb", "Unit"}),
                           row({"SVLb", "SV|ProgDisp"}), row({"RangeHiLb", "RangeHi"}),
                           row({"RangeLoLb", "RangeLo"}), row({"PointerLb", "Pointer"}),
                           row({"SVSlopeLb", "SVSlope"}), row({"SlopeUnitLb", "SlopeUnit"}),
                           row({"WaitTemperTimeLb", "WaitTemper+WaitTime"}),
                           row({"ProgStartSlopeLb", "ProgStartSlope"}), row({"Exec9PL", "Exec12PL"}),
                           row({"Exec10PL"}), row({"RemoteTuneLb", "RemoteOfs"}),
                           row({"RemoteGainLb", "RemoteGain"}), row({"RemoteTopLb", "RemoteTop"}),
                           row({"RemoteBottomLb", "RemoteBottom"})};
        r[S("PIDBox")] = {row({"PbLb", "Pb"}), row({"TiLb", "Ti"}), row({"TdLb", "Td"}),
                          row({"PERIOD1Lb", "HCPeriodPID1"}), row({"PDOffsetLb|IOffsetLb", "PDOffset|IOffset"}),
                          row({"PERIOD2Lb", "HCPeriodPID2"}), row({"CoeffLb", "Coeff"}),
                          row({"DeadLb1", "DeadBand1"}), row({"PIDitemLb", "PIDitemX"}),
                          row({"PidSVLb", "PidSV"}), row({"FuzzyGainLb", "FuzzyGain"}),
                          row({"FuzzyDeadbandLb", "FuzzyDeadband"})};
        r[S("OnOffBox")] = {row({"Hyst1Lb", "Hyst1"}), row({"Hyst2Lb", "Hyst2"}), row({"DeadLb2", "DeadBand2"})};
        // CurrTunePL and KXXTunePL have tables of their own below. The star lets either use the
        // box's full width, so their inner columns need not match the label and value columns
        // here.
        r[S("ManuBox")] = {row({"OUTQ1Lb", "OUTQ1"}), row({"CPeriod1Lb", "HCPeriod1"}), row({"OUTQ2Lb", "OUTQ2"}),
                           row({"CPeriod2Lb", "HCPeriod2"}), row({"*CurrTunePL|KXXTunePL"})};
        r[S("CurrTunePL")] = {row({"CurrHiLb", "CurrHi"}), row({"CurrLoLb", "CurrLo"})};
        r[S("KXXTunePL")] = {row({"CurrX1Lb", "CurrX1Hi", "CurrX1Lo"}), row({"CurrX2Lb", "CurrX2Hi", "CurrX2Lo"}),
                             row({"CurrX3Lb", "CurrX3Hi", "CurrX3Lo"})};
        QList<QStringList> alm, almx;
        // k = 1 yields ALM1MLb and ALM1Mode, UP1LLb and UpLimit1, DN1LLb and DnLimit1; the ALMX
        // rows are named in the same way. The option panels form a row of four per alarm, which
        // Place packs.
        for (int k = 1; k <= 3; ++k) {
            const QString n = QString::number(k);
            alm << QStringList{S("ALM") + n + S("MLb"), S("ALM") + n + S("Mode")}
                << QStringList{S("UP") + n + S("LLb"), S("UpLimit") + n}
                << QStringList{S("DN") + n + S("LLb"), S("DnLimit") + n};
            almx << QStringList{S("ALMX") + n + S("MLb"), S("ALMX") + n + S("Mode")}
                 << QStringList{S("UPX") + n + S("LLb"), S("UpLimitX") + n, S("PeakHX") + n}
                 << QStringList{S("DNX") + n + S("LLb"), S("DnLimitX") + n, S("PeakLX") + n}
                 << QStringList{S("DLX") + n + S("LLb"), S("DLSetX") + n}
                 << QStringList{S("ALMX") + n + S("SbyPL"), S("ALMX") + n + S("InvPL"), S("ALMX") + n + S("HoldPL"),
                                S("ALMX") + n + S("PeakPL")};
        }
        // Appended after the loop so that it ends up below the third alarm.
        alm << row({"SAlmLb", "SALMode"});
        r[S("AlmBox")] = alm;
        r[S("AlmXBox")] = almx;
        r[S("AdjustBox")] = {row({"PVTuneLb|PVTuneXLb", "PVTune|PVTuneX"}), row({"PVGainXLb", "PVGainX"}),
                             row({"*CalibPL|AddFuncPL|SecurityPL"})};
        r[S("CalibPL")] = {row({"OutType1LB", "OutputType1"}), row({"OutType2LB", "OutputType2"}),
                           row({"RTDOfsLb", "RTDOfs"}),         row({"RTDGainLb", "RTDGain"}),
                           row({"TCOfsLb", "TCOfs"}),           row({"TCGainLb", "TCGain"}),
                           row({"ColdJLb", "ColdJ"}),           row({"mVOfsLb", "mVOfs"}),
                           row({"mVGainLb", "mVGain"}),         row({"*ClearBt1"}),
                           row({"*ClearBt2"})};
        r[S("AddFuncPL")] = {row({"Exec8PL", "Exec11PL"}),
                             row({"Out1InvPL", "Out2InvPL"}),
                             row({"PVFilterLb", "PVFilter"}),
                             row({"PVFilterRangeLb", "PVFilterRange"}),
                             row({"Out1LimitLb", "Out1LimitH+Out1LimitL"}),
                             row({"Out2LimitLb", "Out2LimitH+Out2LimitL"}),
                             row({"Evt1MXLb", "Evt1MX"}),
                             row({"Evt2MXLb", "Evt2MX"}),
                             row({"Evt3MXLb", "Evt3MX"}),
                             row({"CT1PL", "CT1MX"}),
                             row({"CT2PL", "CT2MX"})};
        r[S("SecurityPL")] = {row({"*SLevel"}), row({"PassLb1", "Pass1"}), row({"PassLb2", "Pass2"}),
                              row({"PassLb3", "Pass3"})};
        r[S("PassFieldPL")] = {row({"PassLb", "PassEdit"})};
        return r;
    }();
    static const QList<QStringList> none;
    // A group without an entry gets an empty list and so an empty box; none is static because a
    // reference to it is returned.
    const auto it = rows.constFind(group);
    return it == rows.cend() ? none : *it;
}

}  // namespace

ParamPageView::ParamPageView(ParamPageModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ParaPL"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(4);
    const QStringList columns = {S("CtrlBox|CtrlXBox"), S("TempBox"), S("PIDBox|OnOffBox|ManuBox"),
                                 S("AlmBox|AlmXBox"), S("AdjustBox")};
    // The boxes of one column go into the same grid cell, and their visibility, set by SyncOne,
    // decides which is seen.
    for (int c = 0; c < columns.size(); ++c)
        for (const QString& name : columns[c].split(u'|'))
            grid->addWidget(Build(name, this), 0, c, Qt::AlignTop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Build(S("FWVersion"), this));
    bottom->addWidget(Build(S("PassFieldPL"), this));
    bottom->addStretch(1);
    grid->addLayout(bottom, 1, 0, 1, columns.size());
    // An empty row and an empty column take up the spare space, so the boxes stay together at the
    // top left.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(columns.size(), 1);

    MeasureWidths();

    connect(&m_model.page, &ParamPage::changed, this, &ParamPageView::Sync);
    // On the first fill every name gets its content, changed or not. The changes recorded so far
    // are then thrown away, as they have just been shown.
    for (const QString& name : m_model.page.names())
        SyncOne(name, true);
    m_model.page.takeChanged();
}

QWidget* ParamPageView::Group(const QString& name, QWidget* parent, const QList<QStringList>& rows)
{
    const PageControl& c = m_model.page.control(name);
    QWidget* box;
    // The choice between frame and plain widget is made once, here. A caption set later appears
    // only if the group was built as a QGroupBox.
    if (c.caption.isEmpty()) {
        box = new QWidget(parent);
    } else {
        auto* g = new QGroupBox(c.caption, parent);
        box = g;
    }
    auto* grid = new QGridLayout(box);
    // Tight margins and gaps: the page's five columns must share the width
    // of the monitor window with nothing cut off.
    const int m = c.caption.isEmpty() ? 0 : 4;
    grid->setContentsMargins(m, m, m, c.caption.isEmpty() ? 0 : 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Registered here because Build returns a group directly and skips its own insert.
    m_widgets.insert(name, box);
    Place(grid, rows, box);
    return box;
}

void ParamPageView::Place(QGridLayout* grid, const QList<QStringList>& rows, QWidget* parent)
{
    // Rows of four or more (the alarm option panels) are packed side by
    // side across the box instead of widening its columns.
    constexpr int Packed = 4;
    // Packed rows are left out of the count: AlmXBox has rows of two and three cells, so it gets 3
    // columns, and its rows of four panels span those 3.
    int columns = 1;
    for (const QStringList& row : rows)
        if (row.size() < Packed)
            columns = std::max(columns, int(row.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        QHBoxLayout* packed = nullptr;
        if (row.size() >= Packed) {
            packed = new QHBoxLayout;
            packed->setSpacing(2);
            grid->addLayout(packed, r, 0, 1, columns);
        }
        for (int col = 0; col < row.size(); ++col) {
            QString cell = row[col];
            const bool span = cell.startsWith(u'*');
            if (span)
                cell = cell.mid(1);
            // Controls joined by "+" get a layout of their own, so that they share the width of
            // one column.
            if (cell.contains(u'+') && !packed) {
                auto* shared = new QHBoxLayout;
                shared->setSpacing(4);
                for (const QString& name : cell.split(u'+'))
                    shared->addWidget(Build(name, parent));
                grid->addLayout(shared, r, col);
                continue;
            }
            // Each alternative is a real widget in the same grid cell, such as HeatCool and
            // Out1Sel; the page model's isShown decides which one is seen.
            for (const QString& name : cell.split(u'|')) {
                QWidget* w = Build(name, parent);
                if (packed)
                    packed->addWidget(w);
                else if (span)
                    grid->addWidget(w, r, 0, 1, columns);
                else
                    grid->addWidget(w, r, col);
            }
        }
    }
}

void ParamPageView::MeasureWidths()
{
    // Each sample is measured in its widget's own font, so this has to run again when the font
    // changes.
    for (const Measured& m : std::as_const(m_measured))
        m.widget->setMinimumWidth(m.widget->fontMetrics().horizontalAdvance(m.sample) + m.margin);
}

void ParamPageView::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        MeasureWidths();
}

QWidget* ParamPageView::Build(const QString& name, QWidget* parent)
{
    const PageControl& c = m_model.page.control(name);
    QWidget* w = nullptr;
    switch (c.kind) {
    case PageControlKind::Group:
        return Group(name, parent, RowsOf(name));
    case PageControlKind::ValueBox: {
        auto* e = new PageBox(parent);
        e->setTypingLimit(c.maxLength);
        // Wide enough for the longest value the box takes; boxes for a few
        // digits (minutes, a gain) stay narrow.
        const QString widest =
            c.maxLength >= 5 ? QStringLiteral("-8888.8") : QStringLiteral("-") + QString(c.maxLength, u'8');
        // A box for 3 characters is measured with "-888"; from 5 on the sample is "-8888.8",
        // however long the limit is.
        m_measured.append({e, widest, 10});
        if (name == QLatin1String("PassEdit"))
            e->setEchoMode(QLineEdit::Password);  // the factory code is not shown
        // Enter is what commits a value; leaving the box sends nothing from here. The name is
        // captured by copy, as the lambda outlives this call.
        connect(e, &QLineEdit::returnPressed, this, [this, name] { OnBoxEntered(name); });
        w = e;
        break;
    }
    case PageControlKind::List: {
        auto* combo = new PageCombo(parent);
        combo->addItems(c.items);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        if (name.startsWith(QLatin1String("Pass")))
            combo->onPopup = [this] { m_model.security.Pass3DropDown(); };
        connect(combo, &PickList::picked, this, [this, name](int index) { OnListChosen(name, index); });
        w = combo;
        break;
    }
    case PageControlKind::OptionPanel: {
        auto* b = new PanelButton(c.caption, parent);
        b->setFlat(false);
        // Taking no focus, the panel leaves the keyboard in a value box being typed in, whose text
        // SyncOne keeps only while it has the focus.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, name] { OnPanelClicked(name); });
        w = b;
        break;
    }
    case PageControlKind::Button: {
        auto* b = new QPushButton(c.caption, parent);
        b->setAutoDefault(true);  // Enter presses it (it asks before it clears)
        // ClearBt1 and ClearBt2 share this handler, which is given the name of the button pressed.
        connect(b, &QPushButton::clicked, this,
                [this, name] { m_model.editor.ClearBt1Click(name); });
        w = b;
        break;
    }
    case PageControlKind::RadioGroup: {
        auto* g = new QGroupBox(c.caption, parent);
        auto* v = new QVBoxLayout(g);
        auto* buttons = new QButtonGroup(g);
        for (int i = 0; i < c.items.size(); ++i) {
            auto* r = new QRadioButton(c.items[i], g);
            // The id is the item's position, so idClicked delivers the index the model stores.
            buttons->addButton(r, i);
            v->addWidget(r);
        }
        // A choice takes effect at the controller's next security reply.
        connect(buttons, &QButtonGroup::idClicked, this, [this, name](int id) {
            if (!m_syncing)
                m_model.page.setIndex(name, id);
        });
        w = g;
        break;
    }
    case PageControlKind::Label:
    default: {
        if (name == QLatin1String("FWVersion")) {
            auto* p = new ClickPanel(c.caption, QColor(0xF0, 0xF0, 0xF0), parent);
            m_measured.append({p, QStringLiteral("F/W Version 88.88"), 16});
            connect(p, &ClickPanel::doubleClicked, this, [this] { m_model.security.FWVersionDblClick(); });
            w = p;
        } else if (name == QLatin1String("PassLb")) {
            auto* p = new ClickPanel(c.caption, QColor(0xF0, 0xF0, 0xF0), parent);
            connect(p, &ClickPanel::clicked, this, [this] { m_model.security.PassLbClick(); });
            w = p;
        } else {
            w = new QLabel(parent);
        }
        break;
    }
    }
    w->setObjectName(name);
    // SyncOne finds widgets through this map, so a name may be placed only once: a second insert
    // would replace the first widget.
    m_widgets.insert(name, w);
    return w;
}

void ParamPageView::Sync()
{
    // Taken once before the loop, so that all controls are judged by the same set.
    const QSet<QString> changed = m_model.page.takeChanged();
    // Visibility and enabling follow from parents and alternatives, so all
    // are checked; texts and lists only where the model changed them (a box
    // being typed in keeps its text until the page is read again).
    for (const QString& name : m_model.page.names())
        SyncOne(name, changed.contains(name));
}

void ParamPageView::SyncOne(const QString& name, bool content)
{
    // A control of the model that no table places has no widget and is passed over.
    QWidget* w = m_widgets.value(name);
    if (!w)
        return;
    const ParamPage& page = m_model.page;
    const PageControl& c = page.control(name);
    // Set for the whole update, so that OnListChosen and the radio handler ignore signals it
    // causes. The cases below leave by break and not by return; a return would leave the flag set,
    // and later picks would be ignored.
    m_syncing = true;
    const bool shown = page.isShown(name);
    // isVisibleTo asks for the widget's own state; while the page itself is hidden, isVisible
    // would be false for every widget.
    if (w->isVisibleTo(w->parentWidget()) != shown)
        w->setVisible(shown);
    // Groups keep their frame; the controls inside grey out by themselves.
    if (c.kind != PageControlKind::Group) {
        const bool usable = page.isUsable(name);
        if (w->isEnabled() != usable)
            w->setEnabled(usable);
    }
    if (content) {
        switch (c.kind) {
        case PageControlKind::Group:
            if (auto* g = qobject_cast<QGroupBox*>(w))
                g->setTitle(c.caption);
            break;
        case PageControlKind::ValueBox: {
            auto* e = static_cast<PageBox*>(w);
            e->setTypingLimit(c.maxLength);
            // A change being typed stays until Enter or the next page read
            // after the box lost the keyboard.
            if (!m_dropEdits && e->hasFocus() && e->isModified())
                break;
            e->showValue(c.text);
            // Needed because showValue skips setText for equal text, and then nothing else clears
            // the flag.
            e->setModified(false);
            break;
        }
        case PageControlKind::List: {
            auto* combo = static_cast<PageCombo*>(w);
            if (!m_dropEdits && combo->hasFocus() && combo->choicePending())
                break;
            QStringList now;
            for (int i = 0; i < combo->count(); ++i)
                now << combo->itemText(i);
            // Refilling loses the current entry, so it is done only when the items really differ.
            if (now != c.items) {
                combo->clear();
                combo->addItems(c.items);
            }
            combo->showIndex(c.itemIndex);
            // A negative index means that no entry is selected; the control's text is then shown
            // as the placeholder.
            combo->setPlaceholderText(c.itemIndex < 0 ? c.text : QString());
            break;
        }
        case PageControlKind::OptionPanel: {
            auto* b = static_cast<QPushButton*>(w);
            b->setText(c.caption);
            b->setStyleSheet(c.on ? QStringLiteral("QPushButton { background: %1; color: white; }")
                                        .arg(kOnColour.name())
                                  : QString());
            break;
        }
        case PageControlKind::RadioGroup: {
            auto* g = static_cast<QGroupBox*>(w);
            // findChildren lists the buttons in the order they were created, which is the order of
            // the items, so i is the item index.
            const auto buttons = g->findChildren<QRadioButton*>();
            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->setChecked(i == c.itemIndex);
            break;
        }
        case PageControlKind::Button:
            static_cast<QPushButton*>(w)->setText(c.caption);
            break;
        case PageControlKind::Label:
        default:
            if (auto* p = qobject_cast<ClickPanel*>(w))
                p->setText(page.shownText(name));
            else if (auto* l = qobject_cast<QLabel*>(w))
                l->setText(page.shownText(name));
            break;
        }
    }
    m_syncing = false;
}

void ParamPageView::ShowControllerValues(bool dropEdits)
{
    // The flag lifts the two rules in SyncOne that keep unfinished typing and picks; it is cleared
    // at the end so that an ordinary Sync keeps them again.
    m_dropEdits = dropEdits;
    for (const QString& name : m_model.page.names()) {
        const PageControlKind kind = m_model.page.control(name).kind;
        // PassEdit holds a code being entered, which a refresh of the values must not wipe.
        if ((kind == PageControlKind::ValueBox || kind == PageControlKind::List)
            && name != QLatin1String("PassEdit"))
            SyncOne(name, true);
    }
    m_dropEdits = false;
}

void ParamPageView::Tell(const ParamPageEditor::Outcome& outcome, const QString& name)
{
    using K = ParamPageEditor::Outcome;
    if ((outcome.kind == K::Refused || outcome.kind == K::Invalid) && !outcome.message.isEmpty())
        emit problem(name + QStringLiteral(": ") + outcome.message);
}

void ParamPageView::OnListChosen(const QString& name, int index)
{
    if (m_syncing)
        return;
    // Noted before the editor is called, so the record already stands if that call refreshes the
    // page.
    if (auto* combo = qobject_cast<QComboBox*>(m_widgets.value(name))) {
        m_lastEdited = name;
        m_lastEditedText = combo->itemText(index);
    }
    // Pass1 to Pass3 have five characters, which the size test looks for, and are told apart by
    // their tag. PIDitemX has a handler of its own, and any other list takes the common one.
    if (name == QLatin1String("PIDitemX"))
        Tell(m_model.editor.PIDSetCloseUp(index), name);
    else if (name.startsWith(QLatin1String("Pass")) && name.size() == 5)
        m_model.security.Pass1CloseUp(m_model.page.control(name).tag, index);
    else
        Tell(m_model.editor.CtrlSetCloseUp(name, index), name);
}

void ParamPageView::OnBoxEntered(const QString& name)
{
    auto* e = qobject_cast<QLineEdit*>(m_widgets.value(name));
    if (!e)
        return;
    // Committed: the page read that follows shows the controller's answer.
    e->setModified(false);
    // Only the record is trimmed; the editor and the security object get the text as typed.
    m_lastEdited = name;
    m_lastEditedText = e->text().trimmed();
    if (name == QLatin1String("PassEdit"))
        m_model.security.PassEditKeyPress(e->text());
    else
        Tell(m_model.editor.RangeHiKeyPress(name, e->text()), name);
}

void ParamPageView::OnPanelClicked(const QString& name)
{
    // The tag tells the handler which panel was pressed, and the name's prefix picks the handler:
    // ALMX1SbyPL goes to the alarm one, Exec8PL and Out1InvPL to theirs. A panel with another
    // prefix does nothing.
    const int tag = m_model.page.control(name).tag;
    if (name.startsWith(QLatin1String("ALMX")))
        m_model.editor.ALMX1SbyPLClick(tag);
    else if (name.startsWith(QLatin1String("Exec")))
        m_model.editor.Exec8PLClick(tag);
    else if (name.startsWith(QLatin1String("Out")))
        m_model.editor.Out1InvPLClick(tag);
}

}  // namespace kx
