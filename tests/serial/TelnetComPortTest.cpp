/*
 * Checks the Telnet layer that carries a serial line over a network connection, using the COM port
 * control option, number 44. The static functions build outgoing bytes: the greeting, escaped line
 * data and the line settings. An object's feed takes server bytes, returns the line data in them
 * and appends any negotiation answers to the caller's buffer. Its state lasts from call to call,
 * so a command may be cut anywhere and an option change is answered once.
 */
#include "serial/TelnetComPort.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {
// Takes ints so that values above 127 can be listed without a cast at each one.
QByteArray B(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out += char(b);
    return out;
}
constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;
}  // namespace

TEST(TelnetComPort, GreetingOffersBinarySuppressGoAheadAndComPortControl)
{
    // Binary and suppress-go-ahead are negotiated in both directions, hence WILL and DO for each.
    // COM port control is only offered with WILL.
    EXPECT_EQ(TelnetComPort::Greeting(),
              B({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44}));
}

TEST(TelnetComPort, LineDataEscapesEveryFF)
{
    // Two FF bytes in a row become four: each one is doubled on its own, so the receiver can undo
    // it pair by pair.
    struct { QByteArray in, out; } cases[] = {
        {QByteArray(), QByteArray()},
        {B({0x01, 0x03, 0x00}), B({0x01, 0x03, 0x00})},
        {B({0x01, 0xFF, 0x02}), B({0x01, 0xFF, 0xFF, 0x02})},
        {B({0xFF, 0xFF}), B({0xFF, 0xFF, 0xFF, 0xFF})},
        {B({0xFF}), B({0xFF, 0xFF})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelnetComPort::Escape(c.in), c.out) << c.in.toHex().constData();
}

// Each setting is a subnegotiation of its own, and the baud rate is sent as four bytes, high byte
// first: 38400 is 00 00 96 00. Parity needs a mapping, because even is 1 in the settings but 3 on
// the wire, while odd is 2 in both.
TEST(TelnetComPort, LineSettingsAsComPortSubnegotiations)
{
    // 9600 7E1: baud 0x00002580, 7 bits, even (3), 1 stop.
    EXPECT_EQ(TelnetComPort::LineCommands({9600, 7, 1, 1}),
              B({IAC, SB, 44, 1, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, 44, 2, 7, IAC, SE,
                 IAC, SB, 44, 3, 3, IAC, SE, IAC, SB, 44, 4, 1, IAC, SE}));
    // 38400 8O2: odd is 2 on the wire, two stop bits 2.
    EXPECT_EQ(TelnetComPort::LineCommands({38400, 8, 2, 2}),
              B({IAC, SB, 44, 1, 0, 0, 0x96, 0x00, IAC, SE, IAC, SB, 44, 2, 8, IAC, SE,
                 IAC, SB, 44, 3, 2, IAC, SE, IAC, SB, 44, 4, 2, IAC, SE}));
    // A value byte of 0xFF is doubled inside the subnegotiation too.
    EXPECT_EQ(TelnetComPort::Subnegotiation(1, B({0x00, 0x01, 0xFF, 0xFF})),
              B({IAC, SB, 44, 1, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, IAC, SE}));
    // Three control commands in a fixed order: no flow control, DTR on, RTS on.
    EXPECT_EQ(TelnetComPort::ControlCommands(),
              B({IAC, SB, 44, 5, 1, IAC, SE, IAC, SB, 44, 5, 8, IAC, SE, IAC, SB, 44, 5, 11, IAC, SE}));
}

TEST(TelnetComPort, ServerBytesGiveLineDataAndTheRightAnswers)
{
    // The fields in, data and answer are the bytes from the server, the line data expected from
    // them and what must be sent back. In the unknown subnegotiation the run IAC IAC IAC SE is an
    // escaped FF followed by the end mark; taking it apart wrongly would leak bytes into the data.
    struct Case {
        const char* what;
        QByteArray in, data, answer;
    } cases[] = {
        {"plain data", B({0x3A, 0x30, 0x0D, 0x0A}), B({0x3A, 0x30, 0x0D, 0x0A}), {}},
        {"escaped FF is one data byte", B({0x01, IAC, IAC, 0x02}), B({0x01, 0xFF, 0x02}), {}},
        {"agreement to our own offers is not answered",
         B({IAC, DO, 0, IAC, WILL, 0, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 44}), {}, {}},
        {"echo offered by the server is declined", B({IAC, WILL, 1}), {}, B({IAC, DONT, 1})},
        {"terminal type asked of us is refused", B({IAC, DO, 24}), {}, B({IAC, WONT, 24})},
        {"a refusal of something never on is not answered", B({IAC, WONT, 1, IAC, DONT, 24}), {}, {}},
        {"commands among data are dropped", B({0x01, IAC, 246, 0x02, IAC, 241, 0x03}), B({0x01, 0x02, 0x03}), {}},
        {"unknown subnegotiation is dropped",
         B({0x10, IAC, SB, 24, 1, IAC, IAC, IAC, SE, 0x11}), B({0x10, 0x11}), {}},
        {"a server's notices are not line data",
         B({IAC, SB, 44, 106, 0x60, IAC, SE, 0x05, IAC, SB, 44, 107, 0x30, IAC, SE}), B({0x05}), {}},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, since remembered option states would change which answers
        // are due.
        TelnetComPort t;
        QByteArray answer;
        EXPECT_EQ(t.feed(c.in, answer).toHex(), c.data.toHex()) << c.what;
        EXPECT_EQ(answer.toHex(), c.answer.toHex()) << c.what;
    }
}

TEST(TelnetComPort, ComPortAnswerAndConfirmedBaud)
{
    TelnetComPort ok;
    QByteArray answer;
    EXPECT_EQ(ok.comPort(), TelnetComPort::Pending);
    // The server's codes are the client's plus 100, so 101 confirms the baud command 1. Its value
    // 00 00 96 00 is 38400.
    ok.feed(B({IAC, DO, 44, IAC, SB, 44, 101, 0, 0, 0x96, 0x00, IAC, SE}), answer);
    EXPECT_EQ(ok.comPort(), TelnetComPort::Accepted);
    EXPECT_EQ(ok.confirmedBaud(), 38400u);
    EXPECT_TRUE(answer.isEmpty());

    TelnetComPort refused;
    refused.feed(B({IAC, DONT, 44}), answer);
    EXPECT_EQ(refused.comPort(), TelnetComPort::Refused);
    EXPECT_TRUE(answer.isEmpty());  // our offer was pending: the refusal ends it silently
}

TEST(TelnetComPort, StateSurvivesBytesSplitAnywhere)
{
    // The same stream fed whole and one byte at a time gives the same.
    const QByteArray stream = B({0x01, IAC, IAC, 0x02, IAC, WILL, 1, IAC, SB, 44, 101, 0, 0, 0x25, 0x80, IAC, SE,
                                 0xFF - 1, IAC, DO, 24, 0x03});
    TelnetComPort whole;
    QByteArray wholeAnswer;
    const QByteArray wholeData = whole.feed(stream, wholeAnswer);
    TelnetComPort split;
    QByteArray splitAnswer, splitData;
    // Single bytes put a break at each possible place, such as between the two IACs of an escaped
    // FF or inside the baud value. Answers add up in splitAnswer because feed appends to it.
    for (char c : stream)
        splitData += split.feed(QByteArray(1, c), splitAnswer);
    EXPECT_EQ(splitData.toHex(), wholeData.toHex());
    EXPECT_EQ(splitAnswer.toHex(), wholeAnswer.toHex());
    // The fixed values matter as well: comparing only the two runs would pass if both were wrong
    // in the same way.
    EXPECT_EQ(wholeData, B({0x01, 0xFF, 0x02, 0xFE, 0x03}));
    EXPECT_EQ(wholeAnswer, B({IAC, DONT, 1, IAC, WONT, 24}));
    EXPECT_EQ(split.confirmedBaud(), 9600u);
}

TEST(TelnetComPort, ServerTurningAnOptionOffIsAcknowledgedOnceNeverLooped)
{
    TelnetComPort t;
    QByteArray answer;
    t.feed(B({IAC, DO, 0}), answer);    // our BINARY accepted
    t.feed(B({IAC, DONT, 0}), answer);  // and turned off: we confirm
    t.feed(B({IAC, DONT, 0}), answer);  // again: already off, silence
    // The buffer is never cleared between the three calls, so one WONT is the total. Answering
    // each DONT again could keep two peers replying to each other without end.
    EXPECT_EQ(answer, B({IAC, WONT, 0}));
}
