// A real serial device as the simulated line (with a null-modem cable the
// simulator acts as a bus of controllers for a real PC). The device runs at
// one fixed setting, so the controllers it should reach must share it.
#pragma once

#include "SimLineServer.h"

#include <QSerialPort>

namespace kx {

class SerialDeviceLine : public SimLineServer {
    Q_OBJECT
public:
    SerialDeviceLine(SimBus& bus, const QString& path, const SimLineSettings& settings, QObject* parent = nullptr);

    bool start(QString* error) override;
    void stop() override;
    QString devicePath() const override { return m_path; }

private:
    void send(const QByteArray& bytes) override;

    QString m_path;
    SimLineSettings m_settings;
    QSerialPort m_port;
};

}  // namespace kx
