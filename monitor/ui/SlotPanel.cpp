#include "SlotPanel.h"

#include "ClickPanel.h"
#include "LedIndicator.h"
#include "MonitorColours.h"
#include "OutputGauge.h"

#include "codec/Messages.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kx {

void AddressBox::setLocked(bool on)
{
    m_locked = on;
    // Typed digits are taken on Enter only (not on every key).
    setKeyboardTracking(!on);
    update();
}

void AddressBox::stepBy(int steps)
{
    if (!m_locked)
        QSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled AddressBox::stepEnabled() const
{
    return m_locked ? StepNone : QSpinBox::stepEnabled();
}

void AddressBox::keyPressEvent(QKeyEvent* e)
{
    if (m_locked && (e->key() == Qt::Key_Escape)) {
        // Escape takes the typed text back.
        lineEdit()->setText(textFromValue(value()));
        e->accept();
        return;
    }
    QSpinBox::keyPressEvent(e);
}

void AddressBox::focusOutEvent(QFocusEvent* e)
{
    // Leaving the box does not confirm a number typed into a connected
    // slot's box: the text goes back to the address in use.
    if (m_locked)
        lineEdit()->setText(textFromValue(value()));
    QSpinBox::focusOutEvent(e);
}


namespace {

// Appends the slot number to the base, so N("PV", 2) gives "PV2".
QString N(const char* base, int slot) { return QLatin1String(base) + QString::number(slot); }
// Names whose slot digit sits in the middle (ALM1LED0, EV2LB3, ...).
QString N(const char* head, int k, const char* tail, int slot)
{
    // N("ALM", 1, "LED", 0) gives "ALM1LED0": k is the lamp's number within the slot, and the slot
    // number comes last.
    return QLatin1String(head) + QString::number(k) + QLatin1String(tail) + QString::number(slot);
}

QFrame* DisplayFrame(const QString& name, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Sunken);
    // A child widget does not paint its palette's Window colour by default; without this the dark
    // background set below would not show.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
    f->setPalette(p);
    return f;
}

QLabel* Digits(const QString& name, const QColor& ink, QWidget* parent)
{
    auto* l = new QLabel(parent);  // empty until the controller answers
    l->setObjectName(name);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, ink);
    l->setPalette(p);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

SlotPanel::SlotPanel(int slot, int displayHeight, QWidget* parent)
    : RoundPanel(colours::Silver, parent)
    , m_slot(slot)
    , m_height(displayHeight > 0 ? displayHeight : 658)
{
    setObjectName(N("SelPanel", slot));
    auto* box = new QVBoxLayout(this);
    const int m = qMax(4, m_height * 8 / 658);
    box->setContentsMargins(m, m, m, m);
    box->setSpacing(qMax(2, m_height * 4 / 658));

    // Address, station number and run LED
    auto* top = new QHBoxLayout;
    addressPanel = new ClickPanel(QStringLiteral("Address"), colours::Grey, this);
    addressPanel->setObjectName(N("Adr", slot) + QStringLiteral("Lb"));
    addressPanel->setToolTip(QStringLiteral("Click to select this controller"));
    address = new AddressBox(this);
    address->setObjectName(N("ComAddr", slot));
    address->setRange(1, 247);
    address->setValue(1);
    statusBg = new QFrame(this);
    statusBg->setObjectName(N("StatusBG", slot));
    auto* ledBox = new QHBoxLayout(statusBg);
    ledBox->setContentsMargins(2, 2, 2, 2);
    runLed = new LedIndicator(colours::Grey, statusBg);
    runLed->setObjectName(N("RunLED", slot));
    runLed->setDiameter(qMax(10, m_height * 14 / 658));
    ledBox->addWidget(runLed);
    top->addWidget(addressPanel, 1);
    top->addWidget(address, 1);
    top->addWidget(statusBg);
    box->addLayout(top);

    runButton = new QPushButton(msg::TxtConnect, this);
    runButton->setObjectName(N("RunBt", slot));
    // Enter on the focused button presses it, as keyboard users expect.
    runButton->setAutoDefault(true);
    box->addWidget(runButton);

    // PV with its unit letter, SV below
    pvPanel = DisplayFrame(N("PVPL", slot), this);
    auto* pvRow = new QHBoxLayout(pvPanel);
    pvRow->setContentsMargins(6, 2, 6, 2);
    pv = Digits(N("PV", slot), colours::Red, pvPanel);
    unit = new QLabel(pvPanel);
    unit->setObjectName(N("DegLb", slot));
    QPalette up = unit->palette();
    up.setColor(QPalette::WindowText, colours::Yellow);
    unit->setPalette(up);
    unit->setMinimumWidth(QFontMetrics(unit->font()).horizontalAdvance(QStringLiteral("EU")) + 4);
    pvRow->addWidget(pv, 1);
    pvRow->addWidget(unit);
    box->addWidget(pvPanel);

    svPanel = DisplayFrame(N("SVPL", slot), this);
    auto* svRow = new QHBoxLayout(svPanel);
    svRow->setContentsMargins(6, 2, 6, 2);
    sv = Digits(N("SV", slot), colours::Lime, svPanel);
    svRow->addWidget(sv, 1);
    svRow->addSpacing(unit->minimumWidth() + pvRow->spacing());
    box->addWidget(svPanel);
    QFont big = pv->font();
    big.setBold(true);
    big.setPointSize(fontSize(10));
    pv->setFont(big);
    sv->setFont(big);
    QFont unitFont = unit->font();
    unitFont.setBold(true);
    unit->setFont(unitFont);
    const int digitsHeight = QFontMetrics(big).height() + 4;
    pv->setMinimumHeight(digitsHeight);
    sv->setMinimumHeight(digitsHeight);

    // Output gauges
    auto* outs = new QGridLayout;
    outs->setHorizontalSpacing(6);
    outs->setVerticalSpacing(2);
    for (int k = 0; k < 2; ++k) {
        outLabel[k] = new QLabel(k == 0 ? msg::TxtOut1 : msg::TxtOut2, this);
        outLabel[k]->setObjectName(N(k == 0 ? "O1Lb" : "O2Lb", slot));
        outGauge[k] = new OutputGauge(this);
        outGauge[k]->setObjectName(N(k == 0 ? "OUT1" : "OUT2", slot));
        outs->addWidget(outLabel[k], k, 0);
        outs->addWidget(outGauge[k], k, 1);
    }
    outs->setColumnStretch(1, 1);
    box->addLayout(outs);

    // Alarm lamps
    QFont small = font();
    small.setPointSize(qMax(6, fontSize(8)));
    const int lamp = qMax(9, m_height * 11 / 658);
    alarmPanel = new QFrame(this);
    alarmPanel->setObjectName(N("AlarmPl", slot));
    auto* alarms = new QHBoxLayout(alarmPanel);
    alarms->setContentsMargins(0, 0, 0, 0);
    alarms->setSpacing(2);
    for (int k = 0; k < 3; ++k) {
        alarmLed[k] = new LedIndicator(colours::Silver, alarmPanel);
        alarmLed[k]->setObjectName(N("ALM", k + 1, "LED", slot));
        alarmLed[k]->setDiameter(lamp);
        alarmLabel[k] = new QLabel(QStringLiteral("Alarm %1").arg(k + 1), alarmPanel);
        alarmLabel[k]->setObjectName(N("ALM", k + 1, "LB", slot));
        alarmLabel[k]->setFont(small);
        alarms->addWidget(alarmLed[k]);
        alarms->addWidget(alarmLabel[k]);
        alarms->addSpacing(3);
    }
    alarms->addStretch(1);
    box->addWidget(alarmPanel);

    // KX3 status: event inputs on the left, current transformers and the
    // remote input on the right
    statusPanel = new QFrame(this);
    statusPanel->setObjectName(N("StatusPl", slot));
    auto* status = new QGridLayout(statusPanel);
    status->setContentsMargins(0, 0, 0, 0);
    status->setHorizontalSpacing(3);
    status->setVerticalSpacing(1);
    for (int k = 0; k < 3; ++k) {
        eventLed[k] = new LedIndicator(colours::Silver, statusPanel);
        eventLed[k]->setObjectName(N("EV", k + 1, "LED", slot));
        eventLed[k]->setDiameter(lamp);
        eventLabel[k] = new QLabel(QStringLiteral("Event %1").arg(k + 1), statusPanel);
        eventLabel[k]->setObjectName(N("EV", k + 1, "LB", slot));
        eventLabel[k]->setFont(small);
        status->addWidget(eventLed[k], k, 0);
        status->addWidget(eventLabel[k], k, 1);
    }
    ct1 = new QLabel(QStringLiteral("CT1 = 0A"), statusPanel);
    ct1->setObjectName(N("CT1Dev", slot));
    ct2 = new QLabel(QStringLiteral("CT2 = 0A"), statusPanel);
    ct2->setObjectName(N("CT2Dev", slot));
    remote = new QLabel(statusPanel);
    remote->setObjectName(N("RemoteDev", slot));
    for (QLabel* l : {ct1, ct2, remote})
        l->setFont(small);
    status->addWidget(ct1, 0, 3);
    status->addWidget(ct2, 1, 3);
    status->addWidget(remote, 2, 3);
    status->setColumnMinimumWidth(2, 6);
    status->setColumnStretch(4, 1);
    box->addWidget(statusPanel);
    statusPanel->hide();
    box->addStretch(1);

    // Four slots share the width evenly, whatever each one shows; four of
    // them and the front panel fit a 1024-pixel screen beside a scroll bar.
    setMinimumWidth(qRound(180 * m_height / 658.0));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    connect(runButton, &QPushButton::clicked, this, [this] { emit runClicked(m_slot); });
    connect(addressPanel, &ClickPanel::clicked, this, [this] { emit addressClicked(m_slot); });
    connect(address, &QSpinBox::valueChanged, this, [this](int v) { emit addressChanged(m_slot, v); });
}

// Multiplies before dividing to keep precision in integers: factor 10 at height 500 gives 5000 /
// 658 = 7. The floor of 1 matters because QFont rejects point sizes of zero or less.
int SlotPanel::fontSize(int factor) const { return qMax(1, m_height * factor / 658); }

// Changes the size only: the font is copied from the label, so it stays bold. When the scaled size
// is already in use it returns early and spares the label a new layout pass.
void SlotPanel::setPvFontFactor(int factor)
{
    QFont f = pv->font();
    if (f.pointSize() == fontSize(factor))
        return;
    f.setPointSize(fontSize(factor));
    pv->setFont(f);
}

}  // namespace kx
