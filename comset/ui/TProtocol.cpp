/*
 * Runs the communication setup dialog, which shows either the PC's port settings or the detection
 * page in one stacked widget. On the settings page, clicks go into m_form and syncFromForm()
 * copies the form back to the buttons; OK saves it. On the detection page, m_scan searches for
 * controllers and a picked result is handed to the form, while in device-setup mode m_change
 * writes new values to a controller. Scan and change share the main port, so leaving the page
 * cancels the scan before the port is closed. Flags keep the dialog's own updates from being taken
 * for user choices.
 */
#include "TProtocol.h"

#include "codec/ui/DisplayScale.h"

#include "DetectView.h"
#include "TitlePicture.h"
#include "codec/Messages.h"
#include "serial/PortLabel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kx {

// Builds both pages and wires them up, but reads no settings into the controls: that is left to
// FormShow(), which runs at each opening.
TProtocol::TProtocol(AppState& state, SerialPort& mainPort, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_state(state), m_mainPort(mainPort), m_prompts(prompts),
      m_form(state.settings, state.ComPortExists, state.settingsPath),
      m_scan(mainPort, state.timing), m_change(mainPort, state.timing)
{
    setObjectName(QStringLiteral("Protocol"));
    setWindowTitle(QStringLiteral("NORVIK DIGITAL CONTROLLER"));
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 160));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(4);
    outer->addWidget(new TitlePicture(this));

    m_views = new QStackedWidget(this);
    m_views->setObjectName(QStringLiteral("Views"));
    outer->addWidget(m_views, 1);

    m_normal = new QWidget(m_views);
    m_normal->setObjectName(QStringLiteral("NormalView"));
    m_views->addWidget(m_normal);
    auto* lay = new QVBoxLayout(m_normal);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);

    // Port buttons: each one tells which Linux device stands behind it.
    auto* comBox = new QGroupBox(QStringLiteral("Com Port"), m_normal);
    comBox->setObjectName(QStringLiteral("COMPort"));
    auto* comGrid = new QGridLayout(comBox);
    comGrid->setContentsMargins(6, 4, 6, 4);
    comGrid->setVerticalSpacing(2);
    m_ports = new QButtonGroup(this);
    // The button id is the COM number itself, so ids run from 1 to 12. They fill three rows of
    // four: COM6 lands in row 1, column 1. The device label takes row 3 across all four columns.
    for (int n = 1; n <= 12; ++n) {
        auto* b = new QRadioButton(QStringLiteral("COM%1").arg(n), comBox);
        b->setObjectName(QStringLiteral("COM%1").arg(n));
        m_ports->addButton(b, n);
        comGrid->addWidget(b, (n - 1) / 4, (n - 1) % 4);
    }
    m_deviceLb = new QLabel(comBox);
    m_deviceLb->setObjectName(QStringLiteral("DeviceLb"));
    m_deviceLb->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont small = m_deviceLb->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_deviceLb->setFont(small);
    comGrid->addWidget(m_deviceLb, 3, 0, 1, 4);
    lay->addWidget(comBox);
    // idClicked reports user clicks, not setChecked(), so filling the buttons from the form does
    // not come back here.
    connect(m_ports, &QButtonGroup::idClicked, this, &TProtocol::COM1Click);
    updatePortHints();

    lay->addWidget(radioGroup(QStringLiteral("Baudrate"), QStringLiteral("Baudrate"),
                              {QStringLiteral("2400bps"), QStringLiteral("4800bps"), QStringLiteral("9600bps"),
                               QStringLiteral("19200bps"), QStringLiteral("38400bps")},
                              3, m_baud));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_dataLenBox = radioGroup(QStringLiteral("DataLen"), QStringLiteral("Data Length"),
                              {QStringLiteral("7 Bits"), QStringLiteral("8 Bits")}, 1, m_dataLen);
    row->addWidget(m_dataLenBox);
    row->addWidget(radioGroup(QStringLiteral("Parity"), QStringLiteral("Parity Bit"),
                              {QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd")}, 1, m_parity));
    row->addWidget(radioGroup(QStringLiteral("StopBit"), QStringLiteral("Stop Bit"),
                              {QStringLiteral("1 Bit"), QStringLiteral("2 Bits")}, 1, m_stopBit));
    row->addWidget(radioGroup(QStringLiteral("Format"), QStringLiteral("Format"),
                              {QStringLiteral("ASCII"), QStringLiteral("RTU")}, 1, m_format));
    lay->addLayout(row);

    // How long every window waits for a controller's reply to begin; a user
    // who knows the controllers answer quickly loses less time per lost reply.
    auto* replyRow = new QHBoxLayout;
    auto* replyLb = new QLabel(QStringLiteral("Reply time-out"), m_normal);
    m_replyTimeout = new QSpinBox(m_normal);
    m_replyTimeout->setObjectName(QStringLiteral("ReplyTimeoutSp"));
    // The range starts one below the shortest real time-out. That extra value is displayed as
    // "Default", and OKBtClick() stores it as 0.
    m_replyTimeout->setRange(SerialPort::MinReplyTimeoutMs - 1, SerialPort::MaxReplyTimeoutMs);
    m_replyTimeout->setSingleStep(10);
    m_replyTimeout->setSuffix(QStringLiteral(" ms"));
    m_replyTimeout->setSpecialValueText(QStringLiteral("Default"));
    m_replyTimeout->setToolTip(QStringLiteral("How long to wait for each reply to begin (rounded up to 55 ms); "
                                              "Default keeps each window's own time-outs, about 1 s"));
    replyLb->setBuddy(m_replyTimeout);
    replyRow->addWidget(replyLb);
    replyRow->addWidget(m_replyTimeout);
    replyRow->addStretch(1);
    lay->addLayout(replyRow);

    // The id of a clicked button is its place in the list given to radioGroup(), counted from 0,
    // and is passed to the form unchanged. Reordering those lists would change what is chosen.
    connect(m_baud, &QButtonGroup::idClicked, this, [this](int i) { m_form.chooseBaud(i); });
    connect(m_dataLen, &QButtonGroup::idClicked, this, [this](int i) { m_form.chooseDataLen(i); });
    connect(m_parity, &QButtonGroup::idClicked, this, [this](int i) { m_form.chooseParity(i); });
    connect(m_stopBit, &QButtonGroup::idClicked, this, [this](int i) { m_form.chooseStopBit(i); });
    // Format goes through its own handler, since this choice can affect other controls and the
    // page has to be refreshed after it.
    connect(m_format, &QButtonGroup::idClicked, this, [this] { FormatClick(); });

    auto* panel = new QWidget(m_normal);
    panel->setObjectName(QStringLiteral("BKGPL"));
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 4, 0, 0);
    auto* ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("OKBt"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("CancelBt"));
    auto* detect = new QPushButton(QStringLiteral("Auto Detect"), panel);
    detect->setObjectName(QStringLiteral("AutoDetectBt"));
    detect->setEnabled(DetectionAvailable());
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(detect);
    lay->addWidget(panel);
    connect(ok, &QPushButton::clicked, this, &TProtocol::OKBtClick);
    connect(cancel, &QPushButton::clicked, this, &TProtocol::CancelBtClick);
    connect(detect, &QPushButton::clicked, this, &TProtocol::AutoDetectBtClick);

    m_detect = new DetectView(m_views);
    m_views->addWidget(m_detect);
    connect(m_detect, &DetectView::boxClosed, this, &TProtocol::AddrPreSetCloseUp);
    connect(m_detect->SetStartBt, &QPushButton::clicked, this, &TProtocol::SetStartBtClick);
    connect(m_detect->SETBt, &QPushButton::clicked, this, &TProtocol::SETBtClick);
    connect(m_detect->SetCloseBt, &QPushButton::clicked, this, &TProtocol::SetCloseBtClick);
    // Both signals are needed: moving with the keys raises only currentCellChanged, and clicking
    // the row that is already current raises only cellClicked. A click that does both just applies
    // the same row twice.
    connect(m_detect->ResultTable, &QTableWidget::currentCellChanged, this,
            [this](int row) { ResultTableSelectCell(row); });
    connect(m_detect->ResultTable, &QTableWidget::cellClicked, this, [this](int row) { ResultTableSelectCell(row); });
    // textEdited fires for typing and not for setText(), so the handler can put back a number
    // without being called again.
    for (QLineEdit* box : {m_detect->BeforeAddr, m_detect->AfterAddr})
        connect(box, &QLineEdit::textEdited, this, [this, box] { BeforeAddrChange(box); });

    QLabel* status = m_detect->AutoDetectLb;
    QProgressBar* bar = m_detect->DetectBar;
    connect(&m_scan, &DetectionScan::statusChanged, status, &QLabel::setText);
    connect(&m_scan, &DetectionScan::timeLeftChanged, m_detect->TimeStamp, &QLabel::setText);
    connect(&m_scan, &DetectionScan::progress, bar, [bar](int done, int total) {
        bar->setMaximum(total);
        bar->setValue(std::min(done, total));  // the estimate may fall short
    });
    connect(&m_scan, &DetectionScan::controllerFound, this, &TProtocol::onFound);
    connect(&m_scan, &DetectionScan::finished, this, &TProtocol::onScanFinished);
    connect(&m_change, &KxcProtocolChange::statusChanged, status, &QLabel::setText);
    connect(&m_change, &KxcProtocolChange::gaugeChanged, bar, &QProgressBar::setValue);
    // Follows the change as it proceeds, so that the boxes above show what the KXC uses now and a
    // further SET starts from there.
    connect(&m_change, &KxcProtocolChange::currentChanged, this, [this](int address, const DetectionPresets& line) {
        // The KXC written to answers at its new address from now on.
        m_oldAddress = address;
        m_detect->BeforeAddr->setText(QString::number(address));
        updateTargetLabel();
        DetectionPresets p = line;
        // The range box is no part of the reported line settings, so its present choice is put
        // back before the boxes are set.
        p.addr = m_detect->AddrPreSet->currentIndex();
        m_detect->setPresets(p);
    });
    connect(&m_change, &KxcProtocolChange::finished, this, &TProtocol::onChangeFinished);
    connect(&m_change, &KxcProtocolChange::identified, this, [this](int address, Family model) {
        // A model reported for another address must not be shown as that of the target.
        if (address == m_oldAddress)
            m_targetModel = model;
        updateTargetLabel();
    });
    // The message window pauses the change while it shows; it is run from the
    // event loop rather than from inside the port's event.
    m_change.setMessageHook([this](int kind, std::function<void()> proceed) {
        // With no message function set, nothing is displayed, but the change still waits as long
        // as the message would have been up before it goes on.
        if (!m_userMessage) {
            QTimer::singleShot(UpdateMessage::For(kind).closeMs, this, std::move(proceed));
            return;
        }
        // The change goes on only after m_userMessage returns. Using the dialog as the timer's
        // context means that neither call runs once the dialog is destroyed.
        QTimer::singleShot(0, this, [this, kind, proceed = std::move(proceed)] {
            m_userMessage(kind);
            proceed();
        });
    });

    // A taller screen enlarges the text and the layout with it.
    ScaleForItsScreen(this, QSize(318, 340));
}

// Makes a titled box of radio buttons filled row by row, with ids from 0 in list order. The new
// group is handed back through the reference and belongs to the box. Three columns put the fourth
// item, id 3, at row 1, column 0.
QGroupBox* TProtocol::radioGroup(const QString& name, const QString& title, const QStringList& items, int columns,
                                 QButtonGroup*& group)
{
    auto* box = new QGroupBox(title, m_normal);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        group->addButton(b, i);
        grid->addWidget(b, i / columns, i % columns);
    }
    return box;
}

void TProtocol::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Reloading then would overwrite choices not yet confirmed.
    if (!e->spontaneous())
        FormShow();
}

// Must follow a change of the port map, as the tool tips are texts fixed at the time of the call.
void TProtocol::updatePortHints()
{
    for (int n = 1; n <= 12; ++n) {
        const QString text = PortLabel::Describe(m_state.portMap, n);
        m_ports->button(n)->setToolTip(text.isEmpty() ? QStringLiteral("COM%1: no device").arg(n) : text);
    }
}

// Prepares the dialog in a fixed order: port map first, then the form, then the buttons that
// mirror it. Device setup comes last and switches to the other page.
void TProtocol::FormShow()
{
    // Adapters come and go while the program runs: look again each time,
    // so a new one is offered and one pulled out is not.
    PortMap now = m_state.portMap.rescan();
    // The stored map is replaced only if the scan found a difference, in its valid or its invalid
    // entries.
    if (now.entries() != m_state.portMap.entries() || now.invalidEntries() != m_state.portMap.invalidEntries()) {
        // The flags are read before the move, which leaves the local map without dependable
        // contents.
        m_state.ComPortExists = now.flags();
        m_state.portMap = std::move(now);
    }
    updatePortHints();
    const bool anyPort = m_form.show();
    for (int n = 1; n <= 12; ++n)
        m_ports->button(n)->setEnabled(m_form.portEnabled(n));
    syncFromForm();
    if (!anyPort)
        m_prompts.message(msg::MsgNoComPort);
    if (m_state.timing.DeviceSetupMode)
        showDeviceSetup();
}

// Copies the form to the controls, one way only. The index fields must name existing buttons, as
// their pointers are used without a check, whereas a port number that matches no button simply
// leaves the port group unchecked.
void TProtocol::syncFromForm()
{
    // COM1Click() looks at this flag and leaves the buttons alone while they are being filled.
    m_syncing = true;
    // Exclusive groups cannot show "nothing checked" unless told to.
    m_ports->setExclusive(false);
    for (QAbstractButton* b : m_ports->buttons())
        b->setChecked(m_ports->id(b) == m_form.portNumber());
    m_ports->setExclusive(true);
    m_baud->button(m_form.baudIndex)->setChecked(true);
    m_dataLen->button(m_form.dataLenIndex)->setChecked(true);
    m_parity->button(m_form.parityIndex)->setChecked(true);
    m_stopBit->button(m_form.stopBitIndex)->setChecked(true);
    m_format->button(m_form.formatIndex)->setChecked(true);
    m_dataLenBox->setEnabled(m_form.dataLenEnabled);
    // A stored value below the shortest time-out, such as the 0 for no own setting, selects the
    // minimum, which reads "Default".
    m_replyTimeout->setValue(m_state.ReplyTimeoutMs >= SerialPort::MinReplyTimeoutMs ? m_state.ReplyTimeoutMs
                                                                                      : m_replyTimeout->minimum());
    m_syncing = false;
    updateDeviceLabel();
}

// An empty description covers two cases with one text: no port chosen, and a chosen port without a
// device. The tool tip repeats the text, which helps where the label is too narrow for it.
void TProtocol::updateDeviceLabel()
{
    const int com = m_form.portNumber();
    const QString text = com >= 1 ? PortLabel::Describe(m_state.portMap, com) : QString();
    m_deviceLb->setText(text.isEmpty() ? QStringLiteral("No device selected") : text);
    m_deviceLb->setToolTip(m_deviceLb->text());
}

void TProtocol::COM1Click(int com)
{
    m_form.choosePort(com);
    // button() returns null for an id outside the group, so the check must come before the button
    // is used.
    if (!m_syncing && m_ports->button(com))
        m_ports->button(com)->setChecked(true);
    updateDeviceLabel();
}

void TProtocol::FormatClick()
{
    // checkedId() is -1 when no button is checked; the first format is used then.
    m_form.chooseFormat(m_format->checkedId() < 0 ? 0 : m_format->checkedId());
    syncFromForm();
}

void TProtocol::OKBtClick()
{
    // A failed save is reported, but the dialog still closes as accepted and the reply time-out
    // below still applies.
    if (m_form.ok() == PortSettingsForm::OkResult::SaveFailed)
        m_prompts.message(msg::MsgCannotSave);
    const int ms = m_replyTimeout->value();
    m_state.ReplyTimeoutMs = ms >= SerialPort::MinReplyTimeoutMs ? ms : 0;
    accept();
}

// Gives up ownership and closes the port. It does nothing if the port is already closed, so
// calling it twice does no harm.
void TProtocol::releasePort()
{
    // A detection may have left the port open.
    if (m_mainPort.isOpen()) {
        m_state.timing.PortOwner = OwnerNone;
        m_mainPort.close();
    }
}

void TProtocol::CancelBtClick() { reject(); }

// Escape and closing the window reach this override too, so they clean up just as the Cancel
// button does. The scan uses the port and is therefore stopped before the port is closed.
void TProtocol::reject()
{
    m_scan.cancel();
    releasePort();
    QDialog::reject();
}

// Opens the detection page idle, with an empty grid and the gauge hidden. SET stays off until a
// found row is picked.
void TProtocol::AutoDetectBtClick()
{
    m_detect->setDeviceSetup(false);
    m_detect->AutoDetectLb->setText(msg::TxtPressedStart);
    m_detect->AutoDetectLb->show();
    m_detect->DetectBar->hide();
    m_detect->TimeStamp->show();
    m_detect->TimeStamp->clear();
    m_detect->SETBt->setEnabled(false);
    m_detect->SetStartBt->setText(msg::TxtStart);
    // Emptying the grid can move the current cell; the flag makes ResultTableSelectCell() ignore
    // that.
    m_gridUpdating = true;
    m_detect->resetGrid();
    m_gridUpdating = false;
    m_views->setCurrentWidget(m_detect);
}

// Unpacks the PC's settings word into presets and offers them both as the controller's current
// values and as the starting point for the new ones.
void TProtocol::showDeviceSetup()
{
    const int w = m_state.settings.CommSettingsWord;
    DetectionPresets p;
    // Bit 0 holds the stop bits, bit 1 the length, bits 2 and 3 the parity, bits 4 to 6 the baud
    // index and bit 7 the protocol. The word 0x2A gives protocol 1, stop 1, baud index 2 and so
    // item 1, parity 3 - 2 = 1, and length 2.
    p.protocol = (w & 0x80) ? 2 : 1;
    p.stop = (w & 1) + 1;
    static const int baudItem[] = {5, 4, 1, 2, 3};  // baud index 0..4 -> 2400 .. 38400
    const int baud = (w >> 4) & 7;
    // Three bits can hold 5 to 7, which are past the end of the table; they fall back to item 1.
    p.baud = baud <= 4 ? baudItem[baud] : 1;
    // Presets count parity the other way round: 0, 1 and 2 become 3, 2 and 1. A field of 3 becomes
    // 0, the "unknown" item.
    p.parity = 3 - ((w >> 2) & 3);
    p.length = (w & 2) ? 2 : 1;
    m_detect->setPresets(p);
    DetectionPresets after = p;
    // The new-value boxes cannot show an unknown, so an incomplete set is replaced as a whole by a
    // complete one.
    if (!after.allSet())
        after = DetectionPresets{0, 1, 2, 1, 1, 1};
    m_detect->setAfter(after);
    // Members and text boxes have to be set together, because setText() does not trigger
    // BeforeAddrChange().
    m_oldAddress = m_newAddress = 1;
    m_targetModel = Family::None;
    m_detect->BeforeAddr->setText(QStringLiteral("1"));
    m_detect->AfterAddr->setText(QStringLiteral("1"));
    m_detect->setDeviceSetup(true);
    updateTargetLabel();
    m_detect->SETBt->setEnabled(p.allSet());
    m_detect->DetectPL->setEnabled(true);
    m_detect->AutoDetectLb->setText(msg::TxtPressSet);
    m_detect->AutoDetectLb->show();
    m_detect->DetectBar->setRange(0, 3);
    m_detect->DetectBar->setValue(0);
    m_detect->DetectBar->show();
    m_detect->TimeStamp->hide();
    m_views->setCurrentWidget(m_detect);
}

// Serves the preset boxes and the new-value boxes alike. It reads them, lets applyRules() adjust
// the combination and writes the result back.
void TProtocol::AddrPreSetCloseUp()
{
    DetectionPresets p = m_detect->presets();
    if (m_state.timing.DeviceSetupMode) {
        m_detect->SETBt->setEnabled(p.allSet());
        // The new values follow the same rules as the presets.
        DetectionPresets after = m_detect->after();
        after.applyRules();
        m_detect->setAfter(after);
    }
    p.applyRules();
    m_detect->setPresets(p);
    // In detection mode SET takes over a found controller, so a choice made by hand switches it
    // off until a row is picked again.
    if (!m_state.timing.DeviceSetupMode)
        m_detect->SETBt->setEnabled(false);
}

// One button both starts and cancels. Its text and the preset boxes are restored in
// onScanFinished(), or right here if the scan cannot start.
void TProtocol::SetStartBtClick()
{
    m_detect->SETBt->setEnabled(false);
    if (m_scan.running()) {
        m_scan.cancel();
        return;
    }
    // A range of 0 to 0 would make the bar show a busy animation; 0 to 1 keeps it empty until the
    // first progress report brings the real total.
    m_detect->DetectBar->setRange(0, 1);
    m_detect->DetectBar->setValue(0);
    m_detect->DetectBar->show();
    m_detect->TimeStamp->clear();
    m_detect->SetStartBt->setText(msg::TxtCancelScan);
    m_gridUpdating = true;
    m_detect->resetGrid();
    m_gridUpdating = false;
    m_detect->setPresetsEnabled(false);
    // Grid, gauge and button are ready before this call, so a signal sent during the start finds a
    // cleared page.
    if (!m_scan.start(m_detect->presets(), m_state.settings.PortNumber)) {
        m_detect->SetStartBt->setText(msg::TxtStart);
        m_detect->setPresetsEnabled(true);
        m_prompts.error(m_scan.errorString());
    }
}

// The flag keeps a current-cell change caused by adding the row from counting as a user's pick.
void TProtocol::onFound(int row, const DetectionScan::Found& f)
{
    m_gridUpdating = true;
    m_detect->setFoundRow(row, f.addressText, f.protocolText);
    m_gridUpdating = false;
}

// Runs at the end of a scan and leaves the results in the grid, where a row can now be picked.
void TProtocol::onScanFinished()
{
    m_detect->SetStartBt->setText(msg::TxtStart);
    m_detect->setPresetsEnabled(true);
    // The status line already says it; the box makes sure it is seen, as
    // the other windows do when their port goes away.
    if (!m_scan.portLostText().isEmpty())
        m_prompts.error(m_scan.portLostText());
}

void TProtocol::ResultTableSelectCell(int row)
{
    // Row 0 is the heading and rows past foundCount() hold no result. Row -1, sent when no cell is
    // current, is caught by the same lower limit.
    if (m_gridUpdating || m_scan.running() || m_state.timing.DeviceSetupMode || row < 1
        || row > m_scan.foundCount())
        return;
    DetectionPresets p = m_detect->presets();
    // Results are stored from 0 and rows count from 1, so row 3 takes entry 2. Starting from the
    // present boxes keeps whatever the combination does not set.
    p.setFromCombination(m_scan.found().at(row - 1).combination);
    m_detect->setPresets(p);
    m_detect->SETBt->setEnabled(true);
}

// In detection mode it copies the presets to the PC's settings form; in device-setup mode it
// starts writing the new values to the controller.
void TProtocol::SETBtClick()
{
    const DetectionPresets p = m_detect->presets();
    if (!m_state.timing.DeviceSetupMode) {
        // The station address is not taken over: the PC settings have none.
        static const int baudIndex[] = {2, 2, 3, 4, 1, 0};
        // Undoes the mapping of showDeviceSetup(): baud item 1 gives index 2, 9600bps, and parity
        // item 3 gives 0, None. Baud item 0 is given index 2 as well. The other presets count from
        // 1 and the form from 0.
        m_form.chooseBaud(baudIndex[p.baud]);
        m_form.chooseParity(3 - p.parity);
        m_form.chooseFormat(p.protocol - 1);
        m_form.chooseDataLen(p.length - 1);
        m_form.chooseStopBit(p.stop - 1);
        // Updates the settings page while it is hidden, so the values are there when the user
        // returns; OK is still needed to save them.
        syncFromForm();
        return;
    }
    // Blocks the boxes and buttons, CLOSE included, while the change runs. Status and gauge lie
    // outside this panel and stay live.
    m_detect->DetectPL->setEnabled(false);
    if (!m_change.set(m_state.settings.PortNumber, m_oldAddress, p, m_newAddress, m_detect->after(),
                      m_detect->SyncChk->isChecked())) {
        // When set() refuses to start, the panel is given back here; otherwise onChangeFinished()
        // does it.
        m_detect->DetectPL->setEnabled(true);
        m_prompts.error(m_change.errorString());
    }
}

// Gives the panel back whether the change succeeded or not, so the user can try again or close.
void TProtocol::onChangeFinished(bool)
{
    m_detect->DetectPL->setEnabled(true);
    if (!m_change.portLostText().isEmpty())
        m_prompts.error(m_change.portLostText());
}

void TProtocol::BeforeAddrChange(QLineEdit* box)
{
    // The reference picks which member the typed text updates, so one handler serves both address
    // boxes.
    int& value = box == m_detect->BeforeAddr ? m_oldAddress : m_newAddress;
    const int before = m_oldAddress;
    // Refused text is replaced by the number the member holds, which keeps box and member in step.
    if (!KxcProtocolChange::AcceptAddressText(box->text(), &value))
        box->setText(QString::number(value));
    // Typing in the new-address box leaves the old address unchanged, and so keeps the identified
    // model.
    if (m_oldAddress != before)
        m_targetModel = Family::None;  // another controller: not identified yet
    updateTargetLabel();
}

// Has to be called after each change of the old address or the model, since the label does not
// follow them by itself.
void TProtocol::updateTargetLabel()
{
    m_detect->TargetLb->setText(QStringLiteral("Writes to ")
                                + KxcProtocolChange::TargetText(m_state.settings.PortNumber, m_oldAddress,
                                                                m_targetModel));
}

void TProtocol::SetCloseBtClick()
{
    // In device setup CLOSE ends the whole dialog; after a detection it only returns to the
    // settings page.
    if (m_state.timing.DeviceSetupMode) {
        releasePort();
        // Cleared before closing, as FormShow() would otherwise go straight to device setup at the
        // next opening.
        m_state.timing.DeviceSetupMode = false;
        reject();
        return;
    }
    // The scan has to stop before its port is closed.
    m_scan.cancel();
    releasePort();
    m_detect->SetStartBt->setText(msg::TxtStart);
    m_views->setCurrentWidget(m_normal);
}

}  // namespace kx
