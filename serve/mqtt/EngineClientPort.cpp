#include "serve/mqtt/EngineClientPort.h"

#include "codec/LinkTiming.h"
#include "line/LineEngine.h"

#include <QPointer>

namespace kx {

namespace {

// The station and function of a request as it goes on the wire.
std::pair<int, int> AddressAndFunction(const QByteArray& frame, Framing framing)
{
    if (framing == Framing::Rtu)
        return {frame.size() > 0 ? uint8_t(frame[0]) : -1, frame.size() > 1 ? uint8_t(frame[1]) : -1};
    bool ok1 = false, ok2 = false;
    const int a = frame.mid(1, 2).toInt(&ok1, 16);
    const int f = frame.mid(3, 2).toInt(&ok2, 16);
    return {ok1 ? a : -1, ok2 ? f : -1};
}

}  // namespace

EngineClientPort::EngineClientPort(LineEngine& engine, Framing framing, int client, QObject* parent)
    : SerialPort(parent), m_engine(engine), m_framing(framing), m_client(client)
{
    connect(&m_engine.port(), &SerialPort::portLost, this, [this](const QString& text) {
        m_open = false;
        m_rx.clear();
        emit portLost(text);
    });
}

EngineClientPort::~EngineClientPort()
{
    if (m_pending)
        m_engine.cancel(m_pending);
}

bool EngineClientPort::open()
{
    if (!m_engine.port().isOpen() && !m_engine.open()) {
        m_error = m_engine.port().errorString();
        return false;
    }
    m_open = true;
    return true;
}

void EngineClientPort::close()
{
    if (m_pending)
        m_engine.cancel(m_pending);
    m_pending = m_waiting = 0;
    m_rx.clear();
    m_open = false;
}

int EngineClientPort::addTimerTrigger()
{
    const int handle = int(m_triggers.size()) + 1;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer.get(), &QTimer::timeout, this, [this, handle] { emit triggerExpired(handle); });
    m_triggers[handle] = std::move(timer);
    return handle;
}

void EngineClientPort::setTimerTrigger(int handle, int ticks, bool on)
{
    const auto it = m_triggers.find(handle);
    if (it == m_triggers.end())
        return;
    if (!on) {
        it->second->stop();
        return;
    }
    if (ticks > 2)
        m_lastTicks = ticks;
    it->second->start(std::max(1, ticks) * TickMs);
}

void EngineClientPort::putBlock(const QByteArray& data)
{
    if (!m_open)
        return;
    // The link has given up on the previous request (or never waited for
    // it): its answer must not be taken for this one's.
    if (m_pending)
        m_engine.cancel(m_pending);
    m_pending = m_waiting = 0;
    const auto [address, function] = AddressAndFunction(data, m_framing);
    LineRequest r;
    r.bytes = data;
    r.framing = m_framing;
    r.address = address;
    r.function = function;
    r.noReply = address == 0;
    // Shorter than the link's own time-out, so that the engine is free again
    // before the link sends its next request.
    r.timeoutTicks = std::max(2, m_lastTicks - 3);
    r.client = m_client;
    r.priority = (function == 0x06 || function == 0x10) ? 1 : 0;
    const int serial = ++m_serial;
    m_waiting = serial;
    QPointer<EngineClientPort> self(this);
    r.done = [self, serial](const LineResult& result) {
        if (!self || self->m_waiting != serial)
            return;
        self->m_waiting = 0;
        self->m_pending = 0;
        // A time-out brings nothing: the link's own trigger ends its wait.
        if (result.frame.isEmpty() || !self->m_open)
            return;
        self->m_rx += result.frame;
        emit self->dataAvailable(int(self->m_rx.size()));
    };
    const int id = m_engine.submit(std::move(r));
    ++m_sent;
    if (m_waiting == serial)  // not answered at once
        m_pending = id;
}

QByteArray EngineClientPort::read(int count)
{
    const QByteArray out = count < 0 ? m_rx : m_rx.left(count);
    m_rx.remove(0, out.size());
    return out;
}

}  // namespace kx
