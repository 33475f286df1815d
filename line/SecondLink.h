// The second link (the main window owns one, kxctl makes its own). It
// carries the recorder's and the firmware updater's traffic (never both at
// once) as a client of the port's line engine: each request goes to the
// engine with the framing of its reply, the engine delimits the reply (noise
// before it, a tail or a second frame glued after it are dropped, never
// read as the next answer) and the link sets LinkTiming::SecondLinkResult
// and calls the user's reply handler. It never sends by itself; the users
// open the link, send through sendRecorderRequest()/sendFirmwareRequest()
// and close it.
#pragma once

#include "SecondLinkUser.h"
#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <functional>
#include <vector>

namespace kx {

class SecondLink : public QObject {
    Q_OBJECT
public:
    // SecondLinkResult values set by the link.
    static constexpr int ResultComplete = 0;
    static constexpr int ResultTimeout = 15;
    // Erase step: extra ticks grow by this after each erase time-out, up to twice.
    static constexpr int EraseExtraStep = 1080;
    static constexpr int EraseExtraLimit = 2160;
    // The firmware phase of the erase request (FirmwareUpdate::PhaseErase)
    // and the first boot loader phase.
    static constexpr int ErasePhase = 4;
    static constexpr int FirstBootPhase = 3;

    SecondLink(SerialPort& port, CommSettings& settings, LinkTiming& timing,
               Clock& clock = SystemClock::instance(), QObject* parent = nullptr);
    ~SecondLink() override;

    SerialPort& port() { return m_port; }
    CommSettings& settings() { return m_settings; }
    LinkTiming& timing() { return m_timing; }
    LineEngine& engine() { return m_engine; }

    void setRecorderUser(SecondLinkUser* user) { m_recorder = user; }
    void setFirmwareUser(SecondLinkUser* user) { m_firmware = user; }

    // Opens the port, when it is closed, with `line` (or the program's line
    // settings) and takes the port lock for `owner`. False when the port
    // cannot be opened: the lock is then left free and port().errorString()
    // holds the reason. Opening while a close waits for the reply in flight
    // calls the close off; that reply reaches nobody.
    bool open(int owner);
    bool open(int owner, const LineSettings& line);
    // Ends the users' exchange: the reply in flight (if any) is awaited but
    // handed to nobody, then the port closes and the lock is freed if one
    // of the link's users holds it; `closed` runs then (at once when
    // nothing is in flight).
    void close(std::function<void()> closed = {});
    // Runs `closed` once the port is closed (at once when it is).
    void whenClosed(std::function<void()> closed);
    // For a program that ends (kxctl): close(), then the event loop runs
    // until the reply in flight is in (at most its time-out) and the port
    // is closed.
    void closeAndWait();
    bool isOpen() const { return m_port.isOpen(); }
    // A close waits for the reply in flight.
    bool closing() const { return m_closing; }

    // Recorder: the read of one station (`address`), its reply framed by the
    // line's mode, with RecorderTimeoutTicks; RTU requests keep `gapMs` of
    // silence before them. Sets RecorderWaiting until the reply or its
    // time-out is handed over.
    void sendRecorderRequest(const QByteArray& frame, int address, int gapMs = 0);
    // Firmware updater: a request with FirmwareTimeoutTicks (set it first).
    // Before the boot loader phases it is a Modbus ASCII write to `address`;
    // from FirmwarePhase 3 on a boot loader frame, answered by the same
    // command.
    void sendFirmwareRequest(const QByteArray& frame, int address = -1);

    // The outcome of the last exchange handed to a user: the reply frame as
    // it came over the wire (without noise or glued bytes), or none.
    const LineResult& lastResult() const { return m_last; }
    QByteArray recorderReply() const { return m_last.frame; }
    QByteArray firmwareReply() const { return m_last.frame; }

    bool RecorderWaiting = false;
    // Owned and advanced by the firmware updater; only read here.
    int FirmwarePhase = 0;

private:
    enum class User { Recorder, Firmware };
    void submit(const QByteArray& frame, Framing framing, int address, int function, int ticks, int gapMs,
                User user);
    void onDone(int token, User user, const LineResult& result);
    void onPortLost(const QString& text);
    void closed();

    SerialPort& m_port;
    CommSettings& m_settings;
    LinkTiming& m_timing;
    LineEngine& m_engine;
    SecondLinkUser* m_recorder = nullptr;
    SecondLinkUser* m_firmware = nullptr;
    // The one exchange of the users in flight or queued (our token, and its
    // id at the engine); 0 when none, or when close() has let go of it.
    int m_pending = 0;
    int m_pendingId = 0;
    int m_lastToken = 0;
    bool m_engineAlive = true;
    LineResult m_last;
    bool m_closing = false;
    std::vector<std::function<void()>> m_whenClosed;
};

}  // namespace kx
