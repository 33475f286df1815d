/*
 * Serves Modbus TCP clients from one serial line. Bytes from a socket become frames in readFrom(),
 * handle() either answers a frame itself (exception or cache) or forwards it to the engine, and
 * the engine's callback completes the matching entry. Both ways end in flush(), which sends from
 * the front of the client's entry queue, so answers keep the order of the requests. Line results
 * also feed the station records, which decide whether later requests are forwarded at all, while
 * polls and other clients' replies fill the cache. Callbacks carry client ids and entry serials
 * instead of pointers, because a client can vanish while its request is out.
 */
#include "ModbusGateway.h"

#include "codec/LinkTiming.h"

#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <sys/socket.h>

namespace kx {

namespace {

// The engine's client number of the gateway's own polls and probes; every
// connection gets one above it.
constexpr int OwnClient = 0;

// Exception codes the gateway answers with itself.
constexpr int ExIllegalFunction = 0x01;
constexpr int ExIllegalDataValue = 0x03;
constexpr int ExPathUnavailable = 0x0A;
constexpr int ExTargetFailed = 0x0B;

// The steady clock does not jump when the system time is set, so idle periods and the measured
// timings stay true.
qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Function 0x67 counts as a read throughout: it needs no write permission and must have the same
// five-byte request.
bool IsRead(int fn) { return (fn >= 0x01 && fn <= 0x04) || fn == 0x67; }
bool IsWrite(int fn) { return fn == 0x05 || fn == 0x06 || fn == 0x0F || fn == 0x10; }

// Whether the PDU's size is the one its function has (what a serial station
// would otherwise have to judge after the line carried it).
bool ShapeIsRight(const QByteArray& pdu)
{
    // The caller must pass at least the function byte. Reads and single writes are the function
    // and two 16-bit fields, five bytes in all.
    const int fn = uint8_t(pdu[0]);
    if (IsRead(fn) || fn == 0x05 || fn == 0x06)
        return pdu.size() == 5;
    if (pdu.size() < 6)
        return false;
    // Multiple writes carry function, register, count, byte count and data. Ten coils (0FH) need
    // (10 + 7) / 8 = 2 data bytes, so 8 bytes in all; two registers (10H) need 4, so 10 bytes.
    const int count = uint8_t(pdu[3]) << 8 | uint8_t(pdu[4]);
    const int bytes = uint8_t(pdu[5]);
    if (pdu.size() != 6 + bytes || count == 0)
        return false;
    return fn == 0x0F ? bytes == (count + 7) / 8 : bytes == 2 * count;
}

// One start bit, the data bits, a parity bit for parity 1 or 2, and the stop bits: 8 data bits
// without parity and with one stop bit make 10, with parity 11.
int BitsPerChar(const LineSettings& l)
{
    return 1 + l.dataBits + (l.parity == 1 || l.parity == 2 ? 1 : 0) + l.stopBits;
}

}  // namespace

ModbusGateway::ModbusGateway(LineEngine& engine, Framing framing, GatewayOptions options, QString label,
                             QObject* parent)
    : QObject(parent), m_engine(engine), m_framing(framing), m_opt(std::move(options)), m_label(std::move(label))
{
    // The line settings are read once, here: the gaps and the derived time-out do not follow a
    // later change of the port's speed or format.
    const LineSettings line = m_engine.port().lineSettings();
    const int charUs = CharTimeUs(line.baud, BitsPerChar(line));
    if (m_framing == Framing::Rtu) {
        m_gapUs = RtuSilenceUs(line.baud, BitsPerChar(line));
        // Rounded up, so that the millisecond gap is never shorter than the microsecond one: 4010
        // us becomes 5 ms. With ASCII framing both gaps stay 0.
        m_gapMs = std::max(1, (m_gapUs + 999) / 1000);
    }
    // The longest reply the line can carry, and the time a controller takes
    // to begin it, counted from the last byte the engine has seen.
    const int longestMs = (m_framing == Framing::Rtu ? MaxRtuFrame : MaxAsciiFrame) * charUs / 1000;
    // A configured time-out wins. Otherwise the longest frame's time plus 110 ms is rounded up to
    // whole ticks, and is at least two of them.
    m_timeoutTicks = m_opt.replyTimeoutTicks > 0 ? m_opt.replyTimeoutTicks
                                                 : std::max(2, (longestMs + 110 + TickMs - 1) / TickMs);

    // This bounds the connections waiting to be picked up. The limit on served clients is applied
    // in onNewConnection().
    m_server.setMaxPendingConnections(64);
    connect(&m_server, &QTcpServer::newConnection, this, &ModbusGateway::onNewConnection);
    m_probeTimer.setInterval(std::max(100, m_opt.probeIntervalMs));
    connect(&m_probeTimer, &QTimer::timeout, this, &ModbusGateway::probeDead);
    m_reopenTimer.setInterval(std::max(100, m_opt.probeIntervalMs));
    connect(&m_reopenTimer, &QTimer::timeout, this, &ModbusGateway::tryReopen);
    connect(&m_engine.port(), &SerialPort::portLost, this, &ModbusGateway::onPortLost);
    for (const GatewayPoll& p : m_opt.polls)
        m_polls.push_back(PollState{p, {}, -1, false});
}

ModbusGateway::~ModbusGateway()
{
    *m_alive = false;
    stop();
}

bool ModbusGateway::listen(QString* why)
{
    if (!m_server.listen(m_opt.host, m_opt.port)) {
        *why = QStringLiteral("cannot listen on %1: %2").arg(listenText(), m_server.errorString());
        return false;
    }
    // Has to be cleared before the polls start, since startPoll() does nothing while the gateway
    // is stopped.
    m_stopped = false;
    m_probeTimer.start();
    for (size_t i = 0; i < m_polls.size(); ++i)
        startPoll(i);
    log(QStringLiteral("serving Modbus TCP on %1 (%2)")
            .arg(listenText(), m_opt.allowWrites ? QStringLiteral("writes allowed") : QStringLiteral("read-only")));
    return true;
}

// An IPv6 host gets brackets so that its colons stay apart from the port's. While listening, the
// server's actual port is shown, which matters when port 0 was asked for and the system chose one.
QString ModbusGateway::listenText() const
{
    const QString h = m_opt.host.protocol() == QAbstractSocket::IPv6Protocol
                          ? QStringLiteral("[%1]").arg(m_opt.host.toString())
                          : m_opt.host.toString();
    return QStringLiteral("%1:%2").arg(h).arg(m_server.isListening() ? m_server.serverPort() : m_opt.port);
}

// The flag goes up first, so that a poll timer still pending finds the gateway stopped and does
// not arm itself again. dropClient() erases from the map, so the loop takes the first client anew
// every time instead of holding an iterator.
void ModbusGateway::stop()
{
    m_stopped = true;
    m_server.close();
    m_probeTimer.stop();
    m_reopenTimer.stop();
    while (!m_clients.empty())
        dropClient(m_clients.begin()->first);
    m_engine.cancelClient(OwnClient);
}

// Ids run from 1 to LastConnectionClient and then start over at 1. This keeps them clear of
// OwnClient (0) and of the higher numbers that noteOthersReply() takes for other users of the
// engine.
int ModbusGateway::nextClientId()
{
    // A long-running gateway outlives any range of numbers: they go round,
    // past those still connected.
    for (;;) {
        const int id = m_nextClient;
        m_nextClient = m_nextClient >= LastConnectionClient ? 1 : m_nextClient + 1;
        if (m_clients.find(id) == m_clients.end())
            return id;
    }
}

// Without a cache time nothing is connected, so replies of other clients are not even looked at.
void ModbusGateway::fillCacheFrom(std::function<bool(int client)> whose)
{
    m_cacheFrom = std::move(whose);
    if (m_opt.cacheMs <= 0 || !m_cacheFrom)
        return;
    std::weak_ptr<bool> alive = m_alive;
    connect(&m_engine, &LineEngine::finished, this, [this, alive](const LineRequest& req, const LineResult& res) {
        if (!alive.expired())
            noteOthersReply(req, res);
    });
}

// Keeps a good register read made by another user of the engine. The reply alone does not say
// which registers it holds, so the request frame is decoded again to learn the block. Results for
// the gateway's own client numbers are passed over here; its polls store theirs in startPoll().
void ModbusGateway::noteOthersReply(const LineRequest& request, const LineResult& result)
{
    const int fn = result.function();
    if (!result.ok() || (fn != 0x03 && fn != 0x04) || request.client <= LastConnectionClient
        || !m_cacheFrom(request.client))
        return;
    Framing framing;
    int address = 0;
    QByteArray pdu;
    if (!SerialFrameToPdu(request.bytes, &framing, &address, &pdu) || pdu.size() != 5 || uint8_t(pdu[0]) != fn
        || address != result.address())
        return;
    const int reg = uint8_t(pdu[1]) << 8 | uint8_t(pdu[2]);
    const int count = uint8_t(pdu[3]) << 8 | uint8_t(pdu[4]);
    // A result's `pdu` starts with the station address, then function and byte count, so the
    // registers begin at offset 3. For 10 registers the size must be 23 and the count byte 20.
    if (count < 1 || result.pdu.size() != 3 + 2 * count || uint8_t(result.pdu[2]) != 2 * count)
        return;
    std::vector<SeenBlock>& blocks = m_seen[address];
    auto it = std::find_if(blocks.begin(), blocks.end(), [&](const SeenBlock& b) {
        return b.function == fn && b.reg == reg && b.count == count;
    });
    // A block is known by function, first register and count together, so overlapping reads are
    // kept side by side. With 64 blocks stored for a station, a new one takes the place of the one
    // with the oldest reply.
    if (it == blocks.end()) {
        // A monitor's cycle reads a few dozen blocks of a controller at most.
        if (blocks.size() >= 64)
            blocks.erase(std::min_element(blocks.begin(), blocks.end(),
                                          [](const SeenBlock& a, const SeenBlock& b) { return a.atMs < b.atMs; }));
        blocks.push_back(SeenBlock{fn, reg, count, {}, -1});
        it = blocks.end() - 1;
    }
    it->data = result.pdu.mid(3);
    it->atMs = m_engine.clock().nowMs();
}

bool ModbusGateway::isDead(int address) const
{
    const auto it = m_stations.find(address);
    return it != m_stations.end() && it->second.dead;
}

QString ModbusGateway::name(const Client& c) const { return QStringLiteral("client %1 (%2)").arg(c.id).arg(c.peer); }

ModbusGateway::Client* ModbusGateway::find(int id)
{
    const auto it = m_clients.find(id);
    return it == m_clients.end() ? nullptr : it->second.get();
}

void ModbusGateway::onNewConnection()
{
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        const QString peer = QStringLiteral("%1:%2").arg(s->peerAddress().toString()).arg(s->peerPort());
        // A connection over the limit is still taken from the server and then aborted, so the peer
        // sees it end instead of waiting for answers.
        if (m_stopped || int(m_clients.size()) >= m_opt.maxClients) {
            log(QStringLiteral("refused %1: %2 clients already connected (--max-clients)").arg(peer).arg(m_clients.size()));
            s->abort();
            s->deleteLater();
            continue;
        }
        auto c = std::make_unique<Client>();
        c->id = nextClientId();
        c->socket = s;
        c->peer = peer;
        // The server is the parent of the sockets it hands out. The gateway takes over this one
        // and releases it in dropClient().
        s->setParent(this);
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        c->idle.setSingleShot(true);
        c->idle.setInterval(std::max(1, m_opt.idleTimeoutMs));
        // The handlers below capture the id and look the client up again, so one that runs after
        // the client has gone finds nothing and returns.
        const int id = c->id;
        // The idle timer is not restarted by every request (a timer taken
        // off and put back each time): when it runs out it looks at when the
        // client was last heard and waits for the rest.
        connect(&c->idle, &QTimer::timeout, this, [this, id] {
            Client* cl = find(id);
            if (!cl)
                return;
            const qint64 quietMs = NowNs() / 1000000 - cl->heardAtMs;
            if (!cl->entries.empty()) {
                cl->idle.start(std::max(1, m_opt.idleTimeoutMs));  // still waiting for the line: not idle
                return;
            }
            // With a time-out of 60000 ms and the last bytes heard 20000 ms ago, the timer is
            // started again for the remaining 40000 ms.
            if (quietMs < m_opt.idleTimeoutMs) {
                cl->idle.start(int(m_opt.idleTimeoutMs - quietMs));
                return;
            }
            closeClient(*cl, QStringLiteral("idle for %1 s (--idle-timeout)").arg(m_opt.idleTimeoutMs / 1000.0));
        });
        connect(s, &QTcpSocket::readyRead, this, [this, id] {
            if (Client* cl = find(id)) {
                cl->heardAtMs = NowNs() / 1000000;
                readFrom(*cl);
            }
        });
        connect(s, &QTcpSocket::disconnected, this, [this, id] {
            if (Client* cl = find(id)) {
                if (!cl->closing)
                    log(QStringLiteral("%1 disconnected").arg(name(*cl)));
                dropClient(id);
            }
        });
        c->heardAtMs = NowNs() / 1000000;
        c->idle.start();
        log(QStringLiteral("%1 connected").arg(name(*c)));
        m_clients.emplace(id, std::move(c));
    }
}

// Takes frames from the client until its queue is full or its input runs dry. Handling a frame can
// answer it at once, and the flush after that may call back into this method; `reading` turns the
// nested call away, so that the loop does not recurse and frames are handled in order.
void ModbusGateway::readFrom(Client& c)
{
    const int id = c.id;
    if (c.reading)
        return;  // the loop below goes on once the answer now being flushed is out
    c.reading = true;
    c.held = false;
    while (!c.closing) {
        // Entries count until their answers have been sent, including finished ones that wait
        // behind an older request. At the limit no more bytes are read, so TCP flow control slows
        // the client down.
        if (int(c.entries.size()) >= m_opt.queuePerClient) {
            c.held = true;  // taken up again once an answer has gone out
            break;
        }
        // Frames already buffered are used up before the socket is read again, since one read can
        // bring in several small frames.
        MbapAssembler::Step step = c.in.next();
        if (step.status == MbapAssembler::Step::NeedMore) {
            // Taken in bounded pieces: the rest waits in the socket while
            // this client's queue is full.
            if (c.socket->bytesAvailable() == 0)
                break;
            c.in.feed(c.socket->read(MbapMaxFrame));
            continue;
        }
        if (step.status == MbapAssembler::Step::Bad) {
            closeClient(c, QStringLiteral("no Modbus TCP: %1").arg(step.why));
            // The client object is gone after closeClient(), so `reading` must not be reset here.
            return;
        }
        handle(c, step.frame);
        // Handling the frame may have closed the client, for example over unread answers. `c` is
        // then a dangling reference, which is why the lookup uses the saved id.
        if (!find(id))
            return;
    }
    c.reading = false;
}

// Decides how a request is answered. The checks run from the request itself to the state of the
// line and the station: function, permission, size, address, line, dead station, cache. The first
// one that applies settles the answer, and what passes them all is forwarded.
void ModbusGateway::handle(Client& c, const MbapFrame& f)
{
    Entry e;
    e.serial = m_nextSerial++;
    e.transaction = f.transaction;
    e.unit = f.unit;
    e.function = uint8_t(f.function());
    e.timing.client = c.id;
    e.timing.receivedNs = NowNs();
    const int fn = e.function;
    const int unit = f.unit;

    if (!IsRead(fn) && !IsWrite(fn)) {
        ++m_counts.refused;
        return answerNow(c, e, ExceptionPdu(fn, ExIllegalFunction));
    }
    if (IsWrite(fn) && !m_opt.allowWrites) {
        ++m_counts.refused;
        return answerNow(c, e, ExceptionPdu(fn, ExIllegalFunction));
    }
    if (!ShapeIsRight(f.pdu)) {
        ++m_counts.refused;
        return answerNow(c, e, ExceptionPdu(fn, ExIllegalDataValue));
    }
    // Stations are 1..247. Unit 0 is the broadcast, which no station answers, so only writes make
    // sense there.
    if (unit > 247 || (unit == 0 && !IsWrite(fn))) {
        ++m_counts.refused;
        return answerNow(c, e, ExceptionPdu(fn, ExPathUnavailable));
    }
    if (m_lineDown) {
        ++m_counts.refused;
        return answerNow(c, e, ExceptionPdu(fn, ExPathUnavailable));
    }
    if (unit != 0) {
        Station& st = m_stations[unit];
        // Stored before the dead check, so that reads refused for a dead station still update what
        // the next probe asks.
        if (IsRead(fn))
            st.probePdu = f.pdu;
        if (st.dead) {
            ++m_counts.deadAnswers;
            return answerNow(c, e, ExceptionPdu(fn, ExTargetFailed));
        }
        QByteArray cached;
        if (answerFromCache(unit, f.pdu, &cached)) {
            ++m_counts.fromCache;
            return answerNow(c, e, cached);
        }
    } else {
        e.noReply = true;  // a broadcast: nobody answers it, so neither does the gateway
    }
    forward(c, e, f.pdu);
}

// The answer joins the back of the queue instead of going straight out: an exception or cached
// reply must not overtake an earlier request still on the line.
void ModbusGateway::answerNow(Client& c, Entry e, const QByteArray& pdu)
{
    e.done = true;
    e.reply = pdu;
    e.timing.answeredNs = e.timing.submittedNs = NowNs();
    c.entries.push_back(std::move(e));
    flush(c);
}

// Builds the serial request for forwarded requests, probes and polls alike, so all of them share
// the same gaps and time-out. A broadcast expects no reply and therefore gets a single tick.
LineRequest ModbusGateway::requestFor(int unit, const QByteArray& pdu, int client) const
{
    LineRequest r;
    r.bytes = PduToSerialFrame(m_framing, unit, pdu);
    r.framing = m_framing;
    r.address = unit;
    r.function = uint8_t(pdu[0]);
    r.noReply = unit == 0;
    r.timeoutTicks = unit == 0 ? 1 : m_timeoutTicks;
    r.gapMs = m_gapMs;
    r.gapUs = m_gapUs;
    r.client = client;
    // The gateway's line is shared: another station's frame ends nothing.
    r.waitPastForeign = true;
    return r;
}

void ModbusGateway::forward(Client& c, Entry e, const QByteArray& pdu)
{
    // These are copied out because the entry is moved into the queue before the callback and the
    // code after submit() need them.
    const int clientId = c.id;
    const quint64 serial = e.serial;
    const int unit = e.unit;
    const int fn = e.function;
    LineRequest r = requestFor(unit, pdu, clientId);
    std::weak_ptr<bool> alive = m_alive;
    r.done = [this, alive, clientId, serial, unit, fn](const LineResult& res) {
        if (alive.expired())
            return;
        const qint64 at = NowNs();
        // This comes first and may mark the station dead, which answers and flushes entries and
        // can even close the client. What follows therefore looks the client up by id again.
        noteOutcome(unit, res);
        QByteArray reply;
        switch (res.outcome) {
        case ReplyOutcome::Reply:
            // The leading station address is dropped: in a TCP frame the unit travels in the
            // header, and the PDU starts with the function.
            reply = res.pdu.mid(1);
            break;
        case ReplyOutcome::Exception:
            reply = ExceptionPdu(fn, res.exceptionCode);
            break;
        case ReplyOutcome::Lost:
        case ReplyOutcome::Cancelled:
            // A lost line or a withdrawn request says nothing about the station, so it gets 0AH,
            // unlike silence, which gets 0BH.
            reply = ExceptionPdu(fn, ExPathUnavailable);
            break;
        default:  // silence, or nothing that answered it
            reply = ExceptionPdu(fn, ExTargetFailed);
            break;
        }
        if (Client* cl = find(clientId)) {
            for (Entry& en : cl->entries)
                if (en.serial == serial)
                    en.timing.answeredNs = at;
        }
        finishEntry(clientId, serial, reply);
    };
    ++m_counts.forwarded;
    // Has to be sampled before submit(), which itself fills the engine. `wentOutAtOnce` needs both
    // an idle line before and a request in flight after.
    const bool idle = !m_engine.inFlight() && m_engine.queued() == 0;
    // The entry is queued before the request is submitted, so that a result has something to
    // complete.
    c.entries.push_back(std::move(e));
    const int engineId = m_engine.submit(std::move(r));
    // submit() never calls back before it returns, so `placed` still stands.
    if (Client* cl = find(clientId)) {
        for (Entry& en : cl->entries) {
            if (en.serial == serial) {
                en.engineId = engineId;
                en.timing.submittedNs = NowNs();
                en.timing.wentOutAtOnce = idle && m_engine.inFlight();
            }
        }
    }
}

// Records a line result under the entry's serial. An entry that markDead() has already answered is
// left alone or no longer found, so a request gets no second answer.
void ModbusGateway::finishEntry(int clientId, quint64 serial, const QByteArray& reply)
{
    Client* c = find(clientId);
    if (!c)
        return;  // the client went while its request was on the line
    for (Entry& e : c->entries) {
        if (e.serial == serial && !e.done) {
            e.done = true;
            e.reply = reply;
            break;
        }
    }
    flush(*c);
}

// Sends finished answers from the front and stops at the first entry still waiting. If a client
// asks A and then B, and B comes from the cache, B stays queued until A's result arrives, and then
// both go out together.
void ModbusGateway::flush(Client& c)
{
    const int id = c.id;
    bool wrote = false;
    while (!c.entries.empty() && c.entries.front().done) {
        Entry e = std::move(c.entries.front());
        c.entries.pop_front();
        // A completed broadcast leaves the queue silently. It held a place until then, so it
        // counted against the client's limit.
        if (e.noReply || c.closing)
            continue;
        MbapFrame f;
        f.transaction = e.transaction;
        f.unit = e.unit;
        f.pdu = e.reply;
        send(c, f.toBytes());
        wrote = true;
        if (onTiming) {
            e.timing.repliedNs = NowNs();
            onTiming(e.timing);
        }
    }
    // The answers have already been handed to the socket here, so the limit is judged on what the
    // peer has left untaken. Closing destroys `c`, hence the return.
    if (wrote && c.socket->bytesToWrite() > m_opt.maxUnreadBytes) {
        closeClient(c, QStringLiteral("leaves its answers unread (%1 bytes waiting)").arg(c.socket->bytesToWrite()));
        return;
    }
    // Room in the queue again: take what waits in the socket.
    if (!c.closing && find(id) && (c.held || c.in.buffered() > 0))
        readFrom(c);
}

// Writing past the socket's own buffer keeps the byte order only while that buffer is empty, which
// the first test ensures. If the kernel takes 12 of 20 bytes, the other 8 go through the socket;
// if it would block, all 20 do.
void ModbusGateway::send(Client& c, const QByteArray& bytes)
{
    // Straight to the socket while nothing of it waits: the socket's own
    // write would switch its write notifier on and off for every answer,
    // each a wake-up of the event loop. What the socket cannot take now
    // goes the socket's way, after what it holds.
    qint64 sent = 0;
    if (c.socket->bytesToWrite() == 0 && c.socket->state() == QAbstractSocket::ConnectedState) {
        const qintptr fd = c.socket->socketDescriptor();
        ssize_t n;
        // MSG_DONTWAIT keeps a slow client from stalling the event loop, and MSG_NOSIGNAL turns a
        // broken connection into an error return instead of SIGPIPE.
        do
            n = ::send(int(fd), bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        sent = n > 0 ? n : 0;
    }
    if (sent < bytes.size())
        c.socket->write(bytes.constData() + sent, bytes.size() - sent);
}

// Ends a connection from the gateway's side and logs the reason. `c` is destroyed on return, so
// callers must not touch it afterwards.
void ModbusGateway::closeClient(Client& c, const QString& why)
{
    if (c.closing)
        return;
    log(QStringLiteral("%1 closed: %2").arg(name(c), why));
    c.closing = true;
    m_engine.cancelClient(c.id);
    c.entries.clear();
    dropClient(c.id);
}

void ModbusGateway::dropClient(int id)
{
    const auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    // The client leaves the map before anything else happens, so a callback set off by the steps
    // below finds no client under this id. The local pointer keeps it alive until the end.
    std::unique_ptr<Client> c = std::move(it->second);
    m_clients.erase(it);
    // Its request on the wire is waited out by the engine, its answer dropped.
    m_engine.cancelClient(id);
    c->idle.stop();
    QTcpSocket* s = c->socket;
    // Disconnected before the abort, so that the socket's disconnected signal does not come back
    // here. The deletion is deferred because this may be running inside one of the socket's own
    // signals.
    s->disconnect(this);
    s->abort();
    s->deleteLater();
}

// Keeps the station records from the results of forwarded requests, probes and polls. An exception
// proves the station alive just as a normal reply does. Outcomes other than a reply, an exception
// or a time-out leave the count as it is, so a time-out, a cancelled request and another time-out
// still make two.
void ModbusGateway::noteOutcome(int address, const LineResult& r)
{
    if (address == 0)
        return;
    Station& st = m_stations[address];
    if (r.outcome == ReplyOutcome::Reply || r.outcome == ReplyOutcome::Exception) {
        st.timeouts = 0;
        if (st.dead) {
            st.dead = false;
            log(QStringLiteral("station %1 answers again").arg(address));
        }
    } else if (r.outcome == ReplyOutcome::Timeout && !st.dead) {
        if (++st.timeouts >= 2)
            markDead(address);
    }
}

// Beyond setting the flag, this answers the station's unfinished requests of all clients at once.
// Broadcasts are left alone, as they belong to no station.
void ModbusGateway::markDead(int address)
{
    Station& st = m_stations[address];
    st.dead = true;
    log(QStringLiteral("station %1 does not answer (two time-outs in a row): its requests get exception 0BH, "
                       "asked again every %2 s")
            .arg(address)
            .arg(m_opt.probeIntervalMs / 1000.0));
    // What is queued for it would only wait out more time-outs.
    std::vector<int> touched;
    for (auto& [id, c] : m_clients) {
        bool any = false;
        for (Entry& e : c->entries) {
            if (e.unit == address && !e.done && e.engineId != 0 && !e.noReply) {
                m_engine.cancel(e.engineId);
                e.done = true;
                e.reply = ExceptionPdu(e.function, ExTargetFailed);
                ++m_counts.deadAnswers;
                any = true;
            }
        }
        if (any)
            touched.push_back(id);
    }
    // Flushed apart from the walk: a flush may close its client.
    for (int id : touched)
        if (Client* c = find(id))
            flush(*c);
}

// Sends one probe to a dead station at a time: `probing` stays set until the result is in, so
// timer ticks do not pile up requests on a slow line. A reply or exception revives the station
// through noteOutcome().
void ModbusGateway::probeDead()
{
    if (m_lineDown)
        return;
    for (auto& [address, st] : m_stations) {
        if (!st.dead || st.probing)
            continue;
        // Asked what a client asked of it last: a read it is known to take.
        QByteArray pdu = st.probePdu;
        // With no read remembered, one holding register at address 0 is asked for. Even an
        // exception to that shows the station is there.
        if (pdu.isEmpty())
            pdu = QByteArray::fromHex("0300000001");
        LineRequest r = requestFor(address, pdu, OwnClient);
        st.probing = true;
        std::weak_ptr<bool> alive = m_alive;
        const int a = address;
        r.done = [this, alive, a](const LineResult& res) {
            if (alive.expired())
                return;
            m_stations[a].probing = false;
            noteOutcome(a, res);
        };
        ++m_counts.probes;
        m_engine.submit(std::move(r));
    }
}

// Runs one round of a polled block and arranges the next one itself. `inFlight` keeps a block to
// one request at a time, and the index stays valid because the poll list is filled in the
// constructor alone.
void ModbusGateway::startPoll(size_t index)
{
    PollState& p = m_polls[index];
    if (m_stopped || p.inFlight)
        return;
    std::weak_ptr<bool> alive = m_alive;
    auto again = [this, alive, index](int ms) {
        QTimer::singleShot(ms, this, [this, alive, index] {
            if (!alive.expired())
                startPoll(index);
        });
    };
    // A lost line or dead station gets no poll, and the block is looked at again after the probe
    // interval. Bringing the station back is left to probeDead().
    if (m_lineDown || isDead(p.block.address)) {
        again(m_opt.probeIntervalMs);
        return;
    }
    QByteArray pdu;
    pdu.append(char(0x03));
    pdu.append(char(p.block.reg >> 8));
    pdu.append(char(p.block.reg & 0xFF));
    pdu.append(char(p.block.count >> 8));
    pdu.append(char(p.block.count & 0xFF));
    LineRequest r = requestFor(p.block.address, pdu, OwnClient);
    p.inFlight = true;
    r.done = [this, alive, index, again](const LineResult& res) {
        if (alive.expired())
            return;
        PollState& ps = m_polls[index];
        ps.inFlight = false;
        noteOutcome(ps.block.address, res);
        // A reply of another size is not stored, so the offsets worked out in answerFromCache()
        // always fall inside the data. The earlier data then stays until it is too old.
        if (res.ok() && res.pdu.size() == 3 + 2 * ps.block.count && uint8_t(res.pdu[2]) == 2 * ps.block.count) {
            ps.data = res.pdu.mid(3);
            ps.atMs = m_engine.clock().nowMs();
        }
        // Often enough that a client always finds an answer young enough.
        again(std::max(0, m_opt.cacheMs / 2));
    };
    ++m_counts.polls;
    m_engine.submit(std::move(r));
}

// Builds a reply PDU from stored registers when one block covers the whole read; a read that spans
// two blocks goes to the line. The PDU must have passed the size check in handle(), since its
// fields are read here unchecked.
bool ModbusGateway::answerFromCache(int unit, const QByteArray& pdu, QByteArray* reply) const
{
    const int fn = uint8_t(pdu[0]);
    if (m_opt.cacheMs <= 0 || (fn != 0x03 && fn != 0x04))
        return false;
    const int start = uint8_t(pdu[1]) << 8 | uint8_t(pdu[2]);
    const int count = uint8_t(pdu[3]) << 8 | uint8_t(pdu[4]);
    if (count < 1)
        return false;
    const qint64 now = m_engine.clock().nowMs();
    // A young reply of a block that holds the whole read.
    auto answer = [&](int reg, int n, const QByteArray& data, qint64 atMs) {
        // A time of -1 means that no reply has come yet. Data exactly `cacheMs` old is already too
        // old.
        if (atMs < 0 || now - atMs >= m_opt.cacheMs || start < reg || start + count > reg + n)
            return false;
        reply->clear();
        reply->append(char(fn));
        reply->append(char(2 * count));
        // Registers are two bytes each: a read of 2 registers from 104 in a block starting at 100
        // copies 4 bytes from offset 8.
        reply->append(data.constData() + 2 * (start - reg), 2 * count);
        return true;
    };
    // The gateway's own polls ask with function 03H, so they cannot answer a 04H read, which
    // addresses a different set of registers.
    if (fn == 0x03) {
        for (const PollState& p : m_polls)
            if (p.block.address == unit && answer(p.block.reg, p.block.count, p.data, p.atMs))
                return true;
    }
    const auto seen = m_seen.find(unit);
    if (seen != m_seen.end()) {
        for (const SeenBlock& b : seen->second)
            if (b.function == fn && answer(b.reg, b.count, b.data, b.atMs))
                return true;
    }
    return false;
}

// Repeated loss signals are ignored while the line is down, so the loss is logged once and the
// reopen timer is not restarted by them.
void ModbusGateway::onPortLost(const QString& text)
{
    if (m_lineDown)
        return;
    m_lineDown = true;
    log(QStringLiteral("line lost: %1; requests get exception 0AH until it is back").arg(text));
    m_reopenTimer.start();
}

// Called on every tick of the reopen timer until the engine opens the port. Clearing the flag lets
// requests, probes and polls through again; the dead marks of stations remain until one of them
// answers.
void ModbusGateway::tryReopen()
{
    if (!m_engine.open())
        return;
    m_lineDown = false;
    m_reopenTimer.stop();
    log(QStringLiteral("line back"));
}

}  // namespace kx
