// A network line: the bytes of a serial line carried by a TCP connection to
// a serial device server, either raw (the server's line runs at whatever it
// is set to) or Telnet with COM port control (RFC 2217), where the line
// settings are asked of the server as they would be set on a local port.
//
// open() connects and, with RFC 2217, negotiates. It returns only when that
// is done, as every caller expects of a port, but never waits longer than
// ConnectTimeoutMs + NegotiationTimeoutMs: meanwhile the event loop runs for
// everything but user input, so windows keep painting and other ports keep
// working, and no click can start a second job on a half-open port.
//
// Behind a Modbus TCP gateway (modbus-tcp://) the link's serial frames are
// taken apart: each request's PDU goes out with a Modbus TCP header and a
// transaction id of its own, and the reply that carries that id comes back
// framed as the station would have framed it on the line (the same ASCII or
// RTU as the request, checksum made anew), so every Modbus job above works
// unchanged. A reply to an earlier transaction (one whose time-out ran out)
// is dropped, and the gateway's own "no answer" exceptions (0AH, 0BH) show
// as the silence they stand for.
//
// The round trip is measured on open (the TCP handshake; with RFC 2217 the
// answer to the COM port offer too) and added to every timer trigger, so a
// reply time-out armed for a local line still fits on a slower network.
#pragma once

#include "NetworkAddress.h"
#include "codec/MbapFrame.h"
#include "SerialPort.h"
#include "TelnetComPort.h"
#include "TimerTriggers.h"

#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

class NetworkPort : public SerialPort {
    Q_OBJECT
public:
    // Maps a COM number to the text of a network line (see PortMap).
    using Resolver = std::function<QString(int com)>;
    explicit NetworkPort(Resolver resolver = {}, QObject* parent = nullptr);
    ~NetworkPort() override;

    void setPortNumber(int com) override { m_port = com; }
    void setLineSettings(const LineSettings& s) override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    int addTimerTrigger() override;
    void setTimerTrigger(int handle, int ticks, bool on) override;
    void putBlock(const QByteArray& data) override;
    QByteArray read(int count = -1) override;
    int bytesWaiting() const override { return int(m_rx.size()); }
    QString fixedLineReason() const override;
    bool modbusOnly() const override;
    // A gateway's replies carry their request's transaction: a late one is
    // told apart without waiting for quiet.
    int lineQuietMs() const override { return modbusOnly() ? 0 : SerialPort::lineQuietMs(); }

    // Connects to `address` directly, bypassing the COM map.
    bool openAddress(const NetworkAddress& address);
    // The line as the user knows it: "COM7 (rfc2217://10.0.0.5:4001)", or the
    // address alone when no COM number stands for it.
    static QString Label(int com, const QString& address);
    // Why a raw line cannot change its settings, naming it.
    static QString RawLineReason(const QString& label);
    // Why a line behind a Modbus TCP gateway cannot change its settings or
    // carry anything but Modbus requests, naming it and what to do.
    static QString GatewayLineReason(const QString& label);
    // Added to every time-out on a modbus-tcp:// line: the gateway may hold
    // a request while other clients' exchanges are on its line.
    static constexpr int GatewayQueueAllowanceMs = 250;

    // Measured on the last open, in whole milliseconds (at least 1 once open).
    int roundTripMs() const { return m_rttMs; }
    const TelnetComPort& telnet() const { return m_telnet; }

    static constexpr int ConnectTimeoutMs = 4000;
    static constexpr int NegotiationTimeoutMs = 3000;
    // Tests shorten the waits.
    void setTimeouts(int connectMs, int negotiationMs)
    {
        m_connectMs = connectMs;
        m_negotiationMs = negotiationMs;
    }

private:
    void onReadyRead();
    void onDropped();
    void finishLoss();
    // Runs the event loop (no user input) until `done` or `ms` pass.
    bool waitFor(const std::function<bool()>& done, int ms);
    void sendRaw(const QByteArray& bytes);
    // Acknowledges received data at once instead of after the delay TCP
    // normally keeps, so a server that holds small writes back for an
    // acknowledgement sends the rest of a reply without waiting.
    void ackPromptly();
    bool fail(const QString& why);
    void putModbus(const QByteArray& frame);
    QByteArray takeModbus(const QByteArray& in);
    // The kind of line in use while open, else the one the COM number maps to.
    NetworkAddress::Kind kindNow() const;

    Resolver m_resolver;
    QTcpSocket m_socket;
    NetworkAddress m_address;
    QString m_label;
    TelnetComPort m_telnet;
    QByteArray m_rx;
    TimerTriggers m_triggers{[this](int handle) { emit triggerExpired(handle); }};
    int m_rttMs = 0;
    int m_connectMs = ConnectTimeoutMs;
    int m_negotiationMs = NegotiationTimeoutMs;
    bool m_open = false;
    bool m_opening = false;
    bool m_lost = false;
    // modbus-tcp://: the request awaiting its reply.
    MbapAssembler m_mbap;
    uint16_t m_transaction = 0;
    bool m_awaiting = false;
    Framing m_framing = Framing::Rtu;
    int m_unit = 0;
    QString m_lossDetail;
    // The trigger the link armed first after its request: its reply
    // time-out, ended early when the gateway says nobody answered.
    int m_replyTrigger = 0;
    bool m_armAfterPut = false;
};

}  // namespace kx
