#include "SimLineServer.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kx {

SimLineServer::SimLineServer(SimBus& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    m_clock.start();
}

namespace {
// Below this much time before the last byte, the bytes still held go out
// with it rather than wake the loop once more.
constexpr qint64 kHandOverNs = 2'000'000;
// The shortest wait between two chunks of one reply.
constexpr qint64 kChunkNs = 2'000'000;
}  // namespace

struct SimLineServer::Paced {
    QByteArray bytes;
    qint64 lastDueNs = 0;
    qint64 charNs = 0;
    int sent = 0;
    qint64 dueNs(int k) const { return lastDueNs - qint64(bytes.size() - 1 - k) * charNs; }
};

void SimLineServer::received(const QByteArray& bytes, const ObservedLine& line)
{
    const qint64 arrivedNs = m_clock.nsecsElapsed();
    ++m_batches;
    const QList<SimBus::Reply> replies = m_bus.receive(bytes, line, nowMs());
    for (const SimBus::Reply& r : replies) {
        const qint64 lastDueNs = arrivedNs + r.delayUs * 1000;
        if (r.charUs <= 0 || r.bytes.size() < 2) {
            sendAt(lastDueNs, r.bytes);
            continue;
        }
        auto p = std::make_shared<Paced>();
        p->bytes = r.bytes;
        p->lastDueNs = lastDueNs;
        p->charNs = r.charUs * 1000;
        pace(p);
    }
}

void SimLineServer::startBabble(int periodMs)
{
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this] { send(QByteArray(1, m_bus.faults().babbleByte())); });
    timer->start(std::max(1, periodMs));
}

void SimLineServer::pace(const std::shared_ptr<Paced>& p)
{
    const qint64 now = m_clock.nsecsElapsed();
    const int last = int(p->bytes.size()) - 1;
    if (p->lastDueNs - now < kHandOverNs) {
        sendAt(p->lastDueNs, p->bytes.mid(p->sent));
        return;
    }
    int due = p->sent;
    while (due < last && p->dueNs(due) <= now)
        ++due;
    if (due > p->sent) {
        send(p->bytes.mid(p->sent, due - p->sent));
        p->sent = due;
    }
    // The next byte's moment, rounded up to the timer's millisecond: late
    // by less than that, never early. Once the reply has begun, the loop
    // wakes at most once a chunk; the bytes that fell due meanwhile go
    // together, as an adapter passes them on.
    const qint64 toLast = p->lastDueNs - now;
    qint64 wait = std::min(p->dueNs(p->sent) - now, toLast - kHandOverNs / 2);
    if (p->sent > 0 && toLast >= kHandOverNs + kChunkNs)
        wait = std::max(wait, kChunkNs);
    // Rounded up, but never past a millisecond before the last byte, whose
    // moment the sleep and spin keep.
    const qint64 latest = (toLast - kHandOverNs / 2) / 1'000'000;  // at least 1
    const int ms = int(std::clamp<qint64>((wait + 999'999) / 1'000'000, 1, latest));
    QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, p] { pace(p); });
}

void SimLineServer::sendAt(qint64 dueNs, const QByteArray& bytes)
{
    // A timer hands over a millisecond or two early; the last stretch is
    // slept to within a little of the moment and spun, which holds this
    // process's event loop for at most 2 ms a reply (the line is busy with
    // that reply anyway) and never touches the program's side.
    constexpr qint64 kTimerMarginNs = 1'000'000;
    constexpr qint64 kSpinNs = 150'000;
    const qint64 left = dueNs - m_clock.nsecsElapsed();
    if (left >= 2 * kTimerMarginNs) {
        const int ms = int((left - kTimerMarginNs) / 1'000'000);  // at least 1
        QTimer::singleShot(ms, Qt::PreciseTimer, this, [this, dueNs, bytes] { sendAt(dueNs, bytes); });
        return;
    }
    if (left > kSpinNs)
        std::this_thread::sleep_for(std::chrono::nanoseconds(left - kSpinNs));
    while (m_clock.nsecsElapsed() < dueNs) {
    }
    send(bytes);
}

}  // namespace kx
