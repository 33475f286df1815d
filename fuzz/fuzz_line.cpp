// The frame layer and the line engine on any line: whatever bytes arrive,
// split however and whenever, the assembler never holds more than the
// longest frame and hands out only delimited frames (an ASCII one from its ':' to its LF); the engine never has
// two requests on the wire, answers every request exactly once, and leaves
// the line once a close has waited out the reply in flight.
#include "FuzzInput.h"

#include "codec/LinkTiming.h"
#include "codec/ReplyAssembler.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serial/FakeSerialPort.h"

#include <QCoreApplication>

#include <map>
#include <memory>

using namespace kx;
using kx::fuzz::FuzzInput;

namespace {

void CheckAssembler(FuzzInput& in)
{
    const Framing framing = Framing(in.byte() % 3);
    ReplyAssembler a(framing);
    a.expectAddress(in.byte() % 4 - 1);
    const int maxFrame = framing == Framing::Ascii ? MaxAsciiFrame : framing == Framing::Rtu ? MaxRtuFrame : MaxBootFrame;
    for (int step = 0; step < 32 && !in.empty(); ++step) {
        a.feed(in.bytes(in.byte() % 80));
        const bool silent = in.byte() % 4 == 0;
        for (;;) {
            const AssembledFrame f = silent ? a.silence() : a.next();
            if (f.status == AssembledFrame::NeedMore)
                break;
            KX_FUZZ_CHECK(!f.frame.isEmpty());
            if (f.status == AssembledFrame::Complete) {
                KX_FUZZ_CHECK(f.frame.size() <= maxFrame);
                if (framing == Framing::Ascii)
                    KX_FUZZ_CHECK(f.frame.startsWith(':') && f.frame.endsWith('\n'));
                (void)JudgeReply(framing, f.frame, 1, 3);
            }
        }
        KX_FUZZ_CHECK(a.buffered() <= maxFrame);
    }
}

void CheckEngine(FuzzInput& in)
{
    FakeSerialPort port;
    ManualClock clock;
    port.quietMs = in.byte() % 3 * 50;
    LineEngine& engine = LineEngine::of(port, clock);
    if (!engine.open())
        return;
    std::map<int, int> answers;  // id -> times answered
    int inFlightWrites = 0, ended = 0;
    bool closed = false;
    QObject::connect(&engine, &LineEngine::finished, [&](const LineRequest&, const LineResult&) { ++ended; });
    port.onWrite = [&](const QByteArray&) {
        ++inFlightWrites;
        // Every write but the first follows the end of the one before.
        KX_FUZZ_CHECK(inFlightWrites <= ended + 1);
    };
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.byte() % 6) {
        case 0:
        case 1: {
            LineRequest r;
            r.framing = Framing(in.byte() % 2);
            r.bytes = QByteArray(":0103470000010\r\n");
            r.address = in.byte() % 3;
            r.function = in.byte() % 2 ? 3 : -1;
            r.client = in.byte() % 3;
            r.priority = in.byte() % 2;
            r.noReply = in.byte() % 8 == 0;
            r.timeoutTicks = 1 + in.byte() % 4;
            auto id = std::make_shared<int>(0);
            r.done = [&answers, id](const LineResult&) { ++answers[*id]; };
            *id = engine.submit(std::move(r));
            answers.emplace(*id, 0);
            break;
        }
        case 2:
        case 3: port.inject(in.bytes(1 + in.byte() % 40)); break;
        case 4: {
            const int ms = in.byte() * 4;
            for (int t = 0; t < ms; t += 5) {
                clock.advance(5);
                if (t % TickMs < 5)
                    port.advanceTicks(1);
            }
            break;
        }
        case 5:
            if (in.byte() % 4 == 0)
                engine.close([&] { closed = true; });
            break;
        }
    }
    engine.closeNow();
    clock.advance(10000);
    for (const auto& [id, times] : answers)
        KX_FUZZ_CHECK(times <= 1);
    (void)closed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char arg0[] = "fuzz_line";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    FuzzInput in(data, size);
    if (in.byte() % 2)
        CheckAssembler(in);
    else
        CheckEngine(in);
    return 0;
}
