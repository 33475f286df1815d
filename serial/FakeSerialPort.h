// A port for tests: records what was written, lets the test inject received
// bytes and advance virtual ticks, so time-outs are tested without sleeping.
#pragma once

#include "SerialPort.h"

#include <QList>
#include <functional>
#include <vector>

namespace kx {

class FakeSerialPort : public SerialPort {
    Q_OBJECT
public:
    using SerialPort::SerialPort;

    void setPortNumber(int com) override { m_port = com; }
    void setLineSettings(const LineSettings& s) override;
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int addTimerTrigger() override;
    void setTimerTrigger(int handle, int ticks, bool on) override;
    void putBlock(const QByteArray& data) override;
    QByteArray read(int count = -1) override;
    int bytesWaiting() const override { return int(m_rx.size()); }
    void noteReplyError(const QString& text) override { replyErrors << text; }
    // A scripted line has no tails unless the test says so.
    int lineQuietMs() const override { return quietMs; }
    int quietMs = 0;

    // --- test controls ---
    void failNextOpen(const QString& error) { m_failOpen = error; }
    // Queues bytes and raises the data-available event.
    void inject(const QByteArray& bytes);
    // Advances virtual time; triggers that run out fire in order of expiry.
    void advanceTicks(int ticks);
    // The device goes away: the port closes (its triggers run on) and
    // reports portLost(text).
    void loseDevice(const QString& text);
    // Called with every written block (e.g. to answer from a simulator).
    std::function<void(const QByteArray&)> onWrite;

    QList<QByteArray> written;  // every block, in order
    QStringList replyErrors;    // what the links said of the replies they read (noteReplyError)
    int openCount = 0;
    bool triggerRunning(int handle) const;
    int ticksLeft(int handle) const;  // -1 when not running

private:
    struct Trigger { bool on = false; long long due = 0; };
    std::vector<Trigger> m_triggers;
    long long m_now = 0;
    bool m_open = false;
    QString m_failOpen;
    QByteArray m_rx;
};

}  // namespace kx
