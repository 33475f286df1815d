/*
 * Serves the simulated bus to one TCP client at a time. A new socket becomes the client only when
 * no other is connected; its bytes go to received() with the fixed line settings, and send()
 * writes the bus's answers back, dropping them when nobody is connected.
 */
#include "TcpListenLine.h"

#include <QHostAddress>

namespace kx {

TcpListenLine::TcpListenLine(SimBus& bus, QString host, quint16 port, const SimLineSettings& settings, QObject* parent)
    : SimLineServer(bus, parent), m_host(std::move(host)), m_port(port), m_settings(settings)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpListenLine::onConnection);
}

bool TcpListenLine::start(QString* error)
{
    QHostAddress address;
    // setAddress takes numeric addresses only, so this one name is translated by hand.
    if (m_host == QLatin1String("localhost"))
        address = QHostAddress::LocalHost;
    else if (!address.setAddress(m_host)) {
        if (error)
            *error = QStringLiteral("--listen: %1 is not an IP address").arg(m_host);
        return false;
    }
    if (!m_server.listen(address, m_port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3").arg(m_host).arg(m_port).arg(m_server.errorString());
        return false;
    }
    return true;
}

void TcpListenLine::stop()
{
    if (m_client)
        m_client->abort();
    m_server.close();
}

QString TcpListenLine::devicePath() const
{
    // Asks the server for the port, since m_port may be 0; the answer is meaningful only after
    // start() has succeeded.
    return QStringLiteral("tcp://%1:%2").arg(m_host).arg(m_server.serverPort());
}

void TcpListenLine::onConnection()
{
    // Several connections may be waiting behind one signal, so the queue is emptied.
    while (QTcpSocket* s = m_server.nextPendingConnection()) {
        if (m_client && m_client->state() == QAbstractSocket::ConnectedState) {
            // The line has one master; a second is turned away at once.
            s->abort();
            s->deleteLater();
            continue;
        }
        if (m_client)
            m_client->deleteLater();
        m_client = s;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            // A replaced socket can still have data to report; it must not reach the bus.
            if (s == m_client)
                received(s->readAll(), ObservedLine::Exact(m_settings));
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void TcpListenLine::send(const QByteArray& bytes)
{
    if (m_client && m_client->state() == QAbstractSocket::ConnectedState) {
        m_client->write(bytes);
        m_client->flush();
    }
}

}  // namespace kx
