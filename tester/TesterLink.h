// The single-command tester's exchange on the main port: opens the port under
// the port lock, sends one frame text through the line's engine, shows the
// reply frame the engine delimited (noise before it and stray bytes after it
// are not part of it) and handles the time-out and the repeat mode. The
// panel and kxctl send both drive it.
#pragma once

#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"
#include "codec/UserPrompts.h"
#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serial/SerialPort.h"

#include <QObject>
#include <QString>

namespace kx {

class TesterLink : public QObject {
    Q_OBJECT
public:
    // The send buffer holds 100 bytes: the frame text and CR LF.
    static constexpr int MaxFrameChars = 98;
    static QString FrameTooLongText();

    TesterLink(SerialPort& mainPort, CommSettings& settings, LinkTiming& timing,
               UserPrompts& prompts, QObject* parent = nullptr, Clock& clock = SystemClock::instance());

    // Send button: one exchange. False when nothing was sent (empty frame,
    // busy, port held by another window, frame too long, port not opened).
    bool sendClicked(const QString& frame);
    // Repeat button: starts repeat mode (sending at once) or stops it.
    void repeatClicked(const QString& frame);
    // The repeat timer's tick: sends again while repeating with the port
    // open; a tick while the previous reply is still awaited is skipped, so
    // a request never goes out into the answer to the one before.
    void repeatTick(const QString& frame);
    // Clear Result.
    void clearResult();
    // Close button: ends repeat mode, closes the port and releases the lock
    // (once the reply in flight, if any, came or timed out).
    void closePanel();

    bool repeating() const { return m_timing.TesterRepeat; }
    QString rcvText() const { return m_rcv; }
    // A request is on the wire or queued.
    bool awaiting() const { return m_request != 0; }

signals:
    // The text of the reply box changed.
    void rcvTextChanged(const QString& text);
    // The main window's toolbar is to be enabled or disabled.
    void toolbarEnabledChanged(bool enabled);
    // Repeat mode began or ended: the Repeat/Stop caption, the Send button
    // and the repeat timer follow it.
    void repeatChanged(bool on);
    // An exchange ended: by a whole reply frame (replied true, whatever it
    // says) or by the time-out or noise only (false).
    void exchangeFinished(bool replied);
    // The port's device went away while the tester held it ("COM3
    // (/dev/ttyUSB0) was lost"); repeat mode is off, the port closed and
    // the lock free. The error box has said so already.
    void portLost(const QString& text);

private:
    // Why `frame` cannot be sent (too long, or RTU text that is not whole
    // bytes); empty when it can.
    QString frameProblem(const QString& frame) const;
    bool frameFits(const QString& frame);
    bool openPort();
    void sendFrame(const QString& frame);
    void release();
    void setRcv(const QString& text);
    void replyDone(const LineResult& result);
    void onPortLost(const QString& text);
    LineEngine& engine() { return LineEngine::of(m_port, m_clock); }

    SerialPort& m_port;
    CommSettings& m_settings;
    LinkTiming& m_timing;
    UserPrompts& m_prompts;
    Clock& m_clock;
    int m_request = 0;     // the engine's id of the request awaited, 0 for none
    bool m_closing = false;  // the port closes once the reply in flight is in
    QString m_rcv;         // what the reply box shows
};

}  // namespace kx
