/*
 * Ties incoming bytes to the request in flight and reports the outcome through the user's
 * SecondLinkReply(). A send method resets a count and arms a trigger; arriving bytes stop it, are
 * stored and tested, and either finish the exchange or arm it again. An expired trigger means
 * silence, which ends an RTU reply or counts as a time-out. Both users share one buffer, so a
 * reply must be copied out before the next request. Opening comes first, since it creates the
 * triggers.
 */
#include "SecondPort.h"

#include "codec/Messages.h"

namespace kx {

SecondPort::SecondPort(SerialPort& port, CommSettings& settings, LinkTiming& timing, QObject* parent)
    : QObject(parent), m_port(port), m_settings(settings), m_timing(timing)
{
    connect(&m_port, &SerialPort::dataAvailable, this, &SecondPort::onData);
    connect(&m_port, &SerialPort::triggerExpired, this, &SecondPort::onTrigger);
    connect(&m_port, &SerialPort::portLost, this, &SecondPort::onPortLost);
}

bool SecondPort::open(int owner)
{
    // The values are positional and must follow the field order of LineSettings.
    return open(owner, {m_settings.BaudRate, m_settings.DataBits, m_settings.StopBits, m_settings.ParityCode});
}

bool SecondPort::open(int owner, const LineSettings& line)
{
    if (!m_port.isOpen()) {
        m_port.setPortNumber(m_settings.PortNumber);
        m_port.setLineSettings(line);
        if (!m_port.open())
            return false;
    } else {
        m_port.setLineSettings(line);
    }
    m_timing.PortOwner = owner;
    // Both triggers live as long as the port object; creating them per
    // opening would only pile up timers. Only their arming matters.
    if (RecorderTrigger == 0) {
        if (owner == OwnerFirmware) {
            FirmwareTrigger = m_port.addTimerTrigger();
            RecorderTrigger = m_port.addTimerTrigger();
        } else {
            RecorderTrigger = m_port.addTimerTrigger();
            FirmwareTrigger = m_port.addTimerTrigger();
        }
    }
    return true;
}

void SecondPort::onPortLost(const QString& text)
{
    // The user is looked up before close(), which resets PortOwner. Closing first lets the handler
    // find the link idle and open it again.
    SecondLinkUser* user = m_timing.PortOwner == OwnerRecorder   ? m_recorder
                         : m_timing.PortOwner == OwnerFirmware ? m_firmware
                                                               : nullptr;
    if (m_timing.PortOwner != OwnerRecorder && m_timing.PortOwner != OwnerFirmware)
        return;  // the port served another window
    close();
    if (user)
        user->SecondLinkLost(text);
}

void SecondPort::close()
{
    if (RecorderTrigger)
        m_port.setTimerTrigger(RecorderTrigger, 0, false);
    if (FirmwareTrigger)
        m_port.setTimerTrigger(FirmwareTrigger, 0, false);
    RecorderWaiting = false;
    m_firmwareWaiting = false;
    if (m_port.isOpen())
        m_port.close();
    if (m_timing.PortOwner == OwnerRecorder || m_timing.PortOwner == OwnerFirmware)
        m_timing.PortOwner = OwnerNone;
}

void SecondPort::sendRecorderRequest(const QByteArray& frame)
{
    RecorderRxCount = 0;
    SecondLinkBuffer.fill(0);
    // The user's own time-out may replace the wait for the reply to begin; onData() rearms with
    // the plain RecorderTimeoutTicks for the gaps between bytes.
    m_port.setTimerTrigger(RecorderTrigger, m_port.replyTicks(m_timing.RecorderTimeoutTicks), true);
    m_port.putBlock(frame);
    RecorderWaiting = true;
}

void SecondPort::sendFirmwareRequest(const QByteArray& frame)
{
    FirmwareRxCount = 0;
    m_firmwareWaiting = true;
    // Uses the link's own ticks without replyTicks(), so a user's time-out cannot cut short work
    // such as erasing.
    m_port.setTimerTrigger(FirmwareTrigger, m_timing.FirmwareTimeoutTicks, true);
    m_port.putBlock(frame);
}

QByteArray SecondPort::recorderReply() const
{
    return QByteArray(reinterpret_cast<const char*>(SecondLinkBuffer.data()), RecorderRxCount);
}

QByteArray SecondPort::firmwareReply() const
{
    return QByteArray(reinterpret_cast<const char*>(SecondLinkBuffer.data()), FirmwareRxCount);
}

void SecondPort::storeRecorderByte(uint8_t c)
{
    if (RecorderRxCount >= BufferSize)
        return;
    SecondLinkBuffer[RecorderRxCount++] = c;
    // The provisional 250 exceeds the buffer, so no reply matches it before its header is known.
    // Function 6 then gives 8, and function 3 with a byte count of 4 gives 4 + 5 = 9. Other
    // functions keep 250 and end by silence.
    if (!m_settings.RtuMode)
        return;
    // RTU has no end mark: the function code and byte count announce the length.
    if (RecorderRxCount == 1)
        m_timing.ExpectedReplyLength = 250;
    else if (RecorderRxCount == 2 && SecondLinkBuffer[1] == 6)
        m_timing.ExpectedReplyLength = 8;
    else if (RecorderRxCount == 3 && SecondLinkBuffer[1] == 3)
        m_timing.ExpectedReplyLength = SecondLinkBuffer[2] + 5;
}

void SecondPort::storeFirmwareByte(uint8_t c)
{
    if (FirmwareRxCount >= BufferSize)
        return;
    // The byte is written before it is judged: for FF 00 01 05 in phase 3, slot 0 holds FF, 00,
    // then 01, and only then does the count grow, to 2.
    SecondLinkBuffer[FirmwareRxCount] = c;
    // The boot loader may put noise on the line before its answer, which
    // always starts with 0x01: until that byte, the slot is overwritten.
    if (FirmwarePhase < 3 || FirmwareRxCount != 0 || c == 0x01)
        ++FirmwareRxCount;
}

void SecondPort::onData(int count)
{
    // Decided once for the whole batch, with the recorder first. Bytes that belong to neither user
    // are still read from the port, then dropped.
    const bool recorder = RecorderWaiting;
    const bool firmware = !recorder && m_timing.FirmwareChannelActive;
    if (recorder)
        m_port.setTimerTrigger(RecorderTrigger, 0, false);
    else if (firmware)
        m_port.setTimerTrigger(FirmwareTrigger, 0, false);

    const QByteArray bytes = m_port.read(count);
    for (char ch : bytes) {
        const auto c = uint8_t(ch);
        if (recorder)
            storeRecorderByte(c);
        else if (firmware)
            storeFirmwareByte(c);
    }
    const bool endsInLf = !bytes.isEmpty() && bytes.back() == '\n';

    if (recorder) {
        // The RTU length is compared after the whole batch, so a reply that overshoots it ends
        // when the trigger expires instead.
        const bool complete = m_settings.RtuMode ? RecorderRxCount == m_timing.ExpectedReplyLength : endsInLf;
        if (complete)
            finishRecorder(ResultComplete);
        else
            m_port.setTimerTrigger(RecorderTrigger, m_timing.RecorderTimeoutTicks, true);
    } else if (firmware && m_firmwareWaiting) {
        // Before phase 3 an RTU reply never completes here; onTrigger() ends it by silence. From
        // phase 3 on, a second byte of 5 or 7 calls for 6 bytes, else 5. A leftover second byte
        // cannot mislead, since slot 1 is rewritten before the count reaches 5.
        bool complete;
        if (FirmwarePhase < 3)
            complete = !m_settings.RtuMode && endsInLf;
        else
            complete = FirmwareRxCount >= ((SecondLinkBuffer[1] == 5 || SecondLinkBuffer[1] == 7) ? 6 : 5);
        if (complete)
            finishFirmware(ResultComplete);
        else
            m_port.setTimerTrigger(FirmwareTrigger, m_timing.FirmwareTimeoutTicks, true);
    }
}

void SecondPort::onTrigger(int handle)
{
    // Triggers not yet created are also 0 and would match.
    if (handle == 0)
        return;
    if (handle == RecorderTrigger) {
        m_port.setTimerTrigger(RecorderTrigger, 0, false);
        if (!RecorderWaiting)
            return;  // a late expiry of an exchange already handed over
        // In RTU a reply ends with silence; the recorder checks it itself.
        finishRecorder(m_settings.RtuMode && RecorderRxCount != 0 ? ResultComplete : ResultTimeout);
    } else if (handle == FirmwareTrigger) {
        m_port.setTimerTrigger(FirmwareTrigger, 0, false);
        if (!m_firmwareWaiting)
            return;
        if (m_settings.RtuMode && FirmwareRxCount != 0 && FirmwarePhase < 3) {
            finishFirmware(ResultComplete);
            return;
        }
        // An erase that ran out of time gets longer on its next tries.
        if (FirmwarePhase == 4 && m_timing.EraseTimeoutExtra < EraseExtraLimit)
            m_timing.EraseTimeoutExtra += EraseExtraStep;
        // Any extra is added before the handler runs, so a retry sent from there can use it: from
        // 0 it becomes 1080, then 2160, and stays.
        finishFirmware(ResultTimeout);
    }
}

void SecondPort::finishRecorder(int result)
{
    // Noted before the handler runs, because a TappedPort publishes the gathered reply at the next
    // send and the text could no longer join it.
    if (result == ResultTimeout)
        m_port.noteReplyError(msg::MsgRxTimeoutError);
    m_port.setTimerTrigger(RecorderTrigger, 0, false);
    RecorderWaiting = false;
    m_timing.SecondLinkResult = result;
    if (m_recorder)
        m_recorder->SecondLinkReply();
}

void SecondPort::finishFirmware(int result)
{
    if (result == ResultTimeout)
        m_port.noteReplyError(msg::MsgRxTimeoutError);
    m_port.setTimerTrigger(FirmwareTrigger, 0, false);
    // Cleared before the callback, because the handler may send the next request at once, which
    // sets the flag again.
    m_firmwareWaiting = false;
    m_timing.SecondLinkResult = result;
    if (m_firmware)
        m_firmware->SecondLinkReply();
}

}  // namespace kx
