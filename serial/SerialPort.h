// The port object every link is written against: line settings, open/close,
// timer triggers counted in ticks, block writes and reads, and two events
// delivered on the user-interface thread.
#pragma once

#include "codec/Family.h"
#include "codec/LinkTiming.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <algorithm>

namespace kx {

struct LineSettings {
    int baud = 9600;
    int dataBits = 7;
    int stopBits = 1;
    int parity = 1;  // 0 none, 1 even, 2 odd, 3 leaves the port's parity unchanged
};

class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    virtual void setPortNumber(int com) = 0;
    int portNumber() const { return m_port; }
    // Applied at the next open(); also at once while open (a refusal by the
    // device, e.g. a pseudo-terminal asked for 7 data bits, is harmless).
    virtual void setLineSettings(const LineSettings& s) = 0;
    LineSettings lineSettings() const { return m_line; }

    // False when the port cannot be opened; errorString() then holds the
    // operating system's reason.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    QString errorString() const { return m_error; }

    // A new timer trigger, initially off. Returns its handle (> 0).
    virtual int addTimerTrigger() = 0;
    // Arms the trigger to expire after `ticks` ticks (restarting it when it is
    // already running), or stops it when `on` is false, which also cancels an
    // expiry that has not been delivered yet.
    virtual void setTimerTrigger(int handle, int ticks, bool on) = 0;

    virtual void putBlock(const QByteArray& data) = 0;
    // All bytes waiting, or at most `count` of them.
    virtual QByteArray read(int count = -1) = 0;
    virtual int bytesWaiting() const = 0;

    // The link found the reply it just read faulty (or none came); a port
    // that logs its traffic adds the text to that reply's line.
    virtual void noteReplyError(const QString& /*text*/) {}
    // The family (None: unknown) of the controller the next block
    // is for; a port that logs its traffic names that exchange's registers
    // by it.
    virtual void noteRequestFamily(Family /*model*/) {}

    // Empty when setLineSettings() reaches the line; otherwise why it cannot
    // (a raw network line runs at whatever its server is set to), naming the
    // port. A job that needs other settings than the line has refuses with it.
    virtual QString fixedLineReason() const { return {}; }
    // True when the line carries Modbus requests only (a Modbus TCP gateway
    // stands in front of it): its framing cannot change and nothing else,
    // a boot loader's records for one, gets through. fixedLineReason() then
    // says so.
    virtual bool modbusOnly() const { return false; }

    // The time-out the user set for every reply on this port (kxctl
    // --reply-timeout, the PC port settings), in ms; 0 keeps each link's own.
    // Every link of the port reads it from here when it sends a request.
    void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = std::max(0, ms); }
    // The time-out a user keeps for every session: KX_REPLY_TIMEOUT_MS when
    // it holds 10..60000, else 0.
    static int ReplyTimeoutFromEnvironment();
    static constexpr int MinReplyTimeoutMs = 10;
    static constexpr int MaxReplyTimeoutMs = 60000;
    int replyTimeoutMs() const { return m_replyTimeoutMs; }
    // The ticks a link waits for a reply to begin: its `own` ticks, or the
    // user's time-out rounded up to whole ticks. A broadcast, which nobody
    // answers, and a controller's own work (erasing, writing its memory)
    // keep their waits; the waits between the bytes of a reply keep theirs.
    int replyTicks(int own) const
    {
        return m_replyTimeoutMs > 0 ? std::max(1, (m_replyTimeoutMs + TickMs - 1) / TickMs) : own;
    }

    // How long the line must stay quiet after opening and after a time-out
    // before the next request goes out, so that a reply's tail from an
    // earlier exchange (or program) is never taken for the next reply.
    virtual int lineQuietMs() const { return 110; }

signals:
    void dataAvailable(int count);
    void triggerExpired(int handle);
    // The device went away while open (a pseudo-terminal's other side
    // closed, a USB adapter pulled out). The device is already closed when
    // this arrives and what was queued is dropped; timer triggers keep
    // running until their owner stops them, so a link that does not listen
    // here still ends its exchange by its time-out. `text` names the port,
    // e.g. "COM3 (/dev/ttyUSB0) was lost".
    void portLost(const QString& text);

protected:
    int m_port = 0;
    LineSettings m_line;
    QString m_error;
    int m_replyTimeoutMs = 0;
};

}  // namespace kx
