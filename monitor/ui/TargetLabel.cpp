#include "TargetLabel.h"

#include "monitor/link/MonitorLink.h"

#include <QTimer>

namespace kx {

TargetLabel::TargetLabel(const MonitorLinkView& view, QWidget* parent)
    : QLabel(parent), m_s(view), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("TargetLabel"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The engine tells no window when the selection changes; a few looks a
    // second cost nothing and run only while the window is shown.
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &TargetLabel::refresh);
    refresh();
}

void TargetLabel::refresh()
{
    const QString text = MonitorLink::WriteTargetText(m_s);
    if (text != this->text())
        setText(text);
}

void TargetLabel::showEvent(QShowEvent* e)
{
    refresh();
    m_timer->start();
    QLabel::showEvent(e);
}

void TargetLabel::hideEvent(QHideEvent* e)
{
    m_timer->stop();
    QLabel::hideEvent(e);
}

}  // namespace kx
