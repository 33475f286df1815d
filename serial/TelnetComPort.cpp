/*
 * Splits what a Telnet server sends into line data and commands, and builds the commands that go
 * the other way. feed() runs a state machine one byte at a time; the state, the pending verb and
 * the partial subnegotiation are members, so a command cut in two by the network is still decoded
 * on the next call. Finished verbs go to the four on...() handlers, which update the option tables
 * and append replies to the caller's answer. The tables start as if Greeting() had already been
 * sent, so it must go out first, and each new connection needs fresh state.
 */
#include "TelnetComPort.h"

namespace kx {

namespace {
QByteArray Command(unsigned char verb, unsigned char opt)
{
    QByteArray out(3, 0);
    out[0] = char(TelnetComPort::IAC);
    out[1] = char(verb);
    out[2] = char(opt);
    return out;
}

bool WeOffer(unsigned char opt)
{
    return opt == TelnetComPort::OptBinary || opt == TelnetComPort::OptSuppressGoAhead
        || opt == TelnetComPort::OptComPort;
}

bool WeAccept(unsigned char opt)
{
    return opt == TelnetComPort::OptBinary || opt == TelnetComPort::OptSuppressGoAhead;
}
}  // namespace

// WantYes means the request is already on its way in Greeting(), so the server's DO is taken as
// its acknowledgement and not answered. An option added here must be added there too.
std::array<TelnetComPort::Side, 256> TelnetComPort::InitialUs()
{
    std::array<Side, 256> s;
    s.fill(Side::No);
    s[OptBinary] = s[OptSuppressGoAhead] = s[OptComPort] = Side::WantYes;
    return s;
}

std::array<TelnetComPort::Side, 256> TelnetComPort::InitialHim()
{
    std::array<Side, 256> s;
    s.fill(Side::No);
    // COM-PORT stays No on this side, so a server that offers it itself is answered DONT.
    s[OptBinary] = s[OptSuppressGoAhead] = Side::WantYes;
    return s;
}

QByteArray TelnetComPort::Greeting()
{
    return Command(WILL, OptBinary) + Command(DO, OptBinary) + Command(WILL, OptSuppressGoAhead)
         + Command(DO, OptSuppressGoAhead) + Command(WILL, OptComPort);
}

QByteArray TelnetComPort::Escape(const QByteArray& data)
{
    // Without a 0xFF the data goes back as it is. Otherwise 01 FF 02 becomes 01 FF FF 02.
    if (!data.contains(char(IAC)))
        return data;
    QByteArray out;
    out.reserve(data.size() + 8);
    for (char c : data) {
        out += c;
        if (static_cast<unsigned char>(c) == IAC)
            out += c;
    }
    return out;
}

QByteArray TelnetComPort::Subnegotiation(unsigned char command, const QByteArray& payload)
{
    QByteArray out;
    out += char(IAC);
    out += char(SB);
    out += char(OptComPort);
    out += char(command);
    // Only the payload is escaped. Doubling the framing IACs as well would make the server read
    // them as data and miss the end.
    out += Escape(payload);
    out += char(IAC);
    out += char(SE);
    return out;
}

QByteArray TelnetComPort::LineCommands(const LineSettings& line)
{
    const quint32 baud = quint32(line.baud);
    QByteArray b(4, 0);
    // Highest byte first: 9600 is 0x2580 and goes out as 00 00 25 80.
    b[0] = char(baud >> 24);
    b[1] = char(baud >> 16);
    b[2] = char(baud >> 8);
    b[3] = char(baud);
    QByteArray out = Subnegotiation(SetBaudRate, b);
    out += Subnegotiation(SetDataSize, QByteArray(1, char(line.dataBits)));
    // On the wire: 1 none, 2 odd, 3 even.
    if (line.parity >= 0 && line.parity <= 2) {
        // Indexed by LineSettings::parity, so even (1) gives 3; the range check above keeps the
        // index inside the table.
        static const char code[] = {1, 3, 2};
        out += Subnegotiation(SetParity, QByteArray(1, code[line.parity]));
    }
    out += Subnegotiation(SetStopSize, QByteArray(1, char(line.stopBits == 2 ? 2 : 1)));
    return out;
}

QByteArray TelnetComPort::ControlCommands()
{
    // 1 no flow control, 8 DTR on, 11 RTS on.
    return Subnegotiation(SetControl, QByteArray(1, 1)) + Subnegotiation(SetControl, QByteArray(1, 8))
         + Subnegotiation(SetControl, QByteArray(1, 11));
}

QByteArray TelnetComPort::feed(const QByteArray& in, QByteArray& answer)
{
    QByteArray data;
    data.reserve(in.size());
    for (char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        switch (m_state) {
        case State::Data:
            if (c == IAC)
                m_state = State::Iac;
            else
                data += ch;
            break;
        case State::Iac:
            // A doubled 0xFF is one data byte. This test has to come before the verb range, which
            // would otherwise take 255 as well.
            if (c == IAC) {
                data += ch;
                m_state = State::Data;
            } else if (c >= WILL) {
                // One of the four verbs, 251 to 254; the option it applies to is the next byte,
                // possibly in a later call.
                m_verb = c;
                m_state = State::Verb;
            } else if (c == SB) {
                m_sb.clear();
                m_state = State::Sub;
            } else {
                // NOP, GA, DM, AYT and the like carry nothing for the line;
                // a byte that is no command at all is dropped with its IAC.
                if (c != NOP && c != GA && c != DM)
                    ++m_ignored;
                m_state = State::Data;
            }
            break;
        case State::Verb:
            if (m_verb == WILL)
                onWill(c, answer);
            else if (m_verb == WONT)
                onWont(c, answer);
            else if (m_verb == DO)
                onDo(c, answer);
            else
                onDont(c, answer);
            m_state = State::Data;
            break;
        case State::Sub:
            if (c == IAC)
                m_state = State::SubIac;
            else if (m_sb.size() < 64)  // a runaway subnegotiation cannot grow without bound
                m_sb += ch;
            break;
        case State::SubIac:
            if (c == IAC) {
                if (m_sb.size() < 64)
                    m_sb += ch;
                m_state = State::Sub;
            } else if (c == SE) {
                // Here m_sb holds the option byte, the command and the payload, with doubled 0xFF
                // already reduced to one.
                onSubnegotiation(m_sb);
                m_state = State::Data;
            } else {
                // IAC and something else inside a subnegotiation: the
                // subnegotiation was cut short; take the byte as a command.
                ++m_ignored;
                m_state = State::Iac;
                // The byte is not IAC, so the nested call handles it as a command and goes no
                // deeper. After IAC SB 44 IAC WILL, the unfinished subnegotiation is never acted
                // on and the next byte is the option for WILL.
                const QByteArray rest = feed(QByteArray(1, ch), answer);
                data += rest;
            }
            break;
        }
    }
    return data;
}

// Answers only when the option was off. From WantYes the DO confirms our own offer, and from Yes
// it changes nothing, so both stay silent.
void TelnetComPort::onDo(unsigned char opt, QByteArray& answer)
{
    Side& s = m_us[opt];
    if (s == Side::No) {
        if (WeOffer(opt)) {
            s = Side::Yes;
            answer += Command(WILL, opt);
        } else {
            answer += Command(WONT, opt);
        }
    } else if (s == Side::WantYes) {
        s = Side::Yes;
    }
    if (opt == OptComPort && s == Side::Yes)
        m_comPort = Accepted;
}

void TelnetComPort::onDont(unsigned char opt, QByteArray& answer)
{
    // A DONT while still in WantYes refuses our offer and needs no reply; only switching off an
    // option that was in use is acknowledged.
    Side& s = m_us[opt];
    if (s == Side::Yes)
        answer += Command(WONT, opt);
    s = Side::No;
    if (opt == OptComPort)
        m_comPort = Refused;
}

void TelnetComPort::onWill(unsigned char opt, QByteArray& answer)
{
    Side& s = m_him[opt];
    if (s == Side::No) {
        if (WeAccept(opt)) {
            s = Side::Yes;
            answer += Command(DO, opt);
        } else {
            answer += Command(DONT, opt);
        }
    } else if (s == Side::WantYes) {
        s = Side::Yes;
    }
}

void TelnetComPort::onWont(unsigned char opt, QByteArray& answer)
{
    Side& s = m_him[opt];
    if (s == Side::Yes)
        answer += Command(DONT, opt);
    s = Side::No;
}

void TelnetComPort::onSubnegotiation(const QByteArray& sb)
{
    if (sb.size() < 2 || static_cast<unsigned char>(sb[0]) != OptComPort) {
        ++m_ignored;
        return;
    }
    const auto command = static_cast<unsigned char>(sb[1]);
    // Six bytes are the option, the command and four rate bytes: 44 101 00 00 25 80 confirms 9600.
    // The quint8 casts stop bytes from 0x80 up from being sign-extended into the higher ones.
    if (command == ServerOffset + SetBaudRate && sb.size() >= 6) {
        m_confirmedBaud = (quint32(quint8(sb[2])) << 24) | (quint32(quint8(sb[3])) << 16)
                        | (quint32(quint8(sb[4])) << 8) | quint32(quint8(sb[5]));
    }
    // The other answers (data size, parity, stop size, control, line and
    // modem state notices) change nothing here.
}

}  // namespace kx
