// The change of a KXC controller's own station address and line settings on
// the main port: after the controller identified itself as a KXC (function
// 67H), one write of register 470BH (new address in the high byte,
// DeviceCommByte in the low byte) at the controller's current settings and,
// when asked, the synchronise write of 0001 to 4722H at the new ones. Every
// reply must echo its request. The SET KXC view and `kxctl set-line` both
// drive it.
#pragma once

#include "SetupPort.h"

#include "comset/DetectionPresets.h"
#include "codec/Family.h"
#include "codec/LinkTiming.h"
#include "codec/UpdateMessage.h"
#include "serial/SerialPort.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kx {

class KxcProtocolChange : public QObject {
    Q_OBJECT
public:
    // Shows the user-message window of `kind` (MsgKindChangingProtocol
    // between the two writes, MsgKindSyncSuccess after the synchronise
    // write); the change goes on when `proceed` is called (the window is
    // modal and closes by itself after UpdateMessage::For(kind).closeMs).
    using MessageHook = std::function<void(int kind, std::function<void()> proceed)>;

    // Ticks an answer may take, from the send and from each byte of it.
    static constexpr int ReplyTimeoutTicks = 18;

    // The settings byte: bit 7 = 7 data bits, bits 6-4 baud code (2400, 4800,
    // 9600, 19200, 38400), bits 3-2 parity (none, even, odd), bit 1 = RTU,
    // bit 0 = 1 stop bit. Takes the items of fixed presets.
    static int DeviceCommByte(const DetectionPresets& line);
    // The frame text (without CR LF) of a step's write: step 1 the settings
    // write to 470BH, step 2 the synchronise write to 4722H.
    static QString WriteText(int step, int oldAddress, int newAddress, const DetectionPresets& newLine);

    // An address box's text: a number from 1 to 255 is taken into *value; an
    // empty box is left as it is. False when the box must show *value again
    // (a character that is not a digit, 0, 256 or more).
    static bool AcceptAddressText(const QString& text, int* value);
    // The status when the controller at `address` is not a KXC (`model` its
    // family, None when its identification was not valid).
    static QString NotKxcText(int address, Family model);
    // The controller a change writes to, as the window names it: the port
    // and address, and once it answered the identification its model
    // ("COM3: KXC at 03H"); `model` None before that.
    static QString TargetText(int portNumber, int address, Family model);

    // The status when a write was answered with exception `code`, as the
    // monitor words it with the code added.
    static QString ExceptionText(int code);
    // The family an identification answer names (see identifiedModel()).
    static Family ModelOf(const LineResult& identification, int address);

    // Every exchange goes through the line's engine (LineEngine::of(mainPort,
    // clock)), which frames the answers: an echo is compared on its frame's
    // contents, whatever noise or stray bytes came around it.
    KxcProtocolChange(SerialPort& mainPort, LinkTiming& timing, QObject* parent = nullptr,
                      Clock& clock = SystemClock::instance());

    void setMessageHook(MessageHook hook) { m_hook = std::move(hook); }

    // The controller at `oldAddress` with the line settings `current` gets
    // `newAddress` and `newLine`; with `synchronise` the synchronise command
    // follows. False when nothing started (running, line held, port error:
    // errorString() tells).
    bool set(int portNumber, int oldAddress, const DetectionPresets& current, int newAddress,
             const DetectionPresets& newLine, bool synchronise);

    bool running() const { return m_running; }
    int step() const { return m_step; }
    bool syncAcknowledged() const { return m_syncAck; }
    // Family the controller identified with, None before.
    Family identifiedModel() const { return m_model; }
    // After a successful settings write these are the new ones.
    int oldAddress() const { return m_old; }
    const DetectionPresets& current() const { return m_current; }
    QString statusText() const { return m_status; }
    QString errorString() const { return m_error; }
    // The port's text when its device went away during the change (the
    // change then failed with it as its status), else empty.
    QString portLostText() const { return m_lostText; }

signals:
    void statusChanged(const QString& text);
    void gaugeChanged(int step);
    // The controller at `address` identified itself (`model` its family,
    // None for no valid identification); only a KXC is written to.
    void identified(int address, Family model);
    // The settings write was echoed: the controller now listens at these.
    void currentChanged(int address, const DetectionPresets& line);
    // Success (true) or a time-out, wrong echo, port error or lost port (false).
    void finished(bool ok);

private:
    void run();
    void proceed();
    void sendStep();
    void onPortLost(const QString& text);
    void replyDone(const LineResult& result);
    void fail(const QString& status);
    void setStatus(const QString& text);

    SerialPort& m_port;
    LinkTiming& m_timing;
    MessageHook m_hook;
    SetupPort m_setup;
    int m_portNumber = 0;
    bool m_running = false;
    int m_step = 0;
    bool m_syncAck = false;
    bool m_identifying = false;
    Family m_model = Family::None;
    bool m_sync = false;
    int m_old = 1, m_new = 1;
    DetectionPresets m_current, m_newLine;
    QByteArray m_sentBody;  // address, function, data of the request
    QString m_sentText;
    QString m_status;
    QString m_error;
    QString m_lostText;
};

}  // namespace kx
