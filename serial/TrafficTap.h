// The one place the traffic of every link goes to: each port the links talk
// through is a TappedPort, which hands the blocks sent, the bytes received
// (as one chunk per reply) and the links' verdicts on failed replies (their
// noteReplyError() texts) to the tap, and the tap to its one observer (the
// traffic window, or kxctl's trace writer).
//
// While nobody listens a TappedPort only forwards: no time is read, nothing
// is copied, formatted or allocated per frame.
#pragma once

#include "Clock.h"
#include "SerialPort.h"
#include "codec/FrameRecord.h"
#include "codec/ReplyAssembler.h"

#include <QTimer>

namespace kx {

class TrafficObserver {
public:
    virtual ~TrafficObserver() = default;
    // A block sent, a chunk of received bytes (whole: the link moved on, gave
    // its verdict or the line went quiet), or a verdict without bytes (no
    // reply came). Called on the user-interface thread; keep it short.
    virtual void traffic(const FrameRecord& chunk) = 0;
};

class TrafficTap {
public:
    explicit TrafficTap(Clock& clock = SystemClock::instance());

    void setObserver(TrafficObserver* observer) { m_observer = observer; }
    TrafficObserver* observer() const { return m_observer; }
    bool listening() const { return m_observer != nullptr; }

    // Local time in ms since the midnight before the tap was made.
    qint64 nowMs() const { return m_clock.nowMs() + m_offsetMs; }
    // Tests: makes nowMs() the clock's time plus `offset`.
    void setOffsetMs(qint64 offset) { m_offsetMs = offset; }

    void publish(const FrameRecord& chunk)
    {
        if (m_observer)
            m_observer->traffic(chunk);
    }

private:
    Clock& m_clock;
    qint64 m_offsetMs = 0;
    TrafficObserver* m_observer = nullptr;
};

// A port that passes everything to `inner` and shows it to the tap.
// Received bytes are gathered into one chunk until the link sends again,
// notes an error, the port closes or goes away, or (only when
// setQuietFlushMs() asked for it) the line stays quiet that long. A chunk
// never holds more than the longest frame: a line that keeps sending is
// cut there, and what follows is shown as noise, piece by piece, so memory
// stays bounded however long a device babbles.
class TappedPort : public SerialPort {
    Q_OBJECT
public:
    TappedPort(SerialPort& inner, TrafficTap& tap, TrafficLink link, QObject* parent = nullptr);
    ~TappedPort() override;

    SerialPort& inner() { return m_inner; }
    TrafficLink link() const { return m_link; }
    // 0 (the default): a reply is published when the link moves on.
    void setQuietFlushMs(int ms) { m_quietMs = ms; }

    void setPortNumber(int com) override;
    void setLineSettings(const LineSettings& s) override;
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_inner.isOpen(); }
    int addTimerTrigger() override { return m_inner.addTimerTrigger(); }
    void setTimerTrigger(int handle, int ticks, bool on) override { m_inner.setTimerTrigger(handle, ticks, on); }
    void putBlock(const QByteArray& data) override;
    QByteArray read(int count = -1) override;
    int bytesWaiting() const override { return m_inner.bytesWaiting(); }
    void noteReplyError(const QString& text) override;
    void noteRequestFamily(Family model) override { m_nextModel = model; }
    QString fixedLineReason() const override { return m_inner.fixedLineReason(); }
    bool modbusOnly() const override { return m_inner.modbusOnly(); }
    int lineQuietMs() const override { return m_inner.lineQuietMs(); }

    // Publishes the reply gathered so far (nothing when there is none).
    void flushReply();
    // The line's engine dropped `bytes` (read through this port) as late or
    // noise: they are shown as a piece of their own, named by `why`.
    void noteDropped(const QByteArray& bytes, ReplyOutcome why);

    // The most a chunk holds before it is cut.
    static constexpr int MaxChunk = MaxAsciiFrame;

private:
    void publishReply(const QString& error);
    void publishPiece(const QByteArray& bytes, qint64 atMs, const QString& reason);

    SerialPort& m_inner;
    TrafficTap& m_tap;
    TrafficLink m_link;
    QByteArray m_reply;
    qint64 m_replyAt = 0;
    // The family named for the next block, and for the exchange in flight.
    Family m_nextModel = Family::None;
    Family m_model = Family::None;
    int m_quietMs = 0;
    QTimer m_quiet;
    // The last thing published was a reply flushed by the quiet timer: a
    // verdict that follows belongs to it.
    bool m_quietFlushed = false;
    // The chunk was cut at MaxChunk: the rest until the next send is noise.
    bool m_overflow = false;
};

}  // namespace kx
