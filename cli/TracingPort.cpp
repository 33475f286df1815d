#include "TracingPort.h"

#include "line/LineEngine.h"
#include "monitor/link/RegisterNames.h"

namespace kx::cli {

TraceWriter::TraceWriter(FILE* out) : m_out(out), m_decoder(&RegisterNames::Lookup) {}

void TraceWriter::traffic(const FrameRecord& chunk)
{
    // Received bytes are split into frames first; a sent chunk is decoded as it stands.
    const QList<FrameRecord> rows = chunk.direction == FrameDirection::FromControllers
        ? FrameDecoder::SplitReceived(chunk)
        : QList<FrameRecord>{chunk};
    for (const FrameRecord& r : rows)
        std::fprintf(m_out, "%s\n", qPrintable(FrameDecoder::TraceLine(r, m_decoder.decode(r))));
    std::fflush(m_out);
}

TracingPort::TracingPort(std::unique_ptr<SerialPort> inner, std::shared_ptr<FILE> file)
    : TracingPort(std::move(inner), file.get())
{
    // Until here the parameter keeps the file open. m_file is declared before the writer, so it is
    // also released after it.
    m_file = std::move(file);
}

TracingPort::TracingPort(std::unique_ptr<SerialPort> inner, FILE* out)
    : m_inner(std::move(inner)), m_writer(out),
      m_tapped(*m_inner, m_tap, TrafficLink::Main)
{
    m_tap.setObserver(&m_writer);
    connect(&m_tapped, &SerialPort::dataAvailable, this, &SerialPort::dataAvailable);
    connect(&m_tapped, &SerialPort::triggerExpired, this, &SerialPort::triggerExpired);
    // A lost device ends the run with the trace options as without them.
    connect(&m_tapped, &SerialPort::portLost, this, &SerialPort::portLost);
    // What the line's engine drops (a late tail, noise around a reply) is
    // traced as such.
    connect(&LineEngine::of(*this), &LineEngine::dropped, &m_tapped, &TappedPort::noteDropped);
}

TracingPort::~TracingPort()
{
    // The pending reply must be flushed while the observer is still set, or its line would be
    // lost. Detaching comes second, because the writer is destroyed before the tap.
    m_tapped.flushReply();
    m_tap.setObserver(nullptr);
}

void TracingPort::setPortNumber(int com)
{
    m_port = com;
    m_tapped.setPortNumber(com);
}

void TracingPort::setLineSettings(const LineSettings& s)
{
    m_line = s;
    m_tapped.setLineSettings(s);
}

bool TracingPort::open()
{
    const bool ok = m_tapped.open();
    m_error = m_tapped.errorString();
    return ok;
}

void TracingPort::close() { m_tapped.close(); }
bool TracingPort::isOpen() const { return m_tapped.isOpen(); }
int TracingPort::addTimerTrigger() { return m_tapped.addTimerTrigger(); }
void TracingPort::setTimerTrigger(int handle, int ticks, bool on) { m_tapped.setTimerTrigger(handle, ticks, on); }
void TracingPort::putBlock(const QByteArray& data) { m_tapped.putBlock(data); }
QByteArray TracingPort::read(int count) { return m_tapped.read(count); }
int TracingPort::bytesWaiting() const { return m_tapped.bytesWaiting(); }
void TracingPort::noteReplyError(const QString& text) { m_tapped.noteReplyError(text); }

}  // namespace kx::cli
