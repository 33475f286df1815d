#include "line/LineEngine.h"

#include "codec/LinkTiming.h"

#include <algorithm>

namespace kx {

namespace {

// How long a line that keeps babbling may hold the queue in a quiet wait
// before the request at its head is ended as noise, when that request has
// no time-out of its own to go by.
constexpr int QuietBoundMs = 2000;

// Once a tail has come after a reply, the line settles after each reply for
// this long after the last tail seen; a line that stops sending them goes
// back to full speed.
constexpr qint64 SettleHoldMs = 30'000;
// The shortest settle wait; the line's own tails may ask for more.
constexpr qint64 SettleMinMs = 5;

}  // namespace

LineEngine& LineEngine::of(SerialPort& port, Clock& clock)
{
    if (auto* engine = port.findChild<LineEngine*>(QString(), Qt::FindDirectChildrenOnly))
        return *engine;
    return *new LineEngine(port, clock);
}

LineEngine::LineEngine(SerialPort& port, Clock& clock) : QObject(&port), m_port(port), m_clock(clock)
{
    m_quietMs = port.lineQuietMs();
    m_deadline = m_clock.makeTimer([this] { onDeadline(); });
    m_silence = m_clock.makeTimer([this] { onSilence(); });
    m_quiet = m_clock.makeTimer([this] {
        m_quieting = false;
        pump();
    });
    m_gap = m_clock.makeTimer([this] {
        m_gapWaiting = false;
        pump();
    });
    connect(&m_port, &SerialPort::dataAvailable, this, &LineEngine::onData);
    connect(&m_port, &SerialPort::triggerExpired, this, &LineEngine::onTrigger);
    connect(&m_port, &SerialPort::portLost, this, &LineEngine::onPortLost);
}

bool LineEngine::open()
{
    if (m_closing && m_port.isOpen()) {
        // Opened again while a close waits for the reply in flight: the
        // close is called off and the line stays as it is.
        m_closing = false;
        m_closeWhenIdle = {};
        return true;
    }
    if (!m_port.isOpen() && !m_port.open())
        return false;
    m_active = true;
    m_closing = false;
    if (m_trigger == 0)
        m_trigger = m_port.addTimerTrigger();
    m_port.read();  // what the driver kept from before this open is no reply
    m_afterReply = false;
    m_prevReplyFrame.clear();
    m_settleUntilMs = 0;
    m_tailDelayMs = 0;
    beginQuiet();
    return true;
}

void LineEngine::close(std::function<void()> closed)
{
    // Queued requests will never go out.
    failQueued(ReplyOutcome::Cancelled);
    if (m_current.id != 0) {
        m_closing = true;
        m_closeWhenIdle = std::move(closed);
        return;
    }
    closeNow();
    if (closed)
        closed();
}

void LineEngine::closeNow()
{
    if (m_trigger)
        m_port.setTimerTrigger(m_trigger, 0, false);
    failQueued(ReplyOutcome::Cancelled);
    m_current = {};
    m_currentCancelled = false;
    stopWaits();
    m_closing = false;
    m_active = false;
    m_asm.clear();
    if (std::exchange(m_lineChange, false))
        m_port.setLineSettings(m_nextLine);
    if (m_port.isOpen())
        m_port.close();
    if (auto fn = std::exchange(m_closeWhenIdle, {}))
        fn();
}

int LineEngine::submit(LineRequest request)
{
    const int id = m_nextId++;
    if (!m_port.isOpen()) {
        // Nothing can go out: said at once, but from the event loop, so a
        // caller never sees its callback before submit() returns.
        LineResult r;
        r.outcome = ReplyOutcome::Lost;
        r.endedAtMs = m_clock.nowMs();
        auto done = std::move(request.done);
        m_clock.callLater(0, this, [done = std::move(done), r] {
            if (done)
                done(r);
        });
        return id;
    }
    if (!m_active) {
        // A port opened by its owner before it handed the line to the engine.
        m_active = true;
        if (m_trigger == 0)
            m_trigger = m_port.addTimerTrigger();
    }
    m_queue.push_back(Pending{id, std::move(request), m_clock.nowMs()});
    pump();
    return id;
}

void LineEngine::cancel(int id)
{
    if (m_current.id == id) {
        m_currentCancelled = true;
        return;
    }
    auto it = std::find_if(m_queue.begin(), m_queue.end(), [id](const Pending& p) { return p.id == id; });
    if (it != m_queue.end())
        m_queue.erase(it);
}

void LineEngine::cancelClient(int client)
{
    if (m_current.id != 0 && m_current.req.client == client)
        m_currentCancelled = true;
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [client](const Pending& p) { return p.req.client == client; }),
                  m_queue.end());
}

void LineEngine::failQueued(ReplyOutcome why)
{
    std::deque<Pending> queue;
    queue.swap(m_queue);
    for (Pending& p : queue) {
        LineResult r;
        r.outcome = why;
        r.endedAtMs = m_clock.nowMs();
        if (p.req.done)
            p.req.done(r);
    }
}

int LineEngine::pickNext() const
{
    if (m_queue.empty())
        return -1;
    int best = std::max_element(m_queue.begin(), m_queue.end(), [](const Pending& a, const Pending& b) {
                   return a.req.priority < b.req.priority;
               })->req.priority;
    // Round robin over the clients waiting at that priority: the first
    // client after the one served last, in client order; a client's own
    // requests go in the order they came.
    // Each priority keeps its own turn, so a burst of urgent requests does
    // not skip a client's turn at the normal one.
    const auto last = m_lastClient.find(best);
    const int lastClient = last == m_lastClient.end() ? -1 : last->second;
    int pick = -1, pickClient = 0, wrapPick = -1, wrapClient = 0;
    for (int i = 0; i < int(m_queue.size()); ++i) {
        const LineRequest& r = m_queue[size_t(i)].req;
        if (r.priority != best)
            continue;
        if (r.client > lastClient) {
            if (pick < 0 || r.client < pickClient) {
                pick = i;
                pickClient = r.client;
            }
        } else if (wrapPick < 0 || r.client < wrapClient) {
            wrapPick = i;
            wrapClient = r.client;
        }
    }
    return pick >= 0 ? pick : wrapPick;
}

void LineEngine::pump()
{
    if (m_current.id != 0 || m_quieting || m_gapWaiting || !m_active)
        return;
    const int at = pickNext();
    if (at < 0)
        return;
    if (!m_port.isOpen()) {
        failQueued(ReplyOutcome::Lost);
        return;
    }
    const LineRequest& next = m_queue[size_t(at)].req;
    const qint64 gapUs = next.gapUs > 0 ? next.gapUs : qint64(next.gapMs) * 1000;
    const qint64 waitUs = m_lastActivityUs + gapUs - m_clock.nowUs();
    if (gapUs > 0 && m_lastActivityUs > 0 && waitUs > 0) {
        m_gapWaiting = true;
        m_gap->startUs(waitUs);
        return;
    }
    m_current = std::move(m_queue[size_t(at)]);
    m_queue.erase(m_queue.begin() + at);
    m_lastClient[m_current.req.priority] = m_current.req.client;
    startCurrent();
}

int LineEngine::timeoutTicks(const LineRequest& r) const
{
    // The engine's own setting, else the one the user set on the port,
    // which every link of the port reads.
    const int replyMs = m_replyTimeoutMs > 0 ? m_replyTimeoutMs : m_port.replyTimeoutMs();
    if (replyMs > 0 && !r.noReply && !r.ownTimeout)
        return std::max(1, (replyMs + TickMs - 1) / TickMs);
    return std::max(1, r.timeoutTicks);
}

qint64 LineEngine::wireUsPerChar() const
{
    const LineSettings l = m_port.lineSettings();
    const int bits = 1 + l.dataBits + (l.parity == 1 || l.parity == 2 ? 1 : 0) + l.stopBits;
    return CharTimeUs(l.baud, bits);
}

int LineEngine::totalMs(const LineRequest& r) const
{
    if (r.maxWaitTicks > 0)
        return r.maxWaitTicks * TickMs;
    const int longest = r.framing == Framing::Rtu ? MaxRtuFrame : r.framing == Framing::Boot ? MaxBootFrame : MaxAsciiFrame;
    return 2 * timeoutTicks(r) * TickMs + int(longest * wireUsPerChar() / 1000) + TickMs;
}

void LineEngine::startCurrent()
{
    const LineRequest& r = m_current.req;
    m_currentCancelled = false;
    m_result = {};
    m_asm.setFraming(r.framing);
    m_asm.expectAddress(r.noReply ? -1 : r.address);
    // Sent right after a reply, with no quiet wait between: that reply's
    // tail, if any comes, comes now.
    m_rightAfterReply = m_afterReply && !r.noReply;
    const QByteArray stale = m_port.read();
    if (!stale.isEmpty()) {
        if (m_afterReply)
            noteTail(m_clock.nowMs() - m_replyEndMs);
        emit dropped(stale, ReplyOutcome::Late);
    }
    m_afterReply = false;
    m_result.sentAtMs = m_clock.nowMs();
    m_port.setTimerTrigger(m_trigger, timeoutTicks(r), true);
    if (r.noReply)
        m_deadline->stop();
    else
        m_deadline->start(totalMs(r));
    m_port.putBlock(r.bytes);
}

void LineEngine::onDeadline()
{
    if (m_current.id == 0)
        return;
    // Bytes kept coming but no frame answered: the line never fell quiet.
    LineResult res = m_result;
    res.outcome = res.noiseBytes > 0 || m_asm.buffered() > 0 ? ReplyOutcome::Noise : ReplyOutcome::Timeout;
    res.noiseBytes += m_asm.buffered();
    finishCurrent(res, true);
}

void LineEngine::stopWaits()
{
    m_deadline->stop();
    m_silence->stop();
    m_quiet->stop();
    m_gap->stop();
    m_quieting = false;
    m_gapWaiting = false;
}

void LineEngine::onData(int)
{
    if (!m_active)
        return;
    const QByteArray bytes = m_port.read();
    if (bytes.isEmpty())
        return;
    const qint64 heardBefore = m_lastRxMs;
    m_lastActivityMs = m_clock.nowMs();
    m_lastRxMs = m_lastActivityMs;
    m_lastActivityUs = m_clock.nowUs();
    if (m_current.id == 0 || m_current.req.noReply) {
        emit dropped(bytes, ReplyOutcome::Late);
        const bool settleNow = m_current.id == 0 && m_afterReply && !m_quieting;
        // The silence before these bytes, since the reply or the tail's
        // bytes before them: what a settle wait must outlast.
        if (m_current.id == 0 && m_afterReply)
            noteTail(m_lastRxMs - std::max(heardBefore, m_replyEndMs));
        if (settleNow)
            beginQuiet(m_lastRxMs, settleMs());
        else if (m_quieting)
            restartQuiet();
        return;
    }
    if (m_asm.buffered() == 0)
        m_frameStartMs = m_lastRxMs;
    m_asm.feed(bytes);
    drainAssembler(false);
    if (m_current.id == 0)
        return;
    // The time-out counts again from the last byte, with the request's own
    // ticks: the user's reply time-out is how long a reply may take to
    // begin, not the wait between its bytes. The overall bound holds.
    m_port.setTimerTrigger(m_trigger, std::max(1, m_current.req.timeoutTicks), true);
    // Binary frames that do not check out by their length (a wrong CRC or
    // sum, a function of unknown length) are judged once the line is silent;
    // the rest of an RTU frame whose length its bytes tell is awaited
    // (bounded by the time-out just armed).
    if (m_current.req.framing != Framing::Ascii && m_asm.buffered() > 0 && !m_asm.awaitsRest())
        armSilence();
}

void LineEngine::drainAssembler(bool silent)
{
    for (;;) {
        if (m_current.id == 0)
            return;
        const AssembledFrame step = silent ? m_asm.silence() : m_asm.next();
        if (step.status == AssembledFrame::NeedMore)
            return;
        if (step.status == AssembledFrame::Noise) {
            // Begun before this request was even out, right after a reply:
            // the rest of that reply's tail, which the line settles for
            // from now on.
            if (tailOfLastReply())
                noteTail(m_frameStartMs - m_replyEndMs);
            m_result.noiseBytes += int(step.frame.size());
            emit dropped(step.frame, ReplyOutcome::Noise);
            m_frameStartMs = m_lastRxMs;
            continue;
        }
        const LineRequest& r = m_current.req;
        JudgedReply j = JudgeReply(r.framing, step.frame, r.address, r.function);
        // The station that answered last, answering again while another
        // was asked, and begun before this request was even out: a copy of
        // that reply. The line settles after replies from now on so the
        // copies stop running into the next requests.
        if (j.outcome == ReplyOutcome::OtherAddress && tailOfLastReply() && step.frame == m_prevReplyFrame)
            noteTail(m_frameStartMs - m_replyEndMs);
        if (j.outcome == ReplyOutcome::OtherAddress && r.waitPastForeign) {
            emit dropped(step.frame, ReplyOutcome::OtherAddress);
            if (r.foreign)
                r.foreign(step.frame);
            m_frameStartMs = m_lastRxMs;
            continue;
        }
        LineResult res = m_result;
        res.outcome = j.outcome;
        res.frame = step.frame;
        res.pdu = j.pdu;
        res.exceptionCode = j.exceptionCode;
        finishCurrent(res, j.outcome != ReplyOutcome::Reply && j.outcome != ReplyOutcome::Exception);
        return;
    }
}

void LineEngine::armSilence()
{
    const LineSettings l = m_port.lineSettings();
    const int bits = 1 + l.dataBits + (l.parity == 1 || l.parity == 2 ? 1 : 0) + l.stopBits;
    m_silence->start(std::max(2, (RtuSilenceUs(l.baud, bits) + 999) / 1000));
}

void LineEngine::onSilence()
{
    if (m_current.id == 0 || m_asm.buffered() == 0)
        return;
    // A frame that tells its length waits for its rest (or its time-out).
    if (m_asm.awaitsRest())
        return;
    drainAssembler(true);
}

void LineEngine::onTrigger(int handle)
{
    if (handle != m_trigger || m_current.id == 0)
        return;
    if (m_current.req.noReply) {
        LineResult res = m_result;
        res.outcome = ReplyOutcome::Reply;
        finishCurrent(res, false);
        return;
    }
    // What is buffered is judged as it stands: an RTU frame of unknown
    // length or with a wrong CRC ends here, an unterminated ASCII frame is
    // noise.
    if (m_asm.buffered() > 0) {
        drainAssembler(true);
        if (m_current.id == 0)
            return;
    }
    LineResult res = m_result;
    res.outcome = res.noiseBytes > 0 ? ReplyOutcome::Noise : ReplyOutcome::Timeout;
    finishCurrent(res, true);
}

void LineEngine::finishCurrent(LineResult result, bool failed)
{
    m_port.setTimerTrigger(m_trigger, 0, false);
    m_silence->stop();
    m_deadline->stop();
    result.endedAtMs = m_clock.nowMs();
    m_lastActivityMs = result.endedAtMs;
    m_lastActivityUs = m_clock.nowUs();
    Pending done = std::move(m_current);
    m_current = {};
    const bool cancelled = std::exchange(m_currentCancelled, false);
    // What is left in the assembler (a glued second frame, a tail) belongs
    // to no request. More of it may still be coming: the next request waits
    // for the line to fall quiet, or the rest would collide with it or be
    // taken for its answer.
    const bool leftovers = m_asm.buffered() > 0;
    if (leftovers)
        emit dropped(m_asm.drain(), ReplyOutcome::Late);
    // A line already known for its tails waits this one out as it does
    // the others; the first one gets the whole quiet wait.
    const bool settling = settleMs() > 0;
    m_afterReply = !failed && !done.req.noReply;
    m_replyEndMs = result.endedAtMs;
    m_prevReplyFrame = m_afterReply ? result.frame : QByteArray();
    if (m_afterReply && leftovers)
        noteTail(0);
    if (m_lineChange) {
        applyLineChange();
    } else if (failed || (leftovers && !settling)) {
        // Quiet since the last byte heard, or since the request left the
        // wire when nothing came back at all.
        const qint64 wireEnd = result.sentAtMs + qint64(done.req.bytes.size()) * wireUsPerChar() / 1000;
        beginQuiet(std::max(m_lastRxMs, wireEnd));
    } else if (m_afterReply && settleMs() > 0) {
        // A tail of this reply may be about to come, as others did.
        beginQuiet(m_lastRxMs, settleMs());
    }
    emit finished(done.req, result);
    if (!cancelled && done.req.done)
        done.req.done(result);
    if (m_closing && m_current.id == 0) {
        closeNow();
        return;
    }
    pump();
}

void LineEngine::changeLine(const LineSettings& line)
{
    m_nextLine = line;
    m_lineChange = true;
    if (m_current.id == 0)
        applyLineChange();
}

void LineEngine::applyLineChange()
{
    m_lineChange = false;
    m_port.setLineSettings(m_nextLine);
    m_asm.clear();
    if (m_active)
        beginQuiet();
}

void LineEngine::beginQuiet(qint64 since, qint64 lengthMs)
{
    const qint64 length = lengthMs < 0 ? m_quietMs : lengthMs;
    if (length <= 0)
        return;
    const qint64 now = m_clock.nowMs();
    // Never longer than a whole quiet time, whatever `since` says.
    const qint64 rest = since < 0 ? length : length - std::max<qint64>(0, now - since);
    if (rest <= 0)
        return;
    m_quieting = true;
    m_quietLengthMs = length;
    m_quietSinceMs = now;
    restartQuiet(rest);
}

void LineEngine::restartQuiet(qint64 delayMs)
{
    // A line that never falls quiet must not hold the queue for ever: the
    // request at its head ends as noise once it has waited its time-out.
    if (!m_queue.empty()) {
        const int at = pickNext();
        const Pending& head = m_queue[size_t(at)];
        const qint64 bound = std::max<qint64>(timeoutTicks(head.req) * TickMs, 1);
        const qint64 since = std::max(m_quietSinceMs, head.queuedAtMs);
        if (m_clock.nowMs() - since >= bound) {
            Pending p = std::move(m_queue[size_t(at)]);
            m_queue.erase(m_queue.begin() + at);
            m_quietSinceMs = m_clock.nowMs();
            LineResult r;
            r.outcome = ReplyOutcome::Noise;
            r.endedAtMs = m_clock.nowMs();
            emit finished(p.req, r);
            if (p.req.done)
                p.req.done(r);
        }
    } else if (m_clock.nowMs() - m_quietSinceMs >= QuietBoundMs) {
        m_quietSinceMs = m_clock.nowMs();
    }
    m_quiet->start(int(delayMs < 0 ? m_quietLengthMs : delayMs));
}

bool LineEngine::tailOfLastReply() const
{
    return m_rightAfterReply
        && m_frameStartMs < m_result.sentAtMs + qint64(m_current.req.bytes.size()) * wireUsPerChar() / 1000;
}

void LineEngine::noteTail(qint64 delayMs)
{
    const qint64 now = m_clock.nowMs();
    if (m_settleUntilMs <= now)
        m_tailDelayMs = 0;  // a fresh start: earlier tails are long gone
    m_settleUntilMs = now + SettleHoldMs;
    m_tailDelayMs = std::max(m_tailDelayMs, std::max<qint64>(0, delayMs));
}

int LineEngine::settleMs() const
{
    if (m_quietMs <= 0 || m_settleUntilMs <= m_clock.nowMs())
        return 0;
    // Twice the longest delay a tail came after, and a few characters more,
    // so a tail that trickles in over a few reads is waited out whole.
    const qint64 ms = 2 * m_tailDelayMs + (3 * wireUsPerChar() + 999) / 1000;
    return int(std::clamp<qint64>(ms, SettleMinMs, m_quietMs));
}

void LineEngine::onPortLost(const QString&)
{
    if (!m_active)
        return;
    m_port.setTimerTrigger(m_trigger, 0, false);
    Pending cur = std::move(m_current);
    m_current = {};
    const bool cancelled = std::exchange(m_currentCancelled, false);
    stopWaits();
    m_active = false;
    m_closing = false;
    m_asm.clear();
    if (cur.id != 0) {
        LineResult r = m_result;
        r.outcome = ReplyOutcome::Lost;
        r.endedAtMs = m_clock.nowMs();
        emit finished(cur.req, r);
        if (!cancelled && cur.req.done)
            cur.req.done(r);
    }
    failQueued(ReplyOutcome::Lost);
    if (auto fn = std::exchange(m_closeWhenIdle, {}))
        fn();
}

}  // namespace kx
