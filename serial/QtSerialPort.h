// The real port: a QSerialPort plus one precise QTimer per timer trigger.
#pragma once

#include "SerialPort.h"
#include "TimerTriggers.h"

#include <QSerialPort>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

class QtSerialPort : public SerialPort {
    Q_OBJECT
public:
    // Maps a COM number to a device path (see PortMap).
    using Resolver = std::function<QString(int com)>;
    explicit QtSerialPort(Resolver resolver, QObject* parent = nullptr);
    ~QtSerialPort() override;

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

    // Opens a device by path, bypassing the COM map (used by kxsim and tests).
    bool openDevice(const QString& path);
    // The driver agreed to pass received bytes on without delay (asked at
    // every open; a pseudo-terminal refuses, a USB adapter agrees).
    bool lowLatency() const { return m_lowLatency; }

private:
    void applyLine(bool whileOpen);
    void onError(QSerialPort::SerialPortError error);
    void finishLoss();

    Resolver m_resolver;
    QSerialPort m_serial;
    TimerTriggers m_triggers{[this](int handle) { emit triggerExpired(handle); }};
    QString m_device;           // the path behind the open port
    bool m_lowLatency = false;
    bool m_lost = false;        // the device went away; the close is on its way
};

}  // namespace kx
