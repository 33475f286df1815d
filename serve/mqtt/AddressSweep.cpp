#include "serve/mqtt/AddressSweep.h"

#include "codec/MbapFrame.h"
#include "line/LineEngine.h"

#include <QPointer>
#include <algorithm>

namespace kx::mqtt {

namespace {

// Identification, as the monitor asks it: three words from 0012H.
const QByteArray IdentifyPdu = QByteArray::fromHex("6700120003");

// How long a lost line is left before the sweep asks again.
constexpr int LostRetryMs = 5000;

}  // namespace

AddressSweep::AddressSweep(LineEngine& engine, Framing framing, Options options, QObject* parent)
    : QObject(parent), m_engine(engine), m_framing(framing), m_opt(options)
{
    if (m_framing == Framing::Rtu) {
        const LineSettings l = m_engine.port().lineSettings();
        const int bits = 1 + l.dataBits + (l.parity == 1 || l.parity == 2 ? 1 : 0) + l.stopBits;
        m_gapUs = RtuSilenceUs(l.baud, bits);
        m_gapMs = std::max(1, (m_gapUs + 999) / 1000);
    }
    m_again.setSingleShot(true);
    connect(&m_again, &QTimer::timeout, this, &AddressSweep::probe);
}

AddressSweep::~AddressSweep()
{
    stop();
}

void AddressSweep::start()
{
    if (m_running)
        return;
    m_running = true;
    m_address = m_opt.first;
    probe();
}

void AddressSweep::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_again.stop();
    QObject::disconnect(m_watch);
    m_engine.cancelClient(m_opt.client);
    m_pendingId = 0;
}

void AddressSweep::probe()
{
    if (!m_running)
        return;
    while (m_address <= m_opt.last && m_found.contains(m_address))
        ++m_address;
    if (m_address > m_opt.last || int(m_found.size()) >= m_opt.max)
        return endPass();
    // Only while a probe waits: a line swept through costs nothing more.
    if (!m_watch)
        m_watch = connect(&m_engine, &LineEngine::finished, this, &AddressSweep::onFinished);
    submit(-1);
}

void AddressSweep::submit(int priority)
{
    LineRequest r;
    r.bytes = PduToSerialFrame(m_framing, m_address, IdentifyPdu);
    r.framing = m_framing;
    r.address = m_address;
    r.function = -1;  // a refusal in a function of its own is an answer too
    r.timeoutTicks = m_opt.timeoutTicks;
    r.gapMs = m_gapMs;
    r.gapUs = m_gapUs;
    r.priority = priority;
    r.client = m_opt.client;
    r.waitPastForeign = true;
    QPointer<AddressSweep> self(this);
    const int address = m_address;
    r.done = [self, address](const LineResult& res) {
        if (self)
            self->onResult(address, res);
    };
    m_promoted = priority >= 0;
    m_submittedAtMs = m_engine.clock().nowMs();
    m_pendingId = m_engine.submit(std::move(r));
}

void AddressSweep::onFinished(const LineRequest& request, const LineResult& result)
{
    // Another client's exchange just ended and nothing is on the wire now,
    // so the probe is still in the queue: one that has given way long
    // enough goes again at the others' priority, in their round robin.
    if (m_pendingId == 0 || m_promoted || request.client == m_opt.client || result.outcome == ReplyOutcome::Lost)
        return;
    if (m_engine.clock().nowMs() - m_submittedAtMs < m_opt.waitMs || m_engine.inFlight())
        return;
    m_engine.cancel(m_pendingId);
    submit(0);
}

void AddressSweep::onResult(int address, const LineResult& result)
{
    if (!m_running || address != m_address)
        return;
    m_pendingId = 0;
    if (result.outcome == ReplyOutcome::Lost || result.outcome == ReplyOutcome::Cancelled) {
        // The gateway reopens the line; this address is asked again then.
        m_again.start(LostRetryMs);
        return;
    }
    const bool answered = (result.outcome == ReplyOutcome::Reply || result.outcome == ReplyOutcome::Exception)
        && result.address() == address;
    ++m_address;
    if (answered) {
        m_found << address;
        emit controllerFound(address);
        if (!m_running)
            return;
    }
    probe();
}

void AddressSweep::endPass()
{
    ++m_passes;
    QObject::disconnect(m_watch);
    m_watch = {};
    emit passDone(m_found);
    if (!m_running)
        return;
    if (m_found.isEmpty()) {
        m_address = m_opt.first;
        m_again.start(m_opt.againMs);
    } else {
        m_running = false;
    }
}

}  // namespace kx::mqtt
