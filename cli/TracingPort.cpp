#include "TracingPort.h"

#include "codec/FrameTrace.h"

namespace kx::cli {

TracingPort::TracingPort(std::unique_ptr<SerialPort> inner, FILE* out) : m_inner(std::move(inner)), m_out(out)
{
    connect(m_inner.get(), &SerialPort::dataAvailable, this, &SerialPort::dataAvailable);
    connect(m_inner.get(), &SerialPort::triggerExpired, this, &SerialPort::triggerExpired);
    // A lost device ends the run with the --trace option as without it.
    connect(m_inner.get(), &SerialPort::portLost, this, [this](const QString& text) {
        flushReply();
        emit portLost(text);
    });
}

TracingPort::~TracingPort() { flushReply(); }

void TracingPort::setPortNumber(int com)
{
    m_port = com;
    m_inner->setPortNumber(com);
}

void TracingPort::setLineSettings(const LineSettings& s)
{
    m_line = s;
    m_inner->setLineSettings(s);
}

bool TracingPort::open()
{
    const bool ok = m_inner->open();
    m_error = m_inner->errorString();
    return ok;
}

void TracingPort::close()
{
    flushReply();
    m_inner->close();
}

bool TracingPort::isOpen() const { return m_inner->isOpen(); }
int TracingPort::addTimerTrigger() { return m_inner->addTimerTrigger(); }
void TracingPort::setTimerTrigger(int handle, int ticks, bool on) { m_inner->setTimerTrigger(handle, ticks, on); }
int TracingPort::bytesWaiting() const { return m_inner->bytesWaiting(); }

void TracingPort::putBlock(const QByteArray& data)
{
    flushReply();
    std::fprintf(m_out, "%s\n",
                 qPrintable(FrameTraceLine(QTime::currentTime(), FrameDirection::ToControllers, data)));
    std::fflush(m_out);
    m_inner->putBlock(data);
}

QByteArray TracingPort::read(int count)
{
    const QByteArray bytes = m_inner->read(count);
    if (!bytes.isEmpty()) {
        m_reply += bytes;
        m_replyTime = QTime::currentTime();
    }
    return bytes;
}

void TracingPort::noteReplyError(const QString& text)
{
    if (m_reply.isEmpty())
        m_replyTime = QTime::currentTime();  // nothing came: the time of the verdict
    flushReply(text.isEmpty() ? QStringLiteral("error") : text);
}

void TracingPort::flushReply(const QString& error)
{
    if (m_reply.isEmpty() && error.isEmpty())
        return;
    std::fprintf(m_out, "%s\n",
                 qPrintable(FrameTraceLine(m_replyTime, FrameDirection::FromControllers, m_reply, error)));
    std::fflush(m_out);
    m_reply.clear();
}

}  // namespace kx::cli
