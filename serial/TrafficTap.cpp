/*
 * Sits between a link and its real port, forwarding calls and turning the traffic into
 * FrameRecords for the tap. A sent block is published at once, while read() gathers received bytes
 * in m_reply until a send, a verdict, a close or loss, the quiet timer or a full chunk publishes
 * them. The flags m_quietFlushed and m_overflow carry over how the last piece went out, so that
 * later bytes or verdicts are labelled to match.
 */
#include "TrafficTap.h"

#include <QTime>

namespace kx {

// The offset is taken once, so times keep rising past midnight: two seconds after 23:59:59 reads
// 86401000, not 1000.
TrafficTap::TrafficTap(Clock& clock) : m_clock(clock)
{
    // Local time of day: the clock counts from the epoch.
    m_offsetMs = QTime::currentTime().msecsSinceStartOfDay() - m_clock.nowMs();
}

TappedPort::TappedPort(SerialPort& inner, TrafficTap& tap, TrafficLink link, QObject* parent)
    : SerialPort(parent), m_inner(inner), m_tap(tap), m_link(link)
{
    // portNumber(), lineSettings() and errorString() are not virtual and read this object's own
    // fields, so the inner port's values are mirrored here and in the setters and open().
    m_port = inner.portNumber();
    m_line = inner.lineSettings();
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        if (m_reply.isEmpty())
            return;
        publishReply({});
        m_quietFlushed = true;
    });
    connect(&m_inner, &SerialPort::dataAvailable, this, &SerialPort::dataAvailable);
    connect(&m_inner, &SerialPort::triggerExpired, this, &SerialPort::triggerExpired);
    connect(&m_inner, &SerialPort::portLost, this, [this](const QString& text) {
        flushReply();
        emit portLost(text);
    });
}

// May still publish, so the tap must outlive this port.
TappedPort::~TappedPort() { flushReply(); }

void TappedPort::setPortNumber(int com)
{
    m_port = com;
    m_inner.setPortNumber(com);
}

void TappedPort::setLineSettings(const LineSettings& s)
{
    m_line = s;
    m_inner.setLineSettings(s);
}

bool TappedPort::open()
{
    const bool ok = m_inner.open();
    m_error = m_inner.errorString();
    return ok;
}

void TappedPort::close()
{
    flushReply();
    m_inner.close();
}

void TappedPort::putBlock(const QByteArray& data)
{
    // The old reply is flushed before the request is recorded, and the request is recorded before
    // it is sent, which keeps the records in line order.
    if (m_tap.listening()) {
        flushReply();
        m_quietFlushed = false;
        m_overflow = false;
        FrameRecord r;
        r.atMs = m_tap.nowMs();
        r.link = m_link;
        r.direction = FrameDirection::ToControllers;
        r.bytes = data;
        r.model = m_nextModel;
        m_tap.publish(r);
    }
    // Named for this block only: a sender that says nothing next time leaves
    // the decoder to the station's own family.
    m_model = m_nextModel;
    m_nextModel = Family::None;
    m_inner.putBlock(data);
}

QByteArray TappedPort::read(int count)
{
    QByteArray bytes = m_inner.read(count);
    if (!bytes.isEmpty() && m_tap.listening()) {
        // Renewed by each read, so a reply carries the time of its latest bytes.
        m_replyAt = m_tap.nowMs();
        m_quietFlushed = false;
        QByteArray rest = bytes;
        while (m_reply.size() + rest.size() > MaxChunk) {
            // Longer than any frame: cut, and show the rest as noise.
            const qsizetype fit = MaxChunk - m_reply.size();
            m_reply += rest.left(fit);
            rest.remove(0, fit);
            // The first cut goes out as an ordinary reply and only then raises the flag, so just
            // what follows is noise. With 10 bytes of room and 30 arriving, 10 complete the chunk
            // and 20 start the next.
            if (m_overflow) {
                publishPiece(std::exchange(m_reply, {}), m_replyAt, OutcomeName(ReplyOutcome::Noise));
            } else {
                publishReply({});
                m_overflow = true;
            }
        }
        m_reply += rest;
        if (m_quietMs > 0)
            m_quiet.start(m_quietMs);
    }
    return bytes;
}

void TappedPort::noteReplyError(const QString& text)
{
    m_inner.noteReplyError(text);
    if (!m_tap.listening())
        return;
    const QString error = text.isEmpty() ? QStringLiteral("error") : text;
    // The bytes are already published, so the verdict goes out alone, marked late. Clearing the
    // flag keeps a second verdict from being tied to the same reply.
    if (m_reply.isEmpty() && m_quietFlushed) {
        FrameRecord r;
        r.atMs = m_tap.nowMs();
        r.link = m_link;
        r.direction = FrameDirection::FromControllers;
        r.error = error;
        r.lateVerdict = true;
        m_quietFlushed = false;
        m_tap.publish(r);
        return;
    }
    if (m_reply.isEmpty())
        m_replyAt = m_tap.nowMs();  // nothing came: the time of the verdict
    publishReply(error);
}

void TappedPort::flushReply()
{
    if (!m_reply.isEmpty())
        publishReply({});
}

void TappedPort::noteDropped(const QByteArray& bytes, ReplyOutcome why)
{
    if (!m_tap.listening() || bytes.isEmpty())
        return;
    const qsizetype at = m_reply.indexOf(bytes);
    if (at < 0)
        return;  // published already (cut, or flushed when the line was quiet)
    m_quiet.stop();
    // Copied before publishReply() empties m_reply. Dropping BB from AA BB CC publishes AA as a
    // reply and BB as a piece, and leaves CC gathering.
    const QByteArray rest = m_reply.mid(at + bytes.size());
    if (at > 0) {
        m_reply.truncate(at);
        publishReply({});
    }
    publishPiece(bytes, m_replyAt, OutcomeName(why));
    m_reply = rest;
    if (!m_reply.isEmpty() && m_quietMs > 0)
        m_quiet.start(m_quietMs);
}

void TappedPort::publishPiece(const QByteArray& bytes, qint64 atMs, const QString& reason)
{
    FrameRecord r;
    r.atMs = atMs;
    r.link = m_link;
    r.direction = FrameDirection::FromControllers;
    r.bytes = bytes;
    r.unframedReason = reason;
    m_tap.publish(r);
}

void TappedPort::publishReply(const QString& error)
{
    m_quiet.stop();
    FrameRecord r;
    r.atMs = m_replyAt;
    r.link = m_link;
    r.direction = FrameDirection::FromControllers;
    r.bytes = m_reply;
    r.error = error;
    r.model = m_model;
    if (m_overflow)
        r.unframedReason = OutcomeName(ReplyOutcome::Noise);
    // Emptied before the observer is called, so a flush made from there cannot publish the same
    // bytes twice.
    m_reply.clear();
    m_tap.publish(r);
}

}  // namespace kx
