// The port a COM number stands for, whatever is behind it: a local serial
// device (QtSerialPort) or a network line (NetworkPort). The choice is made
// at every open from what the COM number maps to then, so a ports-directory
// entry changed while the program runs takes effect at the next connect.
// Everything else is passed to the port in use.
#pragma once

#include "NetworkPort.h"
#include "QtSerialPort.h"

namespace kx {

class LinePort : public SerialPort {
    Q_OBJECT
public:
    using Resolver = std::function<QString(int com)>;
    explicit LinePort(Resolver resolver, QObject* parent = nullptr);

    void setPortNumber(int com) override;
    void setLineSettings(const LineSettings& s) override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    int addTimerTrigger() override;
    void setTimerTrigger(int handle, int ticks, bool on) override;
    void putBlock(const QByteArray& data) override;
    QByteArray read(int count = -1) override;
    int bytesWaiting() const override;
    QString fixedLineReason() const override;
    bool modbusOnly() const override;
    int lineQuietMs() const override { return chosen().lineQuietMs(); }

    bool isNetworkLine() const { return m_active == &m_net; }
    NetworkPort& network() { return m_net; }

private:
    SerialPort& chosen() const;

    Resolver m_resolver;
    QtSerialPort m_local;
    NetworkPort m_net;
    SerialPort* m_active = &m_local;
};

}  // namespace kx
