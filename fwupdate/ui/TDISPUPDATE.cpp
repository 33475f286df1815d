/*
 * Builds a frameless modal message box and remembers the one shown last. The constructor creates
 * the widgets and fills in the texts for the kind; a show made by the program then runs
 * FormShow(), which registers the window in s_open, sizes and centres it and may start the shared
 * timer. CloseOpen() finds the window through s_open, so the code that handles the timer tick
 * needs no pointer to it.
 */
#include "TDISPUPDATE.h"

#include "codec/ui/DisplayScale.h"

#include "codec/UpdateMessage.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {

QPointer<TDISPUPDATE> TDISPUPDATE::s_open;

TDISPUPDATE::TDISPUPDATE(int kind, QTimer* timer1, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_kind(kind), m_timer1(timer1)
{
    setObjectName(QStringLiteral("DISPUPDATE"));
    setWindowTitle(QStringLiteral("USER MESSAGE"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));  // cream
    setPalette(pal);

    // Without a border the window needs an edge of its own to stand out.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto* lay = new QVBoxLayout(frame);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    auto label = [&](const char* name, const QColor& color) {
        auto* l = new QLabel(frame);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(bold);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
        lay->addWidget(l);
        return l;
    };
    m_line1 = label("PWRLB1", Qt::blue);
    m_line2 = label("PWRLB2", Qt::red);
    m_ok = new QPushButton(QStringLiteral("OK"), frame);
    m_ok->setObjectName(QStringLiteral("Button1"));
    m_ok->setMinimumWidth(90);
    lay->addWidget(m_ok, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    const UpdateMessage m = UpdateMessage::For(m_kind);
    m_line1->setText(m.line1);
    m_line2->setText(m.line2);
    m_ok->setVisible(m.button);
    ScaleForItsScreen(this, QSize(DesignWidth * 5 / 4, 0));
}

TDISPUPDATE::~TDISPUPDATE()
{
    // A newer message may have taken s_open over since this one was shown; that entry must
    // survive.
    if (s_open == this)
        s_open = nullptr;
}

void TDISPUPDATE::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; they must not move the window or restart its time.
    if (!e->spontaneous())
        FormShow();
}

void TDISPUPDATE::FormShow()
{
    s_open = this;
    const UpdateMessage m = UpdateMessage::For(m_kind);
    m_line1->setText(m.line1);
    m_line2->setText(m.line2);
    m_ok->setVisible(m.button);
    if (m.button)
        m_ok->setFocus();
    // The size must be settled first, because the centring below uses half of it.
    adjustSize();
    if (QWidget* p = parentWidget()) {
        const QWidget* top = p->window();
        move(top->geometry().center() - rect().center());
    }
    // A closeMs of 0 leaves the shared timer as it is. The QPointer reads as null once the timer
    // has been destroyed.
    if (m.closeMs > 0 && m_timer1) {
        m_timer1->setInterval(m.closeMs);
        m_timer1->start();
    }
}

void TDISPUPDATE::CloseOpen()
{
    if (s_open)
        s_open->done(QDialog::Accepted);
}

}  // namespace kx
