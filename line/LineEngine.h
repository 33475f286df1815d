// The one owner of an open line. Every link that talks over a port (the
// monitor cycle, the second link's recorder and firmware jobs, detection,
// SET KXC, the tester, the gateway's clients) submits requests here instead
// of touching the port: the engine alone writes and reads it, keeps one
// request in flight, keeps the gaps the line needs, frames every reply with
// the one assembler of its framing, and hands each request its outcome.
//
// Quiet: after the port opens and after every time-out the engine waits for
// the line to fall quiet and drops what comes meanwhile (a tail of an
// earlier exchange, or of another program), so it is never taken for the
// next reply. A line whose replies are followed by more (a controller that
// sends each reply twice, a tail that trickles in after the frame) gets a
// short settle wait after each of its replies too, once such a tail has been
// seen: the next request would collide with it otherwise. Clean lines never
// pay for it. Every wait is bounded: a line that never falls quiet ends the
// waiting request as Noise within its time-out, and no buffer holds more
// than the longest frame.
//
// There is one engine per port object: LineEngine::of(port) finds it or
// makes it (as a child of the port), so every link given the same port
// shares the same engine and the same queue.
#pragma once

#include "codec/ReplyAssembler.h"
#include "serial/Clock.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace kx {

struct LineResult {
    ReplyOutcome outcome = ReplyOutcome::Timeout;
    QByteArray frame;       // the reply as it came over the wire (ASCII text with ':' and CR LF, or RTU with CRC)
    QByteArray pdu;         // address, function, data: no checksum, ASCII decoded
    int exceptionCode = 0;  // with Exception
    int noiseBytes = 0;     // bytes dropped as noise while this request waited
    qint64 sentAtMs = 0;    // the clock's time when the request went out (0 when it never did)
    qint64 endedAtMs = 0;

    bool ok() const { return outcome == ReplyOutcome::Reply; }
    int address() const { return pdu.size() > 0 ? uint8_t(pdu[0]) : -1; }
    int function() const { return pdu.size() > 1 ? uint8_t(pdu[1]) : -1; }
};

struct LineRequest {
    QByteArray bytes;  // what goes on the wire, framed
    Framing framing = Framing::Ascii;
    // The reply that answers it: the station (-1 any) and the function asked
    // (-1 any; the station may also answer function | 0x80). A frame of
    // another station is reported to `foreign` and the wait goes on; with
    // `noReply` (a broadcast) nothing is awaited and the time-out is the
    // request's end (outcome Reply, no frame).
    int address = -1;
    int function = -1;
    bool noReply = false;
    // The time-out, in the port's ticks, from the send (the user's reply
    // time-out instead, when one is set) and again from every byte that may
    // belong to the reply (always these ticks); bounded overall by `maxWaitTicks`
    // (0: twice the time-out plus the wire time of the longest frame).
    int timeoutTicks = 18;
    int maxWaitTicks = 0;
    // Silence the line must have had before this request goes out, in ms
    // (RTU's gap between frames; 0 for none beyond the engine's own).
    int gapMs = 0;
    // The same in microseconds, when a whole millisecond is too coarse
    // (RTU above 19200 baud keeps 1750 µs); used instead of gapMs when set.
    int gapUs = 0;
    // Requests of a higher priority go before queued ones of a lower
    // (a user's write or a job's step before the next poll).
    int priority = 0;
    // Requests of the same priority are taken in round robin over clients,
    // one each turn, in order within a client.
    int client = 0;
    // When false, a frame from another station ends the request as
    // OtherAddress instead of being waited past.
    bool waitPastForeign = true;
    // True when `timeoutTicks` is final: a reply time-out the user set does
    // not replace it (the firmware updater sets its own per step, as the
    // controller's erasing and writing take their own time).
    bool ownTimeout = false;

    std::function<void(const LineResult&)> done;
    // Optional: a whole right frame of another station came while waiting.
    std::function<void(const QByteArray& frame)> foreign;
};

class LineEngine : public QObject {
    Q_OBJECT
public:
    // The engine of `port`: made on first use with `clock`.
    static LineEngine& of(SerialPort& port, Clock& clock = SystemClock::instance());

    SerialPort& port() { return m_port; }
    Clock& clock() { return m_clock; }

    // Opens the port (when closed) and starts the quiet wait that every open
    // begins with. False with port().errorString() when it cannot be opened.
    // While a close() waits for the reply in flight, open() calls that close
    // off instead (its `closed` never runs) and the line stays open.
    bool open();
    // Closes once nothing is in flight: a request on the wire gets its reply
    // or its time-out first (queued requests are cancelled), then `closed`
    // runs. Closing an idle engine closes at once.
    void close(std::function<void()> closed = {});
    // Closes now, dropping a request in flight (its answer is not awaited).
    void closeNow();

    // Queues a request; returns its id (> 0). Its `done` is called exactly
    // once (not when cancel() withdrew it first).
    int submit(LineRequest request);
    // Withdraws a queued request, or forgets the answer of the one in
    // flight (the engine still waits it out before the next).
    void cancel(int id);
    void cancelClient(int client);

    bool inFlight() const { return m_current.id != 0; }
    int queued() const { return int(m_queue.size()); }
    // How long the line must stay quiet after an open or a time-out (ms);
    // the port says (SerialPort::lineQuietMs), 0 on a test port whose line
    // has no tails.
    void setQuietMs(int ms) { m_quietMs = ms; }
    int quietMs() const { return m_quietMs; }
    // A time-out the user set for every reply (kxctl --reply-timeout, the
    // line settings of the window), in ms; 0 keeps each request's own.
    // Broadcasts keep theirs: nobody answers them.
    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }
    int replyTimeoutMs() const { return m_replyTimeoutMs; }
    // Moves the line to other settings (a search trying the next baud rate):
    // once nothing is in flight the port takes them and the line must fall
    // quiet at them before the next request goes out, since what a
    // controller sent at the old ones reads as noise at the new ones.
    void changeLine(const LineSettings& line);
    // The wait after each reply while the line is known to send tails after
    // its replies (0 when it is not), in ms.
    int settleMs() const;

signals:
    // Every step the engine takes, for the traffic log: bytes dropped as
    // late or noise, and each request's outcome.
    void dropped(const QByteArray& bytes, ReplyOutcome why);
    void finished(const LineRequest& request, const LineResult& result);

private:
    LineEngine(SerialPort& port, Clock& clock);
    void stopWaits();
    void onDeadline();
    void onSilence();

    struct Pending {
        int id = 0;
        LineRequest req;
        qint64 queuedAtMs = 0;
    };

    void pump();
    int pickNext() const;
    void startCurrent();
    void onData(int count);
    void onTrigger(int handle);
    void onPortLost(const QString& text);
    void drainAssembler(bool silent);
    void finishCurrent(LineResult result, bool failed);
    void failQueued(ReplyOutcome why);
    // `since`: when the line was last heard (a failed exchange that was
    // silent needs only the rest of the quiet time); -1 waits it all.
    // `lengthMs`: how long the line must stay quiet (-1: quietMs()).
    void beginQuiet(qint64 since = -1, qint64 lengthMs = -1);
    void restartQuiet(qint64 delayMs = -1);
    void armSilence();
    // Bytes came after a complete reply, `delayMs` after its end.
    void noteTail(qint64 delayMs);
    // The frame being judged began while the request in flight, sent right
    // after a reply, was still going out: no answer to it can come so soon.
    bool tailOfLastReply() const;
    void applyLineChange();
    int timeoutTicks(const LineRequest& r) const;
    int totalMs(const LineRequest& r) const;
    qint64 wireUsPerChar() const;

    SerialPort& m_port;
    Clock& m_clock;
    int m_trigger = 0;
    int m_nextId = 1;
    bool m_active = false;  // the engine holds the line (it opened it, or was handed it)
    std::deque<Pending> m_queue;
    Pending m_current;
    bool m_currentCancelled = false;
    LineResult m_result;
    ReplyAssembler m_asm;
    int m_quietMs = 110;
    int m_replyTimeoutMs = 0;
    bool m_quieting = false;
    qint64 m_quietLengthMs = 0;  // of the quiet wait under way
    // The last exchange ended with a whole reply and nothing has gone out
    // since: bytes now are a tail of that reply.
    bool m_afterReply = false;
    qint64 m_replyEndMs = 0;
    // The request in flight went out right after a reply; that reply; when
    // the first byte of the frame now being assembled came.
    bool m_rightAfterReply = false;
    QByteArray m_prevReplyFrame;
    qint64 m_frameStartMs = 0;
    // Settling after each reply until then (0: not settling), and the
    // longest delay a tail has come after its reply's end.
    qint64 m_settleUntilMs = 0;
    qint64 m_tailDelayMs = 0;
    qint64 m_quietSinceMs = 0;
    bool m_gapWaiting = false;
    qint64 m_lastActivityMs = 0;
    qint64 m_lastActivityUs = 0;  // the same on the clock's microseconds, for the gaps
    qint64 m_lastRxMs = 0;  // the last byte received
    bool m_lineChange = false;
    LineSettings m_nextLine;
    // One timer per wait, each reused for every request and stopped when
    // its wait no longer matters: the whole exchange's bound, the silence
    // that ends a binary frame, the quiet wait, the gap before a request.
    std::unique_ptr<ClockTimer> m_deadline;
    std::unique_ptr<ClockTimer> m_silence;
    std::unique_ptr<ClockTimer> m_quiet;
    std::unique_ptr<ClockTimer> m_gap;
    std::map<int, int> m_lastClient;  // priority -> client served last
    std::function<void()> m_closeWhenIdle;
    bool m_closing = false;
};

}  // namespace kx
