// A tiny Modbus master for the simulator tests: builds requests with the
// codec, hands them to a bus and decodes the first reply.
#pragma once

#include "codec/FrameCodec.h"
#include "sim/SimBus.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace kx::test {

struct SimTestClient {
    SimBus& bus;
    SimLineSettings line;  // what the master sets on its port
    qint64 now = 1000;

    static QByteArray Body(int addr, int fn, int reg, int value)
    {
        QByteArray b;
        for (int v : {addr, fn, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF})
            b.append(char(v));
        return b;
    }

    // Sends one request body; returns the reply body (checksum checked and
    // stripped), or nothing when no controller answered.
    std::optional<QByteArray> send(const QByteArray& body)
    {
        const QByteArray frame = line.rtu ? BuildRtuFrame(body) : BuildAsciiFrame(body);
        return sendRaw(frame);
    }

    std::optional<QByteArray> sendRaw(const QByteArray& frame)
    {
        const auto replies = bus.receive(frame, ObservedLine::Exact(line), now);
        now += 100;
        if (replies.isEmpty())
            return std::nullopt;
        return Decode(replies.first().bytes, line.rtu);
    }

    // Reply body of a frame, or an empty array when its checksum is wrong.
    static QByteArray Decode(const QByteArray& frame, bool rtu)
    {
        if (rtu) {
            if (frame.size() < 4 || Crc16(frame.left(frame.size() - 2))
                    != uint16_t(uint8_t(frame[frame.size() - 2]) | uint8_t(frame[frame.size() - 1]) << 8))
                return {};
            return frame.left(frame.size() - 2);
        }
        if (!frame.startsWith(':') || !frame.endsWith("\r\n"))
            return {};
        const QByteArray bytes = QByteArray::fromHex(frame.mid(1, frame.size() - 3));
        uint8_t sum = 0;
        for (char c : bytes)
            sum = uint8_t(sum + uint8_t(c));
        return sum == 0 ? bytes.left(bytes.size() - 1) : QByteArray();
    }

    std::optional<std::vector<int>> readWords(int addr, int reg, int count, int fn = 0x03)
    {
        const auto r = send(Body(addr, fn, reg, count));
        if (!r || r->size() < 3 || (uint8_t((*r)[1]) & 0x80))
            return std::nullopt;
        std::vector<int> w;
        for (int i = 0; i < uint8_t((*r)[2]) / 2; ++i)
            w.push_back(uint8_t((*r)[3 + 2 * i]) << 8 | uint8_t((*r)[4 + 2 * i]));
        return w;
    }
    std::optional<int> readWord(int addr, int reg)
    {
        const auto w = readWords(addr, reg, 1);
        return w ? std::optional<int>((*w)[0]) : std::nullopt;
    }
    // 0 when the echo came back, the exception code, or -1 for silence.
    int write(int addr, int reg, int value)
    {
        const QByteArray req = Body(addr, 0x06, reg, value & 0xFFFF);
        const auto r = send(req);
        if (!r)
            return -1;
        if (uint8_t((*r)[1]) & 0x80)
            return uint8_t((*r)[2]);
        return *r == req ? 0 : -2;
    }
    // Exception code of a read, 0 when it succeeded, -1 for silence.
    int readError(int addr, int reg, int count = 1)
    {
        const auto r = send(Body(addr, 0x03, reg, count));
        if (!r)
            return -1;
        return (uint8_t((*r)[1]) & 0x80) ? uint8_t((*r)[2]) : 0;
    }
};

inline SimLineSettings Line(const char* text)
{
    SimLineSettings s;
    SimLineSettings::Parse(QString::fromLatin1(text), &s);
    return s;
}

inline SimControllerConfig Unit(int address, SimFamily f, const char* line = "9600-7E1-ASCII")
{
    SimControllerConfig c;
    c.address = address;
    c.family = f;
    c.line = Line(line);
    return c;
}

}  // namespace kx::test
