#include "SimLineServer.h"

#include <QPointer>
#include <QTimer>

namespace kx {

SimLineServer::SimLineServer(SimBus& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    m_clock.start();
}

void SimLineServer::received(const QByteArray& bytes, const ObservedLine& line)
{
    ++m_batches;
    const QList<SimBus::Reply> replies = m_bus.receive(bytes, line, nowMs());
    for (const SimBus::Reply& r : replies) {
        if (r.delayMs <= 0) {
            send(r.bytes);
            continue;
        }
        QTimer::singleShot(r.delayMs, Qt::PreciseTimer, this, [this, bytes = r.bytes] { send(bytes); });
    }
}

}  // namespace kx
