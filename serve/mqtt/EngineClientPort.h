// A port object for a link written against the port (the monitor's engine)
// that must share a line the line engine already owns: each block written
// becomes one request to the engine, and the engine's reply frame comes
// back as the bytes the link reads. The link keeps its own timer triggers
// and time-outs; the engine keeps the line (gaps, quiet, one request on the
// wire, turns with the other clients). Opening and closing leave the line
// as the engine has it.
#pragma once

#include "codec/ReplyAssembler.h"
#include "serial/SerialPort.h"

#include <QTimer>
#include <map>
#include <memory>

namespace kx {

class LineEngine;

class EngineClientPort : public SerialPort {
    Q_OBJECT
public:
    // `client`: the engine's round-robin identity for this link.
    EngineClientPort(LineEngine& engine, Framing framing, int client, QObject* parent = nullptr);
    ~EngineClientPort() override;

    void setPortNumber(int com) override { m_port = com; }
    // The line's settings are the engine's: nothing is changed here.
    void setLineSettings(const LineSettings& s) override { m_line = s; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int addTimerTrigger() override;
    void setTimerTrigger(int handle, int ticks, bool on) override;
    void putBlock(const QByteArray& data) override;
    QByteArray read(int count = -1) override;
    int bytesWaiting() const override { return int(m_rx.size()); }
    // The engine waits for quiet itself.
    int lineQuietMs() const override { return 0; }

    int requestsSent() const { return m_sent; }

private:
    LineEngine& m_engine;
    Framing m_framing;
    int m_client;
    bool m_open = false;
    int m_pending = 0;       // the engine's id of the request not yet answered
    int m_waiting = 0;       // serial of that request (answers to older ones are dropped)
    int m_serial = 0;
    int m_lastTicks = 18;    // the link's time-out, as it last armed a trigger
    int m_sent = 0;
    QByteArray m_rx;
    std::map<int, std::unique_ptr<QTimer>> m_triggers;
};

}  // namespace kx
