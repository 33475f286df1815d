/*
 * Moves a KXC controller to a new station address and new line settings, one exchange at a time.
 * set() checks that port and line allow the change, then asks the controller what it is. From
 * there each good reply drives the next step: replyDone() judges it, run() picks the step, and
 * proceed() sends it through sendStep() or ends the job. m_old and m_current describe where the
 * controller listens now, so they shift once the settings write is echoed. m_running tells
 * replyDone(), proceed() and onPortLost() whether a change is still alive.
 */
#include "KxcProtocolChange.h"

#include "codec/FrameCodec.h"
#include "codec/Messages.h"

namespace kx {

// Items count from 1; slot 0 of each table holds the same fallback as an item out of range, 9600
// and no parity. For 9600, 7 bits, odd, 1 stop bit, ASCII the byte is 80H | 20H | 08H | 01H = A9H.
int KxcProtocolChange::DeviceCommByte(const DetectionPresets& line)
{
    // Baud items 9600, 19200, 38400, 4800, 2400 -> codes 2, 3, 4, 1, 0.
    static const int baudCode[] = {2, 2, 3, 4, 1, 0};
    // Parity items ODD, EVEN, NONE -> codes 2, 1, 0.
    static const int parityCode[] = {0, 2, 1, 0};
    const int baud = line.baud >= 0 && line.baud <= 5 ? baudCode[line.baud] : 2;
    const int parity = line.parity >= 0 && line.parity <= 3 ? parityCode[line.parity] : 0;
    return (line.length == 2 ? 0 : 0x80) | baud << 4 | parity << 2 | (line.protocol == 2 ? 2 : 0)
         | (line.stop == 2 ? 0 : 1);
}

// Going from station 1 to 3 at 9600,7,O,1,ASCII, step 1 gives ":0106470B03A9". Step 2 uses neither
// newAddress nor newLine, because the m_old passed as oldAddress is the new address by then.
QString KxcProtocolChange::WriteText(int step, int oldAddress, int newAddress, const DetectionPresets& newLine)
{
    QString t = QStringLiteral(":") + ByteToHex(oldAddress);
    if (step == 1)
        t += QStringLiteral("06470B") + ByteToHex(newAddress) + ByteToHex(DeviceCommByte(newLine));
    else
        t += QStringLiteral("0647220001");
    return t;
}

bool KxcProtocolChange::AcceptAddressText(const QString& text, int* value)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    if (text.isEmpty())
        return true;
    // toInt() gives 0 for digits that overflow an int, so the range test turns those away too.
    const int n = text.toInt();
    if (n < 1 || n > 255)
        return false;
    *value = n;
    return true;
}

KxcProtocolChange::KxcProtocolChange(SerialPort& mainPort, LinkTiming& timing, QObject* parent, Clock& clock)
    : QObject(parent), m_port(mainPort), m_timing(timing), m_setup(mainPort, timing, clock)
{
    connect(&m_port, &SerialPort::portLost, this, &KxcProtocolChange::onPortLost);
}

QString KxcProtocolChange::ExceptionText(int code)
{
    // As the monitor words a refused write, with the code added.
    const QString name = msg::ExceptionCodeText(code);
    return msg::TxtWriteError + (name.isEmpty() ? msg::MsgUnknowError : name)
        + QStringLiteral(" (exception %1)").arg(code, 2, 10, QChar(u'0'));
}

void KxcProtocolChange::setStatus(const QString& text)
{
    m_status = text;
    emit statusChanged(text);
}

bool KxcProtocolChange::set(int portNumber, int oldAddress, const DetectionPresets& current, int newAddress,
                            const DetectionPresets& newLine, bool synchronise)
{
    if (m_running)
        return false;
    // Emptied first because the result of set() is read from it at the end: sendStep() may fail
    // within this call and leaves its reason here.
    m_error.clear();
    if (!m_setup.mayTake(m_error))
        return false;
    m_lostText.clear();
    m_port.setPortNumber(portNumber);
    // The framing is left out: ASCII or RTU is how frames are built here, not a setting of the
    // port, so a fixed line can still follow it unless the port is modbusOnly().
    const bool lineChanges = current.baud != newLine.baud || current.parity != newLine.parity
                          || current.length != newLine.length || current.stop != newLine.stop;
    if (m_port.modbusOnly() && current.protocol != newLine.protocol) {
        // The gateway's own line keeps its framing: the controller would be lost to it.
        m_error = QStringLiteral("SET KXC to another format (ASCII/RTU) is not possible: %1. A new station "
                                 "address can be set.")
                      .arg(m_port.fixedLineReason());
        return false;
    }
    if (const QString fixed = m_port.fixedLineReason(); !fixed.isEmpty() && lineChanges) {
        // The controller would move to settings this line cannot follow.
        m_error = QStringLiteral("SET KXC to new line settings is not possible: %1. %2")
                      .arg(fixed, m_port.modbusOnly() ? QStringLiteral("A new station address can be set.")
                                                      : QStringLiteral("A new station address or format (ASCII/RTU) "
                                                                       "can be set."));
        return false;
    }
    m_portNumber = portNumber;
    m_old = oldAddress;
    m_new = newAddress;
    m_current = current;
    m_newLine = newLine;
    m_sync = synchronise;
    m_syncAck = false;
    m_model = Family::None;
    m_running = true;
    setStatus(msg::TxtChanging);
    m_port.setPortNumber(portNumber);
    m_step = 0;
    // Register 470BH means something else to every other family: ask who
    // answers at the address before anything is written.
    m_identifying = true;
    sendStep();
    return m_error.isEmpty();
}

// Entered after an accepted reply with m_step still at the step just done. With synchronise the
// steps go 0, 1, 2, 3, without it 0, 1, 3. When address and line stay the same, step 1 drops out,
// giving 0, 2, 3 or 0, 3.
void KxcProtocolChange::run()
{
    bool justChanged = false;
    if (m_step == 0) {
        const bool nothing = m_old == m_new && m_current.sameLine(m_newLine);
        m_step = nothing ? 2 : 1;
    } else if (m_step == 1) {
        m_step = 2;
        justChanged = true;
    }
    if (m_step == 2) {
        if (!m_sync || m_syncAck) {
            m_step = 3;
        } else if (justChanged) {
            // The controller restarts its line with the new settings meanwhile.
            if (m_hook) {
                m_hook(MsgKindChangingProtocol, [this] { proceed(); });
                return;
            }
        }
    }
    proceed();
}

void KxcProtocolChange::proceed()
{
    // The change may have failed while the message window was open, for instance by a lost port;
    // the late callback must then send nothing.
    if (!m_running)
        return;
    emit gaugeChanged(m_step);
    if (m_step < 3) {
        sendStep();
        return;
    }
    auto finish = [this] {
        m_running = false;
        setStatus(msg::TxtChangeSuccess);
        m_setup.release();
        emit finished(true);
    };
    if (m_sync && m_syncAck && m_hook)
        m_hook(MsgKindSyncSuccess, finish);
    else
        finish();
}

void KxcProtocolChange::sendStep()
{
    // Built from m_current on each send, so step 2 moves the port to the new settings without code
    // of its own. The parity items odd, even, none (1, 2, 3) become 2, 1, 0.
    LineSettings line;
    line.baud = DetectionPresets::BaudOfItem(m_current.baud);
    line.dataBits = m_current.length == 2 ? 8 : 7;
    line.parity = m_current.parity == 2 ? 1 : m_current.parity == 3 ? 0 : 2;
    line.stopBits = m_current.stop == 2 ? 2 : 1;

    m_sentText = m_identifying ? QStringLiteral(":") + ByteToHex(m_old) + QStringLiteral("6700120003")
                               : WriteText(m_step, m_old, m_new, m_newLine);
    m_sentBody = HexFrameToBytes(m_sentText);
    if (!m_setup.take(line, m_error)) {
        // The caller shows the system's reason; the status keeps its text.
        m_running = false;
        emit finished(false);
        return;
    }
    LineRequest r;
    r.bytes = m_current.rtu() ? BuildRtuFrame(m_sentBody) : BuildAsciiFrame(m_sentBody);
    r.framing = m_current.rtu() ? Framing::Rtu : Framing::Ascii;
    r.address = m_old & 0xFF;
    // A KXA answers the identification with a function of its own.
    r.function = m_identifying ? -1 : 0x06;
    r.timeoutTicks = ReplyTimeoutTicks;
    r.done = [this](const LineResult& result) { replyDone(result); };
    m_setup.send(std::move(r));
}

void KxcProtocolChange::replyDone(const LineResult& result)
{
    // A lost port fails the change in onPortLost, with the port's text.
    if (!m_running || result.outcome == ReplyOutcome::Lost)
        return;
    if (result.outcome == ReplyOutcome::Timeout) {
        m_port.noteReplyError(msg::MsgChangeTimeout);
        fail(msg::MsgChangeTimeout);
        return;
    }
    // Judged before the exception test below: an exception to the identification is an answer too,
    // and ModelOf() reads function E7H as a KXA.
    if (m_identifying) {
        m_identifying = false;
        m_model = ModelOf(result, m_old);
        emit identified(m_old, m_model);
        if (m_model != Family::KXC) {
            fail(NotKxcText(m_old, m_model));
            return;
        }
        run();
        return;
    }
    if (result.outcome == ReplyOutcome::Exception) {
        const QString text = ExceptionText(result.exceptionCode);
        m_port.noteReplyError(text);
        fail(text);
        return;
    }
    // The echo: the same station, function and data as the request.
    if (!result.ok() || result.pdu != m_sentBody) {
        m_port.noteReplyError(msg::MsgChangeDataError);
        fail(msg::MsgChangeDataError);
        return;
    }
    // Only an echo moves these values. It still came in at the old settings; the port follows in
    // the next sendStep(). If the synchronise write then fails, oldAddress() and current() keep
    // the new values.
    if (m_step == 1) {
        m_old = m_new;
        m_current.baud = m_newLine.baud;
        m_current.parity = m_newLine.parity;
        m_current.length = m_newLine.length;
        m_current.stop = m_newLine.stop;
        m_current.protocol = m_newLine.protocol;
        emit currentChanged(m_old, m_current);
    } else if (m_step == 2) {
        m_syncAck = true;
    }
    run();
}

Family KxcProtocolChange::ModelOf(const LineResult& r, int address)
{
    // The answer's contents: address, 67H, count, words...
    if ((r.outcome != ReplyOutcome::Reply && r.outcome != ReplyOutcome::Exception) || r.address() != (address & 0xFF))
        return Family::None;
    const QByteArray& b = r.pdu;
    const int function = r.function();
    if (function == 0x77 || function == 0xE7)
        return Family::KXA;  // a controller without identification is a KXA
    // Seven bytes are address, function, count and two words, so a shorter answer or a count below
    // 4 must stop here, before b[3] to b[6] are read.
    if (function != 0x67 || b.size() < 7 || uint8_t(b[2]) < 4)
        return Family::None;
    const int w0 = (uint8_t(b[3]) << 8) | uint8_t(b[4]);
    const int w1 = (uint8_t(b[5]) << 8) | uint8_t(b[6]);
    // A second word of 2 gives 'A' + 2 = 'C', and 10 gives 'K'. With another first word the
    // controller did answer but names no family, hence Unknown rather than None.
    return w0 == 2 ? FamilyFromLetter(('A' + (w1 & 0xFF)) & 0xFF) : Family::Unknown;
}

QString KxcProtocolChange::TargetText(int portNumber, int address, Family model)
{
    const QString where = QStringLiteral("COM%1: ").arg(portNumber);
    const QString at = QStringLiteral("%1H").arg(address, 2, 16, QChar(u'0')).toUpper();
    if (model == Family::None)
        return where + QStringLiteral("the controller at %1 (identified before anything is written)").arg(at);
    if (model == Family::KXC)
        return where + QStringLiteral("KXC at %1").arg(at);
    const QString family = HasLetter(model) ? FamilyName(model) : QStringLiteral("an unknown controller");
    return where + QStringLiteral("%1 at %2, not a KXC: nothing is written").arg(family, at);
}

QString KxcProtocolChange::NotKxcText(int address, Family model)
{
    const QString where = QStringLiteral("%1H").arg(address, 2, 16, QChar(u'0')).toUpper();
    if (model == Family::None)
        return QStringLiteral("The controller at %1 gave no valid identification; nothing was written.").arg(where);
    const QString family = HasLetter(model) ? FamilyName(model) : QStringLiteral("an unknown controller");
    return QStringLiteral("The controller at %1 is a %2, not a KXC; nothing was written.").arg(where, family);
}

void KxcProtocolChange::onPortLost(const QString& text)
{
    // Also while the message window pauses the change: the controller may
    // or may not have taken the settings write, so this is never a success.
    if (!m_running)
        return;
    // Set before fail(), so that a slot of its signals already finds portLostText() filled.
    m_lostText = text;
    fail(text);
}

// m_running falls first, so a proceed() still to come does nothing. The port is released before
// finished(false), so that its slots may take it again. The reason travels in the status;
// errorString() is left alone.
void KxcProtocolChange::fail(const QString& status)
{
    m_running = false;
    m_identifying = false;
    setStatus(status);
    m_setup.release();
    emit finished(false);
}

}  // namespace kx
