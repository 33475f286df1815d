/*
 * Carries the tester's request and reply over the shared serial port, driven by port signals
 * instead of waiting. A send checks the frame, takes the port lock, opens the port, writes the
 * block and arms the time-out; onData or onTrigger then finishes the exchange. TesterBusy marks an
 * exchange under way, and TesterRepeat decides whether the port stays open after it. These flags
 * and the lock live in the LinkTiming passed in, so each way out must leave them consistent.
 */
#include "TesterLink.h"

#include "TesterComposer.h"

#include "codec/FrameCodec.h"
#include "codec/Messages.h"

namespace kx {

QString TesterLink::FrameTooLongText()
{
    return QStringLiteral("Frame too long: at most %1 characters").arg(MaxFrameChars);
}

TesterLink::TesterLink(SerialPort& mainPort, CommSettings& settings, LinkTiming& timing,
                       UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_port(mainPort), m_settings(settings), m_timing(timing), m_prompts(prompts)
{
    connect(&m_port, &SerialPort::dataAvailable, this, &TesterLink::onData);
    connect(&m_port, &SerialPort::triggerExpired, this, &TesterLink::onTrigger);
    connect(&m_port, &SerialPort::portLost, this, &TesterLink::onPortLost);
}

QString TesterLink::frameProblem(const QString& frame) const
{
    if (frame.size() > MaxFrameChars)
        return FrameTooLongText();
    return TesterComposer::SendTextProblem(frame, m_settings.RtuMode);
}

bool TesterLink::frameFits(const QString& frame)
{
    const QString problem = frameProblem(frame);
    if (problem.isEmpty())
        return true;
    m_prompts.error(problem);
    return false;
}

bool TesterLink::openPort()
{
    if (m_port.isOpen())
        return true;
    emit toolbarEnabledChanged(false);
    m_port.setPortNumber(m_settings.PortNumber);
    m_port.setLineSettings({m_settings.BaudRate, m_settings.DataBits, m_settings.StopBits,
                            m_settings.ParityCode});
    if (!m_port.open()) {
        // Nothing holds the line, so the lock goes back; the toolbar stays
        // disabled until the panel is closed.
        if (m_timing.PortOwner == OwnerTester)
            m_timing.PortOwner = OwnerNone;
        m_prompts.error(m_port.errorString());
        return false;
    }
    // One trigger serves every exchange of this port object; creating one per
    // opening would only pile up timers.
    if (m_trigger == 0)
        m_trigger = m_port.addTimerTrigger();
    return true;
}

void TesterLink::sendFrame(const QString& frame)
{
    QByteArray block;
    if (m_settings.RtuMode) {
        block = HexFrameToBytes(frame);
    } else {
        block = frame.toLatin1();
        block += "\r\n";
    }
    m_reply.clear();
    setRcv(QString());
    m_timing.TesterBusy = true;
    m_port.putBlock(block);
    // This first wait goes through replyTicks; the waits between pieces of a reply, armed in
    // onData, use the plain tick count.
    m_port.setTimerTrigger(m_trigger, m_port.replyTicks(m_timing.TesterTimeoutTicks), true);
}

bool TesterLink::sendClicked(const QString& frame)
{
    if (frame.isEmpty() || m_timing.TesterBusy || !m_timing.MayOpen(OwnerTester))
        return false;
    // The frame is checked before the lock is taken, so a refused one leaves PortOwner as it was.
    // The owner is set before openPort, which on failure gives back a lock held by the tester.
    if (!frameFits(frame))
        return false;
    m_timing.PortOwner = OwnerTester;
    if (!openPort())
        return false;
    sendFrame(frame);
    return true;
}

void TesterLink::repeatClicked(const QString& frame)
{
    if (m_timing.TesterRepeat) {
        m_timing.TesterRepeat = false;
        emit repeatChanged(false);
        // With an exchange still under way the port stays open: its reply or time-out finds repeat
        // mode off and calls release. When idle, neither would come, so the port is closed here.
        if (!m_timing.TesterBusy && m_port.isOpen()) {
            m_timing.PortOwner = OwnerNone;
            m_port.close();
        }
        emit toolbarEnabledChanged(true);
        return;
    }
    if (frame.isEmpty() || !frameFits(frame))
        return;
    if (!m_timing.TesterBusy && m_timing.MayOpen(OwnerTester)) {
        m_timing.PortOwner = OwnerTester;
        if (!openPort())
            return;
        sendFrame(frame);
    }
    m_timing.TesterRepeat = true;
    emit repeatChanged(true);
}

void TesterLink::repeatTick(const QString& frame)
{
    if (!m_timing.TesterRepeat || !m_port.isOpen())
        return;
    // The frame may have been edited while repeating; refuse it once and stop
    // rather than raise the same message every tick.
    if (const QString problem = frameProblem(frame); !problem.isEmpty()) {
        // Repeat mode is on here, so this call takes the stop branch. It comes before the error
        // box because a modal box can run its own event loop, where further ticks would still find
        // repeat mode on.
        repeatClicked(frame);
        m_prompts.error(problem);
        return;
    }
    sendFrame(frame);
}

void TesterLink::clearResult()
{
    m_reply.clear();
    setRcv(QString());
}

void TesterLink::closePanel()
{
    m_timing.TesterRepeat = false;
    emit repeatChanged(false);
    m_port.close();
    // Closing the port also stops the time-out, so nothing else would clear
    // the busy flag and the next Send would be refused for good.
    m_timing.TesterBusy = false;
    emit toolbarEnabledChanged(true);
    if (m_timing.PortOwner == OwnerTester)
        m_timing.PortOwner = OwnerNone;
}

void TesterLink::release()
{
    m_port.close();
    emit toolbarEnabledChanged(true);
    m_timing.PortOwner = OwnerNone;
}

void TesterLink::setRcv(const QString& text)
{
    m_rcv = text;
    emit rcvTextChanged(m_rcv);
}

void TesterLink::onData(int count)
{
    if (!m_timing.MainPortForTester)
        return;
    m_port.setTimerTrigger(m_trigger, 0, false);
    const QByteArray bytes = m_port.read(count);
    if (bytes.isEmpty())
        return;
    if (m_settings.RtuMode) {
        m_reply += BytesToHex(bytes);
        setRcv(m_reply);
        // An RTU reply has no end mark; only silence ends it.
        m_port.setTimerTrigger(m_trigger, m_timing.TesterTimeoutTicks, true);
        return;
    }
    // CR and LF are kept out of the gathered text, yet the last raw byte of the block decides the
    // end. If ":01" arrives and then "10" with CR LF, the first block rearms the timer and the
    // second completes ":0110".
    for (char c : bytes)
        if (c != '\r' && c != '\n')
            m_reply += QLatin1Char(c);
    const bool ended = bytes.back() == '\n';
    if (ended) {
        m_timing.TesterBusy = false;
        m_port.setTimerTrigger(m_trigger, 0, false);
        // Port and lock are released before the signals below, so a listener to exchangeFinished
        // finds the line free for the next exchange.
        if (!m_timing.TesterRepeat)
            release();
    } else {
        m_port.setTimerTrigger(m_trigger, m_timing.TesterTimeoutTicks, true);
    }
    setRcv(m_reply);
    if (ended)
        emit exchangeFinished(true);
}

void TesterLink::onTrigger(int handle)
{
    if (!m_timing.MainPortForTester || handle != m_trigger || m_trigger == 0)
        return;
    m_port.setTimerTrigger(m_trigger, 0, false);
    m_timing.TesterBusy = false;
    setRcv(m_reply);
    // Silence ends an RTU reply normally, but in ASCII it means the LF never came. An ASCII piece
    // such as ":0110" is then replaced in the reply box by the time-out text, while replyText
    // still returns it.
    const bool replied = m_settings.RtuMode && !m_reply.isEmpty();
    if (!replied) {
        m_port.noteReplyError(msg::MsgReceivedDataTimeout);
        setRcv(msg::MsgReceivedDataTimeout);
    }
    if (!m_timing.TesterRepeat)
        release();
    emit exchangeFinished(replied);
}

void TesterLink::onPortLost(const QString& text)
{
    if (m_timing.PortOwner != OwnerTester)
        return;  // the port served another window
    const bool wasRepeating = m_timing.TesterRepeat;
    // Timer, flags and lock are settled before any signal or the error box, so code run from those
    // sees the tester idle.
    m_port.setTimerTrigger(m_trigger, 0, false);
    m_timing.TesterRepeat = false;
    m_timing.TesterBusy = false;
    m_timing.PortOwner = OwnerNone;
    if (wasRepeating)
        emit repeatChanged(false);
    emit toolbarEnabledChanged(true);
    m_prompts.error(text);
    emit portLost(text);
}

}  // namespace kx
