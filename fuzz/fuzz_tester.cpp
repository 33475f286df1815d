// The single-command tester's link on the fake port, driven by a script of
// button presses, repeat ticks, received bytes, time and a vanishing device.
// After every action:
//  - a tester waiting for a reply has its port open and a request awaited;
//  - the port is open only while the tester holds the lock;
//  - the reply box shows a frame made of bytes received since the last send
//    (ASCII without its CR LF or bare LF, RTU as hex), or the time-out text.
#include "FuzzInput.h"

#include "tester/TesterLink.h"
#include "codec/FrameCodec.h"
#include "codec/Messages.h"
#include "serial/FakeSerialPort.h"

using namespace kx;
using kx::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    FakeSerialPort port;
    CommSettings settings;
    settings.CommSettingsWord = (in.byte() & 1) ? 951 : 804;
    settings.UnpackSettingsWord();
    LinkTiming timing;
    ScriptedPrompts prompts;
    TesterLink link(port, settings, timing, prompts);
    QByteArray sinceSend;
    port.onWrite = [&](const QByteArray&) { sinceSend.clear(); };

    for (int step = 0; step < 200 && !in.empty(); ++step) {
        const int op = in.byte();
        switch (op % 8) {
        case 0:
        case 1: {
            const QString frame = QString::fromLatin1(in.bytes(in.byte() % 120)).toUpper();
            if (op % 8 == 0)
                link.sendClicked(frame);
            else
                link.repeatClicked(frame);
            break;
        }
        case 2:
            link.repeatTick(QString::fromLatin1(in.bytes(in.byte() % 20)).toUpper());
            break;
        case 3:
        case 4: {
            const QByteArray bytes = in.bytes(in.byte() % 32 + 1);
            if (port.isOpen())
                sinceSend += bytes;
            port.inject(bytes);
            break;
        }
        case 5:
            port.advanceTicks(in.byte() % 30);
            break;
        case 6:
            port.loseDevice(QStringLiteral("COM3 (/dev/null) was lost"));
            break;
        case 7:
            link.closePanel();
            break;
        }

        if (timing.TesterBusy)
            KX_FUZZ_CHECK(port.isOpen() && link.awaiting());
        if (port.isOpen())
            KX_FUZZ_CHECK(timing.PortOwner == OwnerTester);
        const QString rcv = link.rcvText();
        if (rcv != msg::MsgReceivedDataTimeout && !rcv.isEmpty()) {
            if (settings.RtuMode)
                KX_FUZZ_CHECK(BytesToHex(sinceSend).contains(rcv));
            else
                KX_FUZZ_CHECK(sinceSend.contains(rcv.toLatin1() + "\r\n") || sinceSend.contains(rcv.toLatin1() + "\n"));
        }
    }
    return 0;
}
