#include "SimLineServer.h"

#include <QTimer>

#include <chrono>
#include <thread>

namespace kx {

SimLineServer::SimLineServer(SimBus& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    m_clock.start();
}

void SimLineServer::received(const QByteArray& bytes, const ObservedLine& line)
{
    const qint64 arrivedNs = m_clock.nsecsElapsed();
    ++m_batches;
    const QList<SimBus::Reply> replies = m_bus.receive(bytes, line, nowMs());
    for (const SimBus::Reply& r : replies)
        sendAt(arrivedNs + r.delayUs * 1000, r.bytes);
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
