#include "TProtocol.h"

#include "TitlePicture.h"
#include "serial/PortLabel.h"
#include "codec/Messages.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kx {

TProtocol::TProtocol(AppState& state, SerialPort& mainPort, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_state(state), m_mainPort(mainPort), m_prompts(prompts),
      m_form(state.settings, state.ComPortExists, state.settingsPath)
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
    for (int n = 1; n <= 12; ++n) {
        auto* b = new QRadioButton(QStringLiteral("COM%1").arg(n), comBox);
        b->setObjectName(QStringLiteral("COM%1").arg(n));
        const QString dev = PortLabel::DeviceFor(m_state.portMap, n);
        b->setToolTip(dev.isEmpty() ? QStringLiteral("COM%1: no device").arg(n)
                                    : QStringLiteral("COM%1 = %2").arg(n).arg(dev));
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
    connect(m_ports, &QButtonGroup::idClicked, this, &TProtocol::COM1Click);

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

    connect(m_baud, &QButtonGroup::idClicked, this, [this](int i) { m_form.chooseBaud(i); });
    connect(m_dataLen, &QButtonGroup::idClicked, this, [this](int i) { m_form.chooseDataLen(i); });
    connect(m_parity, &QButtonGroup::idClicked, this, [this](int i) { m_form.chooseParity(i); });
    connect(m_stopBit, &QButtonGroup::idClicked, this, [this](int i) { m_form.chooseStopBit(i); });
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

    setMinimumSize(318, 340);
}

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
    if (!e->spontaneous())
        FormShow();
}

void TProtocol::FormShow()
{
    const bool anyPort = m_form.show();
    for (int n = 1; n <= 12; ++n)
        m_ports->button(n)->setEnabled(m_form.portEnabled(n));
    syncFromForm();
    if (!anyPort)
        m_prompts.message(msg::MsgNoComPort);
    // In device-setup mode the protocol-change view takes over from here,
    // once it exists (see DeviceSetupAvailable()).
}

void TProtocol::syncFromForm()
{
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
    m_syncing = false;
    updateDeviceLabel();
}

void TProtocol::updateDeviceLabel()
{
    const int com = m_form.portNumber();
    const QString dev = com >= 1 ? PortLabel::DeviceFor(m_state.portMap, com) : QString();
    m_deviceLb->setText(dev.isEmpty() ? QStringLiteral("No device selected")
                                      : QStringLiteral("COM%1 = %2").arg(com).arg(dev));
    m_deviceLb->setToolTip(m_deviceLb->text());
}

void TProtocol::COM1Click(int com)
{
    m_form.choosePort(com);
    if (!m_syncing && m_ports->button(com))
        m_ports->button(com)->setChecked(true);
    updateDeviceLabel();
}

void TProtocol::FormatClick()
{
    m_form.chooseFormat(m_format->checkedId() < 0 ? 0 : m_format->checkedId());
    syncFromForm();
}

void TProtocol::OKBtClick()
{
    if (m_form.ok() == PortSettingsForm::OkResult::SaveFailed)
        m_prompts.message(msg::MsgCannotSave);
    accept();
}

void TProtocol::releasePort()
{
    // A detection may have left the port open.
    if (m_mainPort.isOpen()) {
        m_state.timing.PortOwner = OwnerNone;
        m_mainPort.close();
    }
}

void TProtocol::CancelBtClick() { reject(); }

void TProtocol::reject()
{
    releasePort();
    QDialog::reject();
}

}  // namespace kx
