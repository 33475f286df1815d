// A recorder engine on a fake second port with a scripted bus behind it.
#pragma once

#include "line/SecondLink.h"
#include "codec/FrameCodec.h"
#include "recorder/RecordWriter.h"
#include "recorder/RecorderEngine.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kx::test {

struct RecorderRig {
    RecorderRig(bool rtu = false)
    {
        useLine(rtu);
        QObject::connect(&engine, &RecorderEngine::errorText, [this](const QString& t) { errors << t; });
        QObject::connect(&engine, &RecorderEngine::stopped, [this](bool all) { stops << all; });
    }
    void useLine(bool rtu)
    {
        settings.CommSettingsWord = rtu ? 951 : 804;  // COM3 9600, RTU 8N1 or ASCII 7E1
        settings.UnpackSettingsWord();
    }
    // A read reply of two words, the first `pv`, framed for the line.
    QByteArray reply(int address, int pv) const
    {
        QByteArray body;
        body.append(char(address));
        body.append("\x03\x04", 2);
        body.append(char(pv >> 8 & 0xFF));
        body.append(char(pv & 0xFF));
        body.append("\x00\x00", 2);
        return settings.RtuMode ? BuildRtuFrame(body) : BuildAsciiFrame(body);
    }
    int addressOf(const QByteArray& request) const
    {
        return settings.RtuMode ? uint8_t(request[0]) : HexPairToByte(QChar(request[1]), QChar(request[2]));
    }
    // Answers every request until the cycle rests: the responder gives the
    // reply bytes for (address, how many times it was asked) or nothing
    // (silence: the time-out runs out). The clock moves while a request
    // waits for the line (the RTU gap).
    void settle()
    {
        for (int guard = 0; guard < 10000; ++guard) {
            if (int(port.written.size()) > answered) {
                answered = int(port.written.size());
                const int address = addressOf(port.written.last());
                const std::optional<QByteArray> r = responder(address, asked[address]++);
                if (r)
                    port.inject(*r);
                else
                    port.advanceTicks(timing.RecorderTimeoutTicks);
            } else if (link.RecorderWaiting) {
                clock.advance(1);
            } else {
                return;
            }
        }
        ADD_FAILURE() << "the cycle never rests";
    }
    void tick()
    {
        engine.timerTick();
        settle();
    }
    bool start(std::array<int, 10> addresses, int sampleTime = 1)
    {
        const bool ok = engine.start(addresses, sampleTime) == RecorderEngine::StartResult::Started;
        settle();
        return ok;
    }

    FakeSerialPort port;
    CommSettings settings;
    LinkTiming timing;
    ManualClock clock;
    SecondLink link {port, settings, timing, clock};
    SampleStore store;
    RecorderEngine engine {link, clock, store};
    std::map<int, int> asked;
    int answered = 0;  // requests on the wire the responder has seen
    std::function<std::optional<QByteArray>(int address, int call)> responder =
        [this](int address, int) { return std::optional<QByteArray>(reply(address, 200 + address)); };
    QStringList errors;
    QList<bool> stops;
};

}  // namespace kx::test
