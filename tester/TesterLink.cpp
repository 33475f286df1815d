#include "TesterLink.h"

#include "TesterComposer.h"

#include "codec/FrameCodec.h"
#include "codec/Messages.h"

#include <utility>

namespace kx {

QString TesterLink::FrameTooLongText()
{
    return QStringLiteral("Frame too long: at most %1 characters").arg(MaxFrameChars);
}

TesterLink::TesterLink(SerialPort& mainPort, CommSettings& settings, LinkTiming& timing,
                       UserPrompts& prompts, QObject* parent, Clock& clock)
    : QObject(parent), m_port(mainPort), m_settings(settings), m_timing(timing), m_prompts(prompts), m_clock(clock)
{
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
    // The engine waits for the line to fall quiet before the first send.
    if (!engine().open()) {
        // Nothing holds the line, so the lock goes back; the toolbar stays
        // disabled until the panel is closed.
        if (m_timing.PortOwner == OwnerTester)
            m_timing.PortOwner = OwnerNone;
        m_prompts.error(m_port.errorString());
        return false;
    }
    return true;
}

namespace {
// The station and function a typed frame asks, so that the engine can tell
// its answer from another station's; -1 when the frame is too short to say.
std::pair<int, int> Asked(const QByteArray& block, bool rtu)
{
    if (rtu)
        return {block.size() > 0 ? uint8_t(block[0]) : -1, block.size() > 1 ? uint8_t(block[1]) : -1};
    if (!block.startsWith(':'))
        return {-1, -1};
    const QByteArray body = HexFrameToBytes(QString::fromLatin1(block.trimmed()));
    return {body.size() > 0 ? uint8_t(body[0]) : -1, body.size() > 1 ? uint8_t(body[1]) : -1};
}
}  // namespace

void TesterLink::sendFrame(const QString& frame)
{
    QByteArray block;
    if (m_settings.RtuMode) {
        block = HexFrameToBytes(frame);
    } else {
        block = frame.toLatin1();
        block += "\r\n";
    }
    setRcv(QString());
    m_timing.TesterBusy = true;
    LineRequest r;
    r.bytes = block;
    r.framing = m_settings.RtuMode ? Framing::Rtu : Framing::Ascii;
    auto [address, function] = Asked(block, m_settings.RtuMode);
    // Nobody answers a broadcast; the tester still shows the time-out.
    r.address = address == 0 ? -1 : address;
    r.function = function;
    r.timeoutTicks = m_timing.TesterTimeoutTicks;
    r.done = [this](const LineResult& result) { replyDone(result); };
    m_request = engine().submit(std::move(r));
}

bool TesterLink::sendClicked(const QString& frame)
{
    if (frame.isEmpty() || m_timing.TesterBusy || m_closing || !m_timing.MayOpen(OwnerTester))
        return false;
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
        if (!m_timing.TesterBusy && m_port.isOpen())
            release();
        else
            emit toolbarEnabledChanged(true);
        return;
    }
    if (frame.isEmpty() || !frameFits(frame) || m_closing)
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
    if (!m_timing.TesterRepeat || !m_port.isOpen() || m_closing)
        return;
    // The frame may have been edited while repeating; refuse it once and stop
    // rather than raise the same message every tick.
    if (const QString problem = frameProblem(frame); !problem.isEmpty()) {
        repeatClicked(frame);
        m_prompts.error(problem);
        return;
    }
    if (m_request != 0)
        return;
    sendFrame(frame);
}

void TesterLink::clearResult()
{
    setRcv(QString());
}

void TesterLink::closePanel()
{
    m_timing.TesterRepeat = false;
    emit repeatChanged(false);
    // The reply in flight is waited for (at most its time-out) but no
    // longer shown.
    if (m_request != 0)
        engine().cancel(std::exchange(m_request, 0));
    m_timing.TesterBusy = false;
    release();
}

void TesterLink::release()
{
    auto done = [this] {
        m_closing = false;
        emit toolbarEnabledChanged(true);
        if (m_timing.PortOwner == OwnerTester)
            m_timing.PortOwner = OwnerNone;
    };
    if (!m_port.isOpen()) {
        done();
        return;
    }
    m_closing = true;
    engine().close(done);
}

void TesterLink::setRcv(const QString& text)
{
    m_rcv = text;
    emit rcvTextChanged(m_rcv);
}

void TesterLink::replyDone(const LineResult& result)
{
    m_request = 0;
    // A lost port ends the exchange in onPortLost, with the port's text.
    if (result.outcome == ReplyOutcome::Lost || result.outcome == ReplyOutcome::Cancelled)
        return;
    m_timing.TesterBusy = false;
    // Any whole frame is shown as it came (an exception, a wrong checksum:
    // the tester is where one looks at them); noise alone is no reply.
    const bool replied = !result.frame.isEmpty();
    if (replied) {
        if (m_settings.RtuMode)
            setRcv(BytesToHex(result.frame));
        else
            // Shown without its line end: CR LF, or the bare LF a faulty
            // device may end with (nothing of the frame is cut then).
            setRcv(QString::fromLatin1(result.frame.chopped(result.frame.endsWith("\r\n") ? 2 : 1)));
    } else {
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
    m_request = 0;
    m_closing = false;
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
