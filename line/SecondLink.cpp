#include "SecondLink.h"

#include "codec/Messages.h"

#include <QEventLoop>
#include <QPointer>

namespace kx {

namespace {
// The link's requests at the engine: one client, so the engine's queue is
// the users' order.
constexpr int SecondLinkClient = 2;
}  // namespace

SecondLink::SecondLink(SerialPort& port, CommSettings& settings, LinkTiming& timing, Clock& clock, QObject* parent)
    : QObject(parent), m_port(port), m_settings(settings), m_timing(timing), m_engine(LineEngine::of(port, clock))
{
    // After the engine's own handler: it has ended the request in flight
    // (as lost) by the time the users hear of it.
    connect(&m_port, &SerialPort::portLost, this, &SecondLink::onPortLost);
    // The engine lives with the port, which may go first.
    connect(&m_engine, &QObject::destroyed, this, [this] { m_engineAlive = false; });
}

SecondLink::~SecondLink()
{
    // Whatever the engine still holds of ours must not call back into a
    // gone link (the callbacks check, this only spares the wait).
    if (m_pending && m_engineAlive)
        m_engine.cancel(m_pendingId);
}

bool SecondLink::open(int owner)
{
    return open(owner, {m_settings.BaudRate, m_settings.DataBits, m_settings.StopBits, m_settings.ParityCode});
}

bool SecondLink::open(int owner, const LineSettings& line)
{
    if (!m_port.isOpen())
        m_port.setPortNumber(m_settings.PortNumber);
    m_port.setLineSettings(line);
    if (!m_engine.open())
        return false;
    m_closing = false;
    m_timing.PortOwner = owner;
    return true;
}

void SecondLink::close(std::function<void()> closed)
{
    if (closed)
        m_whenClosed.push_back(std::move(closed));
    // The exchange in flight belongs to a job that has ended.
    m_pending = 0;
    RecorderWaiting = false;
    if (!m_port.isOpen() && !m_engine.inFlight()) {
        SecondLink::closed();
        return;
    }
    m_closing = true;
    QPointer<SecondLink> self(this);
    m_engine.close([self] {
        if (self && self->m_closing)
            self->closed();
    });
}

void SecondLink::whenClosed(std::function<void()> closed)
{
    if (!closed)
        return;
    if (!m_closing && !m_port.isOpen()) {
        closed();
        return;
    }
    m_whenClosed.push_back(std::move(closed));
}

void SecondLink::closeAndWait()
{
    close();
    if (!m_closing)
        return;
    QEventLoop wait;
    whenClosed([&wait] { wait.quit(); });
    wait.exec();
}

void SecondLink::closed()
{
    m_closing = false;
    if (m_timing.PortOwner == OwnerRecorder || m_timing.PortOwner == OwnerFirmware)
        m_timing.PortOwner = OwnerNone;
    for (auto& fn : std::exchange(m_whenClosed, {}))
        fn();
}

void SecondLink::submit(const QByteArray& frame, Framing framing, int address, int function, int ticks, int gapMs,
                        User user)
{
    LineRequest r;
    // The firmware updater's time-outs already take the user's reply
    // time-out where a step waits for an answer only.
    r.ownTimeout = user == User::Firmware;
    r.bytes = frame;
    r.framing = framing;
    r.address = address;
    r.function = function;
    r.timeoutTicks = ticks;
    r.gapMs = gapMs;
    r.client = SecondLinkClient;
    QPointer<SecondLink> self(this);
    // Our own token, set before the engine sees the request: a line that
    // answers at once may end it before submit() returns.
    const int token = ++m_lastToken;
    m_pending = token;
    r.done = [self, token, user](const LineResult& result) {
        if (self)
            self->onDone(token, user, result);
    };
    const int id = m_engine.submit(std::move(r));
    if (m_pending == token)
        m_pendingId = id;
}

void SecondLink::sendRecorderRequest(const QByteArray& frame, int address, int gapMs)
{
    RecorderWaiting = true;
    const bool rtu = m_settings.RtuMode;
    submit(frame, rtu ? Framing::Rtu : Framing::Ascii, address, 0x03, m_timing.RecorderTimeoutTicks,
           rtu ? gapMs : 0, User::Recorder);
}

void SecondLink::sendFirmwareRequest(const QByteArray& frame, int address)
{
    // Before the boot loader: the Modbus ASCII writes, echoed. The boot
    // loader answers with the command it was given.
    if (FirmwarePhase < FirstBootPhase)
        submit(frame, Framing::Ascii, address, 0x06, m_timing.FirmwareTimeoutTicks, 0, User::Firmware);
    else
        submit(frame, Framing::Boot, -1, frame.size() > 1 ? uint8_t(frame[1]) : -1, m_timing.FirmwareTimeoutTicks,
               0, User::Firmware);
}

void SecondLink::onDone(int token, User user, const LineResult& result)
{
    // An exchange let go by close(), or one the port took with it (the
    // users hear of that through SecondLinkLost).
    if (token != m_pending)
        return;
    m_pending = 0;
    m_pendingId = 0;
    if (result.outcome == ReplyOutcome::Lost || result.outcome == ReplyOutcome::Cancelled) {
        RecorderWaiting = false;
        return;
    }
    m_last = result;
    // A frame, whatever its checksum or content: the users judge it (a
    // wrong sum, an exception, an answer to another function each have
    // their text). No frame at all: a time-out, as the line never fell
    // quiet enough to carry one.
    const bool frame = !result.frame.isEmpty();
    const int code = frame ? ResultComplete : ResultTimeout;
    if (code == ResultTimeout)
        m_port.noteReplyError(msg::MsgRxTimeoutError);
    if (user == User::Recorder) {
        RecorderWaiting = false;
        m_timing.SecondLinkResult = code;
        if (m_recorder)
            m_recorder->SecondLinkReply();
        return;
    }
    // An erase that ran out of time gets longer on its next tries.
    if (code == ResultTimeout && FirmwarePhase == ErasePhase && m_timing.EraseTimeoutExtra < EraseExtraLimit)
        m_timing.EraseTimeoutExtra += EraseExtraStep;
    m_timing.SecondLinkResult = code;
    if (m_firmware)
        m_firmware->SecondLinkReply();
}

void SecondLink::onPortLost(const QString& text)
{
    if (m_timing.PortOwner != OwnerRecorder && m_timing.PortOwner != OwnerFirmware)
        return;  // the port served another window
    SecondLinkUser* user = m_timing.PortOwner == OwnerRecorder ? m_recorder : m_firmware;
    m_pending = 0;
    RecorderWaiting = false;
    m_engine.closeNow();
    closed();
    if (user)
        user->SecondLinkLost(text);
}

}  // namespace kx
