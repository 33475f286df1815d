// The Telnet side of a network line with COM port control (RFC 2217): what
// the client sends when it connects, how line data is escaped, how the line
// settings are asked of the server, and what it makes of what the server
// sends. Pure byte work, no socket, so every byte can be tested.
//
// Negotiation keeps one state per option and side and answers only a change
// (never an acknowledgement), so two ends that both insist cannot loop.
// Options offered: BINARY both ways (Modbus RTU data is 8-bit), SUPPRESS
// GO-AHEAD both ways, and COM-PORT-OPTION on our side. Everything else the
// server proposes is declined; commands and subnegotiations we do not know
// are dropped, never passed on as line data.
#pragma once

#include "SerialPort.h"

#include <QByteArray>
#include <array>

namespace kx {

class TelnetComPort {
public:
    enum Byte : unsigned char {
        SE = 240, NOP = 241, DM = 242, BRK = 243, IP = 244, AO = 245, AYT = 246, EC = 247, EL = 248, GA = 249,
        SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255,
    };
    enum Option : unsigned char { OptBinary = 0, OptSuppressGoAhead = 3, OptComPort = 44 };
    // COM-PORT-OPTION commands, client to server; the server answers each
    // with the same code + 100.
    enum ComCommand : unsigned char {
        SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4, SetControl = 5,
        ServerOffset = 100,
    };
    enum ComPortAnswer { Pending, Accepted, Refused };

    // What the client says when the connection opens.
    static QByteArray Greeting();
    // Line data as it goes on the connection: every 0xFF doubled.
    static QByteArray Escape(const QByteArray& data);
    // The four settings as subnegotiations, in the order baud, data size,
    // parity, stop size (parity 3, "keep", leaves parity out).
    static QByteArray LineCommands(const LineSettings& line);
    // No flow control, DTR and RTS on, as a local port opens. Servers that
    // cannot set modem lines (a pseudo-terminal behind the server) may
    // ignore them; nothing waits for their answer.
    static QByteArray ControlCommands();
    // One COM-PORT-OPTION subnegotiation with `payload` escaped.
    static QByteArray Subnegotiation(unsigned char command, const QByteArray& payload);

    // Takes bytes from the server: returns the line data among them and
    // appends to `answer` what must be sent back.
    QByteArray feed(const QByteArray& in, QByteArray& answer);

    ComPortAnswer comPort() const { return m_comPort; }
    // The baud rate the server last confirmed, 0 before any.
    quint32 confirmedBaud() const { return m_confirmedBaud; }
    // Commands and subnegotiations the client did not know and dropped.
    int ignoredCommands() const { return m_ignored; }

private:
    enum class Side { No, WantYes, Yes };
    void onWill(unsigned char opt, QByteArray& answer);
    void onWont(unsigned char opt, QByteArray& answer);
    void onDo(unsigned char opt, QByteArray& answer);
    void onDont(unsigned char opt, QByteArray& answer);
    void onSubnegotiation(const QByteArray& sb);

    enum class State { Data, Iac, Verb, Sub, SubIac };
    State m_state = State::Data;
    unsigned char m_verb = 0;
    QByteArray m_sb;
    // Our side (WILL/WONT) and the server's side (DO/DONT) of each option.
    // The greeting asks for BINARY and SGA both ways and COM-PORT on ours.
    std::array<Side, 256> m_us = InitialUs();
    std::array<Side, 256> m_him = InitialHim();
    ComPortAnswer m_comPort = Pending;
    quint32 m_confirmedBaud = 0;
    int m_ignored = 0;

    static std::array<Side, 256> InitialUs();
    static std::array<Side, 256> InitialHim();
};

}  // namespace kx
