/*
 * Ties a serial port to the simulated bus: what the port has ready goes to the base class with the
 * line settings fixed at construction, and send writes the replies back. start applies those same
 * settings before it opens the port, and send drops its bytes while the port is closed.
 */
#include "SerialDeviceLine.h"

#include "serial/TtyDevice.h"

namespace kx {

SerialDeviceLine::SerialDeviceLine(SimBus& bus, const QString& path, const SimLineSettings& settings, QObject* parent)
    : SimLineServer(bus, parent), m_path(path), m_settings(settings)
{
    // Connected once for the object's life, so stopping and starting again does not deliver the
    // same bytes twice.
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        received(m_port.readAll(), ObservedLine::Exact(m_settings));
    });
}

bool SerialDeviceLine::start(QString* error)
{
    m_port.setPortName(m_path);
    m_port.setBaudRate(m_settings.baud);
    m_port.setDataBits(m_settings.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
    m_port.setParity(m_settings.parity == 1   ? QSerialPort::EvenParity
                     : m_settings.parity == 2 ? QSerialPort::OddParity
                                              : QSerialPort::NoParity);
    m_port.setStopBits(m_settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // The device handle exists only after a successful open, so the latency request has to stay
    // below this check.
    if (!m_port.open(QIODevice::ReadWrite)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_path, m_port.errorString());
        return false;
    }
    // A simulated controller on a USB adapter answers as fast as a real one.
    tty::RequestLowLatency(int(m_port.handle()));
    return true;
}

void SerialDeviceLine::stop()
{
    if (m_port.isOpen())
        m_port.close();
}

void SerialDeviceLine::send(const QByteArray& bytes)
{
    if (m_port.isOpen())
        m_port.write(bytes);
}

}  // namespace kx
