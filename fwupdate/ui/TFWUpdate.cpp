/*
 * Drives a firmware update from one modal window. loadFile() turns a chosen file into m_image and
 * m_imageOk, and these decide whether UPDATE may be pressed. UpDateBtClick() asks for confirmation
 * and hands the image and address to m_update, whose signals then feed the status line, the
 * progress bar, the message windows and the locking of the controls. The shared
 * FirmwareChannelActive flag is raised on show and cleared on every way out: close event, reject()
 * and destructor.
 */
#include "TFWUpdate.h"

#include "codec/ui/DisplayScale.h"

#include "TDISPUPDATE.h"
#include "TPASSWORD.h"
#include "line/SecondLink.h"
#include "codec/Messages.h"
#include "codec/UserPrompts.h"
#include "fwupdate/FirmwareFile.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kx {

namespace {

// Makes a white sunken field for read-only text. The palette's Window colour is painted only
// because auto-fill is on, and setStatus() relies on that to colour the status line.
QLabel* Panel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAutoFillBackground(true);
    l->setMargin(4);
    l->setMinimumHeight(26);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
    return l;
}

// White leaves the switch by its break, so it shares the final return with a value that matches no
// case.
QColor Background(FirmwareUpdate::Colour c)
{
    switch (c) {
    case FirmwareUpdate::Colour::Lime: return QColor(0x00, 0xFF, 0x00);
    case FirmwareUpdate::Colour::Yellow: return QColor(0xFF, 0xFF, 0x00);
    case FirmwareUpdate::Colour::Red: return QColor(0xFF, 0x00, 0x00);
    case FirmwareUpdate::Colour::White: break;
    }
    return Qt::white;
}

}  // namespace

TFWUpdate::TFWUpdate(SecondLink& link, UserPrompts& prompts, QTimer* timer1, QWidget* parent)
    : QDialog(parent), m_link(link), m_prompts(prompts), m_timer1(timer1), m_update(link)
{
    setObjectName(QStringLiteral("FWUpdate"));
    setWindowTitle(QStringLiteral("KXB/KXC Update Program"));
    setModal(true);
    // The exec() result is needed because code() is 0 both for an empty edit confirmed with OK and
    // for a window left another way; -1 keeps the second case apart.
    m_askCode = [this] {
        TPASSWORD w(this);
        // Left without OK: no code was given.
        return w.exec() == QDialog::Accepted ? w.code() : -1;
    };

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(14, 14, 14, 14);
    lay->setSpacing(10);

    auto* fileRow = new QHBoxLayout;
    m_open = new QPushButton(QStringLiteral("OPEN FILE"), this);
    m_open->setObjectName(QStringLiteral("OpenBt"));
    m_open->setMinimumWidth(110);
    fileRow->addWidget(m_open);
    m_fileName = Panel("FileName", this);
    m_fileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The Ignored policy keeps a long path from widening the window; the tooltip set in loadFile()
    // still gives it in full.
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fileRow->addWidget(m_fileName, 1);
    lay->addLayout(fileRow);

    auto* info = new QGroupBox(this);
    info->setObjectName(QStringLiteral("InfoPl"));
    auto* grid = new QGridLayout(info);
    grid->setHorizontalSpacing(10);
    auto caption = [&](const QString& text, int row, int col) {
        auto* l = new QLabel(text, info);
        grid->addWidget(l, row, col);
        return l;
    };
    caption(QStringLiteral("MODEL"), 0, 0);
    m_model = Panel("ModelN", info);
    grid->addWidget(m_model, 0, 1);
    caption(QStringLiteral("CHECKSUM"), 0, 2);
    m_checksum = Panel("ChecksumN", info);
    grid->addWidget(m_checksum, 0, 3);
    auto* verPanel = new QWidget(info);
    verPanel->setObjectName(QStringLiteral("Panel1"));
    auto* verLay = new QHBoxLayout(verPanel);
    verLay->setContentsMargins(0, 0, 0, 0);
    verLay->addWidget(new QLabel(QStringLiteral("VERSION"), verPanel));
    m_version = Panel("FWVER", verPanel);
    verLay->addWidget(m_version, 1);
    grid->addWidget(verPanel, 1, 0, 1, 2);
    m_addrLb = new QLabel(QStringLiteral("ADDRESS"), info);
    m_addrLb->setObjectName(QStringLiteral("AddrLb"));
    grid->addWidget(m_addrLb, 1, 2);
    m_addr = new QSpinBox(info);
    m_addr->setObjectName(QStringLiteral("Addr1"));
    // The spin box limits the address passed to ConfirmText(), TargetText() and start() to 1 to
    // 247.
    m_addr->setRange(1, 247);
    m_addr->setValue(1);
    grid->addWidget(m_addr, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Shown by loadFile() once a file's model code is ModelKxc.
    m_addrLb->hide();
    m_addr->hide();
    lay->addWidget(info);
    m_target = new QLabel(this);
    m_target->setObjectName(QStringLiteral("TargetLb"));
    m_target->hide();  // until a file says which family it is for
    lay->addWidget(m_target);

    m_errMess = Panel("ErrMess", this);
    m_errMess->setAlignment(Qt::AlignCenter);
    // A refusal says why and what to do: it wraps instead of widening the
    // window or being cut.
    m_errMess->setWordWrap(true);
    QFont bold = m_errMess->font();
    bold.setBold(true);
    m_errMess->setFont(bold);
    lay->addWidget(m_errMess);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    // progressChanged is wired straight to setValue(), and QProgressBar ignores values outside its
    // range, so the signal has to carry 0 to 100.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    lay->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_updateBt = new QPushButton(QStringLiteral("UPDATE"), this);
    m_updateBt->setObjectName(QStringLiteral("UpDateBt"));
    m_updateBt->setEnabled(false);
    m_closeBt = new QPushButton(QStringLiteral("CLOSE"), this);
    m_closeBt->setObjectName(QStringLiteral("CloseBt"));
    for (QPushButton* b : {m_updateBt, m_closeBt}) {
        b->setMinimumWidth(110);
        // Buttons in a QDialog are auto-default, so Enter typed in the address box could otherwise
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);
    m_open->setAutoDefault(false);

    connect(m_open, &QPushButton::clicked, this, &TFWUpdate::OpenBtClick);
    connect(m_updateBt, &QPushButton::clicked, this, &TFWUpdate::UpDateBtClick);
    connect(m_closeBt, &QPushButton::clicked, this, &TFWUpdate::CloseBtClick);
    connect(&m_update, &FirmwareUpdate::statusChanged, this, &TFWUpdate::setStatus);
    connect(&m_update, &FirmwareUpdate::progressChanged, m_progress, &QProgressBar::setValue);
    connect(&m_update, &FirmwareUpdate::userMessage, this, &TFWUpdate::showMessage);
    // setRunning(false) brings UPDATE back only while m_imageOk holds, so the same image can be
    // sent again without reloading it.
    connect(&m_update, &FirmwareUpdate::finished, this, [this] { setRunning(false); });
    connect(&m_update, &FirmwareUpdate::bootLoaderAnswered, this, [this] {
        m_bootAnswered = true;
        updateTarget();
    });
    connect(m_addr, &QSpinBox::valueChanged, this, [this] { updateTarget(); });
    // The red status says it too; a box makes sure a technician looking at
    // the controller sees that the update did not finish.
    connect(&m_update, &FirmwareUpdate::portLost, this, [this] { m_prompts.error(m_update.status()); });

    ScaleForItsScreen(this, QSize(DesignWidth * 5 / 4, 0));
}

// Covers a window destroyed without being closed first. The link is held by reference and written
// to here, so it must outlive this window.
TFWUpdate::~TFWUpdate() { m_link.timing().FirmwareChannelActive = false; }

void TFWUpdate::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_link.timing().FirmwareChannelActive = true;
}

void TFWUpdate::closeEvent(QCloseEvent* e)
{
    // Leaving in the middle would leave the controller half programmed.
    if (m_update.running()) {
        e->ignore();
        return;
    }
    m_link.timing().FirmwareChannelActive = false;
    QDialog::closeEvent(e);
}

void TFWUpdate::reject()
{
    // Escape and the CLOSE button come here without a close event, so the check made in
    // closeEvent() is needed here as well.
    if (m_update.running())
        return;
    m_link.timing().FirmwareChannelActive = false;
    QDialog::reject();
}

void TFWUpdate::CloseBtClick() { reject(); }

void TFWUpdate::setStatus(const QString& text, FirmwareUpdate::Colour colour)
{
    m_errMess->setText(text);
    // The window grows for a text of several lines (a layout does not ask
    // a wrapping label for its height at the window's width by itself).
    int needed = 26;
    if (!text.isEmpty() && m_errMess->width() > 0) {
        const int edge = 2 * (m_errMess->margin() + m_errMess->frameWidth());
        const QRect lines = m_errMess->fontMetrics().boundingRect(
            QRect(0, 0, m_errMess->width() - edge, 100000), Qt::TextWordWrap | Qt::AlignCenter, text);
        needed = std::max(needed, lines.height() + edge + 2);
    }
    m_errMess->setMinimumHeight(needed);
    QPalette p = m_errMess->palette();
    p.setColor(QPalette::Window, Background(colour));
    p.setColor(QPalette::WindowText, colour == FirmwareUpdate::Colour::Red ? Qt::white : Qt::black);
    m_errMess->setPalette(p);
}

void TFWUpdate::setRunning(bool running)
{
    m_open->setEnabled(!running);
    m_updateBt->setEnabled(!running && m_imageOk);
    m_closeBt->setEnabled(!running);
    // start() has already been given the address, so changing it during a run would make the
    // target line disagree with the update.
    m_addr->setEnabled(!running);
}

void TFWUpdate::showMessage(int kind)
{
    // open() returns at once, so the update carries on behind the message. No pointer is kept: the
    // window deletes itself on closing, whether by its OK button or by CloseOpen().
    auto* w = new TDISPUPDATE(kind, m_timer1, this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->open();
}

void TFWUpdate::OpenBtClick()
{
    // Cleared before the file dialog, so cancelling it also wipes the last result, while the
    // loaded image stays usable.
    m_progress->setValue(0);
    setStatus(QString(), FirmwareUpdate::Colour::White);
    const QString path = m_prompts.openFileName(msg::TxtFirmwareFilter);
    if (path.isEmpty())
        return;
    loadFile(path);
}

void TFWUpdate::loadFile(const QString& path)
{
    m_fileName->setText(path);
    m_fileName->setToolTip(path);
    QByteArray bytes;
    QString error, caption;
    if (!FirmwareFile::Read(path, &bytes, &error, &caption)) {
        // The name shown is no longer that of the file in memory, so UPDATE
        // waits for a file that loads.
        m_imageOk = false;
        m_updateBt->setEnabled(false);
        m_prompts.message(error, caption);
        return;
    }
    // There are three cases: an unprotected file gets code 0 without a question, a protected one
    // gets the code entered, and a negative answer goes to NoCode() instead of trying to read the
    // records.
    const int code = FirmwareFile::IsProtected(bytes) ? m_askCode() : 0;
    const FirmwareFile::Loaded f = code < 0 ? NoCode(bytes) : FirmwareFile::FromBytes(bytes, code);
    m_model->setText(f.modelText);
    m_version->setText(f.versionText);
    // Taken from the model code alone, so the address box can appear even for a file that is then
    // refused.
    const bool kxc = f.image.modelCode == FirmwareImage::ModelKxc;
    m_addrLb->setVisible(kxc);
    m_addr->setVisible(kxc);
    m_imageOk = f.ok();
    m_image = f.image;
    m_checksum->setText(f.checksumText);
    // The boot loader's answer belonged to an earlier run and says nothing about this file. It is
    // cleared before updateTarget(), which puts it into the text.
    m_bootAnswered = false;
    updateTarget();
    if (f.wrongCode || code < 0) {
        // The file is fine; the code was not. The name stays so that the
        // technician sees which file wants another code.
        setStatus(f.error, FirmwareUpdate::Colour::Red);
    } else if (!m_imageOk) {
        // Any other refusal replaces the path with the error text; the tooltip still holds the
        // path.
        m_fileName->setText(f.error);
    }
    m_updateBt->setEnabled(m_imageOk);
}

void TFWUpdate::updateTarget()
{
    const bool kxc = m_image.modelCode == FirmwareImage::ModelKxc;
    // A usable image with neither of the two model codes hides the target line.
    const bool known = m_imageOk && (kxc || m_image.modelCode == FirmwareImage::ModelKxb);
    m_target->setVisible(known);
    if (known)
        m_target->setText(FirmwareUpdate::TargetText(kxc, m_link.settings().PortNumber, m_addr->value(), m_bootAnswered));
}

// Passes on the first HeaderBytes bytes with code 0; a shorter file is passed whole, as left()
// allows. Whatever error FromBytes() reports is replaced, so loadFile() shows the missing code as
// the reason.
FirmwareFile::Loaded TFWUpdate::NoCode(const QByteArray& bytes)
{
    // The header is shown as for any file; the records stay unread.
    FirmwareFile::Loaded f = FirmwareFile::FromBytes(bytes.left(FirmwareFile::HeaderBytes), 0);
    f.error = MsgNoCode();
    return f;
}

QString TFWUpdate::MsgNoCode()
{
    return msg::MsgFileDataError + QStringLiteral(" No code was given; the file is protected by one.");
}

void TFWUpdate::UpDateBtClick()
{
    // Checked here as well as through the button's state, because this method is public and can be
    // called directly.
    if (!m_imageOk || m_update.running())
        return;
    // The controller's present firmware is gone once the erase starts.
    if (!m_prompts.confirm(FirmwareUpdate::ConfirmText(m_image, m_addr->value()), windowTitle()))
        return;
    // Reset before start(), so that a boot loader answer arriving during that call is not wiped
    // out.
    m_bootAnswered = false;
    updateTarget();
    if (!m_update.start(m_image, m_addr->value())) {
        // Without the port the sequence cannot run; a new file or another
        // port setting lets the user try again.
        if (!m_update.status().startsWith(msg::MsgComPortInUse))
            m_updateBt->setEnabled(false);
        return;
    }
    // A finished signal raised inside start() has already unlocked the controls, and this call
    // locks them again; without the running() check after it they would stay locked.
    setRunning(true);
    // start() may already have ended (a port lost at once).
    if (!m_update.running())
        setRunning(false);
}

}  // namespace kx
