// The bus served on a TCP port as a raw network line, like a serial device
// server set to the controllers' settings: one client at a time, the line's
// bytes both ways and nothing else. The line shows the settings of the
// first controller, as a server fixed to them would run the line.
#pragma once

#include "SimLineServer.h"
#include "SimLineSettings.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace kx {

class TcpListenLine : public SimLineServer {
    Q_OBJECT
public:
    TcpListenLine(SimBus& bus, QString host, quint16 port, const SimLineSettings& settings, QObject* parent = nullptr);

    bool start(QString* error) override;
    void stop() override;
    // tcp://HOST:PORT with the port actually bound.
    QString devicePath() const override;

private:
    void send(const QByteArray& bytes) override;
    void onConnection();

    QString m_host;
    quint16 m_port;
    SimLineSettings m_settings;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
};

}  // namespace kx
