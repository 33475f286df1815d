#include "QtSerialPort.h"

#include "TtyDevice.h"

#include "codec/LinkTiming.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kx {

QtSerialPort::QtSerialPort(Resolver resolver, QObject* parent)
    : SerialPort(parent), m_resolver(std::move(resolver))
{
    connect(&m_serial, &QSerialPort::readyRead, this, [this] {
        const int n = int(m_serial.bytesAvailable());
        if (n > 0)
            emit dataAvailable(n);
    });
    connect(&m_serial, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    if (m_lost || !m_serial.isOpen())
        return;
    // A device that went away fails every read and write from now on, and
    // its descriptor stays readable: left open, the port would spin on
    // failed calls while requests pile up in the write buffer. Stop sending
    // at once and close on the next turn of the event loop (not inside the
    // serial port's own read or write call that reported the error).
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError
                   || ((error == QSerialPort::ReadError || error == QSerialPort::WriteError)
                       && tty::DeviceGone(int(m_serial.handle())));
    if (!gone)
        return;
    m_lost = true;
    QMetaObject::invokeMethod(this, &QtSerialPort::finishLoss, Qt::QueuedConnection);
}

void QtSerialPort::finishLoss()
{
    if (!m_lost)
        return;
    // Closing drops what waits in the write buffer. m_lost stays set until
    // the port is shut, so an error the close itself raises is not a second loss.
    if (m_serial.isOpen())
        m_serial.close();
    m_lost = false;
    m_error = QStringLiteral("COM%1 (%2) was lost").arg(m_port).arg(m_device);
    emit portLost(m_error);
}

QtSerialPort::~QtSerialPort() { close(); }

void QtSerialPort::setPortNumber(int com) { m_port = com; }

void QtSerialPort::setLineSettings(const LineSettings& s)
{
    const int keepParity = m_line.parity;
    m_line = s;
    if (s.parity == 3)
        m_line.parity = keepParity;
    if (m_serial.isOpen())
        applyLine(true);
}

void QtSerialPort::applyLine(bool whileOpen)
{
    // A pseudo-terminal refuses 7 data bits and parity once open; real
    // adapters take every combination. A refusal changes nothing else.
    m_serial.setBaudRate(m_line.baud);
    m_serial.setDataBits(m_line.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
    m_serial.setStopBits(m_line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_serial.setParity(m_line.parity == 1   ? QSerialPort::EvenParity
                     : m_line.parity == 2 ? QSerialPort::OddParity
                                          : QSerialPort::NoParity);
    m_serial.setFlowControl(QSerialPort::NoFlowControl);
    if (whileOpen)
        tty::SetOddParityFlag(int(m_serial.handle()), m_line.parity == 2);
}

bool QtSerialPort::open()
{
    if (m_lost)
        finishLoss();  // a lost device is closed and reported before a new open
    if (m_serial.isOpen())
        return true;
    const QString device = m_resolver ? m_resolver(m_port) : QString();
    if (device.isEmpty()) {
        m_error = QStringLiteral("COM%1: no such serial port").arg(m_port);
        return false;
    }
    return openDevice(device);
}

bool QtSerialPort::openDevice(const QString& path)
{
    m_serial.setPortName(path);
    applyLine(false);
    if (!m_serial.open(QIODevice::ReadWrite)) {
        m_error = QStringLiteral("Cannot open COM%1 (%2): %3").arg(m_port).arg(path, m_serial.errorString());
        return false;
    }
    m_serial.clear();
    m_error.clear();
    // Named by the device itself (/dev/ttyUSB0), not by a link to it.
    m_device = QFileInfo(path).canonicalFilePath();
    if (m_device.isEmpty())
        m_device = path;
    m_lost = false;
    m_lowLatency = tty::RequestLowLatency(int(m_serial.handle()));
    // The device may keep the odd flag of its last user's setting.
    tty::SetOddParityFlag(int(m_serial.handle()), m_line.parity == 2);
    return true;
}

void QtSerialPort::close()
{
    m_lost = false;  // closed by its user: nothing left to report
    m_triggers.stopAll();
    if (m_serial.isOpen())
        m_serial.close();
}

bool QtSerialPort::isOpen() const { return m_serial.isOpen() && !m_lost; }

int QtSerialPort::addTimerTrigger() { return m_triggers.add(); }

void QtSerialPort::setTimerTrigger(int handle, int ticks, bool on)
{
    m_triggers.set(handle, std::max(1, ticks) * TickMs, on);
}

void QtSerialPort::putBlock(const QByteArray& data)
{
    if (!isOpen())
        return;
    // Hand the block to the driver now rather than at the next event-loop
    // turn, so the time-out armed after this call counts from the send.
    // With nothing queued before it, it goes straight to the descriptor:
    // a request costs one system call then, not a write watch switched on
    // and off around it (two event-loop wake-ups per exchange).
    qsizetype done = 0;
#ifdef Q_OS_UNIX
    if (m_serial.bytesToWrite() == 0 && m_serial.handle() >= 0) {
        const ssize_t n = ::write(m_serial.handle(), data.constData(), size_t(data.size()));
        // A failure is left to the port object, which reports it as usual.
        done = n > 0 ? qsizetype(n) : 0;
    }
#endif
    if (done < data.size()) {
        m_serial.write(data.constData() + done, data.size() - done);
        m_serial.flush();
    }
}

QByteArray QtSerialPort::read(int count)
{
    return count < 0 ? m_serial.readAll() : m_serial.read(count);
}

int QtSerialPort::bytesWaiting() const { return int(m_serial.bytesAvailable()); }

}  // namespace kx
