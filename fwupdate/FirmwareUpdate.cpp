#include "FirmwareUpdate.h"

#include "BootFrame.h"
#include "codec/UpdateMessage.h"
#include "line/SecondLink.h"
#include "codec/FrameCodec.h"
#include "codec/KxConstants.h"
#include "codec/Messages.h"

#include <QTimer>
#include <algorithm>

namespace kx {

const LineSettings FirmwareUpdate::BootLoaderLine {38400, 8, 1, 0};

namespace {

constexpr uint16_t UnlockRegister = 0x472A;
constexpr uint16_t BootEntryRegister = 0x474F;

// Modbus function 06, write single register: address, function, then register and value with the
// high byte first, so register 0x472A goes out as 47 2A.
QByteArray ModbusWrite(int address, uint16_t reg, uint16_t value)
{
    QByteArray body;
    for (int b : {address, 0x06, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF})
        body.append(char(b));
    return BuildAsciiFrame(body);
}

}  // namespace

FirmwareUpdate::FirmwareUpdate(SecondLink& link, QObject* parent) : QObject(parent), m_link(link)
{
    m_restartPauseMs = UpdateMessage::For(MsgKindBeforeRestart).closeMs;
}

FirmwareUpdate::~FirmwareUpdate()
{
    // Never leave the link calling into a gone handler or the line locked.
    if (m_running)
        m_link.close();
    // Needed even when no update is active, as finish() leaves this object registered with the
    // link.
    m_link.setFirmwareUser(nullptr);
}

int FirmwareUpdate::phase() const { return m_link.FirmwarePhase; }

// Phase 6 gives record 0, phase 10 record 4. PhaseSwitch, PhaseDone and PhaseFailed have no frame:
// taking 6 away leaves an index below 0 or far beyond the 5119 slots of the record table, so they
// return an empty array.
QByteArray FirmwareUpdate::Request(int phase, const FirmwareImage& image, int address)
{
    switch (phase) {
    case PhaseUnlock: return ModbusWrite(address, UnlockRegister, UnlockWord);
    case PhaseBootEntry: return ModbusWrite(address, BootEntryRegister, BootLoaderEntryWord);
    case PhaseOptionBytes: return BootFrame::Build(0x05, {});
    case PhaseErase: return BootFrame::Build(0x03, QByteArray(1, char(0x01)));
    case PhaseAfterErase: return BootFrame::Build(0x07, {});
    case PhaseVerify: {
        QByteArray p;
        // Low byte first, the other way round from the Modbus writes: 0x1234 goes out as 34 12.
        p.append(char(image.fileChecksum & 0xFF));
        p.append(char(image.fileChecksum >> 8));
        return BootFrame::Build(0x06, p);
    }
    default: break;
    }
    const int r = phase - PhaseFirstRecord;
    if (r < 0 || r >= image.recordCount())
        return {};
    const QByteArray& rec = image.records[size_t(r)];
    return BootFrame::Build(0x01, rec.left(rec.size() - 1));  // count, header and data; not the record's sum
}

// With 200 records phase 6 gives 3 + 6 = 9, phase 106 gives 53 + 6 = 59, and phase 205 would give
// 108 and is cut to 100. Verify, done and failed lie above 0xF000 and show a full bar; the test on
// the record count also keeps the division from a zero.
int FirmwareUpdate::ProgressFor(int phase, int records)
{
    if (phase >= 0xF000 || records <= 0)
        return 100;
    return std::min(100, phase * 100 / records + 6);
}

int FirmwareUpdate::timeoutFor(int phase) const
{
    // The user's reply time-out replaces the waits for an answer; erasing,
    // writing and checking the memory take the controller its own time.
    switch (phase) {
    case PhaseUnlock:
    case PhaseBootEntry: return m_link.port().replyTicks(ModbusTimeoutTicks);
    case PhaseOptionBytes:
    case PhaseAfterErase: return m_link.port().replyTicks(ShortTimeoutTicks);
    case PhaseErase: return m_link.timing().EraseTimeoutExtra + EraseTimeoutTicks;
    case PhaseVerify: return VerifyTimeoutTicks;
    default: return RecordTimeoutTicks;
    }
}

void FirmwareUpdate::setStatus(const QString& text, Colour colour)
{
    m_status = text;
    m_colour = colour;
    emit statusChanged(text, colour);
}

void FirmwareUpdate::setPhase(int phase) { m_link.FirmwarePhase = phase; }

bool FirmwareUpdate::start(const FirmwareImage& image, int address)
{
    if (m_running || image.records.empty())
        return false;
    setStatus(QString(), Colour::White);
    LinkTiming& timing = m_link.timing();
    if (!timing.MayOpen(OwnerFirmware)) {
        setStatus(msg::ComPortInUse(timing.PortOwner), Colour::Red);
        return false;
    }
    const CommSettings& s = m_link.settings();
    if (image.FirmwareIsKxc && s.RtuMode) {
        // The unlock and the restart into the boot loader are Modbus ASCII
        // writes; on an RTU line nothing would understand them.
        setStatus(AsciiLineNeededText(s), Colour::Red);
        return false;
    }
    const bool atBootLine = s.BaudRate == BootLoaderLine.baud && s.DataBits == BootLoaderLine.dataBits
                         && s.StopBits == BootLoaderLine.stopBits && s.ParityCode == BootLoaderLine.parity;
    m_link.port().setPortNumber(s.PortNumber);  // what the port stands for decides whether it can
    if (m_link.port().modbusOnly()) {
        // A gateway passes Modbus requests only; the boot loader speaks its own records.
        setStatus(QStringLiteral("A firmware update needs the controller's boot loader on the line itself: %1")
                      .arg(m_link.port().fixedLineReason()),
                  Colour::Red);
        return false;
    }
    if (const QString fixed = m_link.port().fixedLineReason(); !fixed.isEmpty() && !atBootLine) {
        // The boot loader talks at 38400 8N1 only.
        setStatus(QStringLiteral("A firmware update needs the boot loader's 38400 8N1, which is not possible "
                                 "here: %1. To update, set the server's line and the PC port settings to "
                                 "38400 8N1, or enter COM%2 as an rfc2217:// line.")
                      .arg(fixed)
                      .arg(s.PortNumber),
                  Colour::Red);
        return false;
    }
    const LineSettings line = image.FirmwareIsKxc ? LineSettings {s.BaudRate, s.DataBits, s.StopBits, s.ParityCode}
                                                  : BootLoaderLine;
    if (!m_link.open(OwnerFirmware, line)) {
        // The port's own words: a network line that refuses the connection
        // is not a missing COM port.
        const QString why = m_link.port().errorString();
        setStatus(why.isEmpty() ? QStringLiteral("COM Port %1").arg(s.PortNumber) + msg::MsgNotExist : why,
                  Colour::Red);
        return false;
    }
    m_link.setFirmwareUser(this);
    m_image = image;
    m_address = address;
    m_modbusAnswered = false;
    m_running = true;
    ++m_run;
    m_progress = 0;
    emit progressChanged(0);
    setPhase(PhaseUnlock);
    sendNext();
    return true;
}

void FirmwareUpdate::sendNext()
{
    if (!m_image.FirmwareIsKxc && phase() == PhaseUnlock)
        setPhase(PhaseOptionBytes);  // a KXB waits in its boot loader already
    if (phase() == PhaseSwitch) {
        // The KXC restarts into its boot loader, which talks at 38400 8N1.
        m_link.port().setLineSettings(BootLoaderLine);
        emit userMessage(MsgKindBeforeRestart);
        const int run = m_run;
        // By the time the pause is over the update may have failed, or failed and been started
        // again, so both the flag and the run number are tested.
        auto resume = [this, run] {
            if (!m_running || run != m_run)
                return;
            setPhase(PhaseOptionBytes);
            sendRequest();
        };
        if (m_restartPauseMs > 0)
            QTimer::singleShot(m_restartPauseMs, this, resume);
        else
            resume();
        return;
    }
    sendRequest();
}

void FirmwareUpdate::sendRequest()
{
    const int p = phase();
    m_request = Request(p, m_image, m_address);
    m_link.timing().FirmwareTimeoutTicks = timeoutFor(p);
    if (p == PhaseOptionBytes)
        setStatus(msg::TxtReadingOptionByte, Colour::Lime);
    else if (p == PhaseErase)
        setStatus(msg::TxtEraseSector, Colour::Yellow);
    else if (p == PhaseFirstRecord)
        setStatus(msg::TxtWriteToRom, Colour::Yellow);
    else if (p == PhaseVerify)
        setStatus(msg::TxtVerifyChecksum, Colour::Lime);
    m_link.sendFirmwareRequest(m_request, m_address);
}

// Takes the end of an exchange, answered or not. A boot loader reply is checked from the outside
// in: time-out, frame sum, matching command, then the bytes of the phase itself. A reply that
// passes moves the phase on; a refused one ends the update.
void FirmwareUpdate::SecondLinkReply()
{
    if (!m_running)
        return;
    const int p = phase();
    // A reply that ends the update is marked with the reason on its row in
    // the traffic window (the link itself marks a time-out).
    auto refuse = [this](const QString& text) {
        m_link.port().noteReplyError(text);
        fail(text);
    };
    if (m_link.timing().SecondLinkResult != 0) {
        // Either Modbus write may go unanswered. A missing answer to the first one skips the boot
        // entry write and goes straight to the switch.
        if (m_image.FirmwareIsKxc && (p == PhaseUnlock || p == PhaseBootEntry)) {
            // A KXC that restarts without answering is fine.
            setPhase(PhaseSwitch);
            sendNext();
        } else if (p == PhaseOptionBytes) {
            // Nothing has answered at all: say where the program looked.
            fail(NobodyAnsweredText(m_image.FirmwareIsKxc, m_address, m_modbusAnswered));
        } else {
            fail(msg::MsgRxTimeoutError);
        }
        return;
    }
    const QByteArray reply = m_link.firmwareReply();
    if (p == PhaseUnlock || p == PhaseBootEntry) {
        m_modbusAnswered = true;
        // A Modbus device confirms a single register write by echoing the request, so any
        // difference means the write was not confirmed.
        if (reply != m_request)
            return refuse(msg::MsgFlashEnableFail);
        setPhase(p + 1);
        sendNext();
        return;
    }

    // Reads 0 beyond the end, so a four-byte option answer, which has no byte 4, is compared
    // without reading out of bounds.
    auto byte = [&](int i) { return i < reply.size() ? uint8_t(reply[i]) : uint8_t(0); };
    if (!BootFrame::SumOk(reply))
        return refuse(msg::MsgRxChecksumError);
    // A frame with a right sum that answers another command is no answer to
    // this one (a stray or late frame): taking it would report a step done
    // that the controller never did.
    if (reply.size() < 4 || byte(0) != 0x01 || m_request.size() < 2 || byte(1) != uint8_t(m_request[1]))
        return refuse(msg::MsgRxChecksumError);
    const int n = m_image.recordCount();
    int next = p;
    if (p == PhaseOptionBytes) {
        if (byte(3) != ExpectedOptionByte1 || byte(4) != ExpectedOptionByte2)
            return refuse(msg::MsgOptionByte);
        emit bootLoaderAnswered();
        next = PhaseErase;
    } else if (p == PhaseErase) {
        // A set bit in the high nibble marks a failure: 0x10 is refused, 0x01 passes. The record
        // answers are read the same way.
        if (byte(3) & 0xF0)
            return refuse(msg::MsgEraseFail);
        next = PhaseAfterErase;
    } else if (p == PhaseAfterErase) {
        next = PhaseFirstRecord;
    } else if (p >= PhaseFirstRecord && p < PhaseFirstRecord + n) {
        if (byte(3) & 0xF0)
            return refuse(msg::MsgWriteDataFail);
        // With 3 records the phases are 6, 7 and 8; after 8 the next number, 9, equals 6 + 3 and
        // the verify phase follows instead.
        next = p + 1 == PhaseFirstRecord + n ? int(PhaseVerify) : p + 1;
    } else if (p == PhaseVerify) {
        // Success only on the boot loader's word that its memory matches the
        // file's checksum: 0xFF says it does not, and any other failure
        // status (a garbled request) means the memory was not verified.
        if (byte(3) == 0xFF || (byte(3) & 0xF0))
            return refuse(msg::MsgMemoryChecksumFail);
        next = PhaseDone;
    }
    setPhase(next);
    m_progress = ProgressFor(next, n);
    emit progressChanged(m_progress);
    if (next == PhaseDone) {
        setStatus(msg::MsgUpdateDone, Colour::Lime);
        finish(true);
        return;
    }
    sendNext();
}

QString FirmwareUpdate::NobodyAnsweredText(bool kxc, int address, bool modbusAnswered)
{
    if (!kxc)
        return msg::MsgRxTimeoutError
            + QStringLiteral(": no boot loader answered. A KXB must be started in its boot loader "
                             "(38400 8N1) before UPDATE.");
    if (!modbusAnswered)
        return msg::MsgRxTimeoutError
            + QStringLiteral(": nothing answered at address %1H (no KXC there at the program's line settings?)")
                  .arg(ByteToHex(address));
    return msg::MsgRxTimeoutError
        + QStringLiteral(": the KXC at address %1H did not answer from its boot loader.").arg(ByteToHex(address));
}

QString FirmwareUpdate::AsciiLineNeededText(const CommSettings& settings)
{
    CommSettings ascii = settings;
    ascii.RtuMode = false;
    return QStringLiteral("A KXC's boot loader is reached over a Modbus ASCII line, and this line is %1: "
                          "switch the controller to ASCII first (SET KXC), then update at %2.")
        .arg(settings.LineText(), ascii.LineText());
}

QString FirmwareUpdate::ConfirmText(const FirmwareImage& image, int address)
{
    // The minor digits form one byte written in hex: digits 0 and 10 give 0x0A, so with major 1
    // the text is V1.0A.
    const QString version = QStringLiteral("V%1.%2").arg(image.major).arg(ByteToHex(image.minor1 * 16 + image.minor2));
    return image.FirmwareIsKxc
        ? QStringLiteral("Erase and reprogram KXC at address %1H with %2?").arg(ByteToHex(address), version)
        : QStringLiteral("Erase and reprogram KXB at the boot loader with %1?").arg(version);
}

QString FirmwareUpdate::TargetText(bool kxc, int portNumber, int address, bool bootLoaderAnswered)
{
    const QString port = QStringLiteral("COM%1").arg(portNumber);
    const QString kxcAt = QStringLiteral("KXC at address %1H").arg(ByteToHex(address));
    if (bootLoaderAnswered)
        return kxc ? QStringLiteral("Writes to the boot loader of the %1 on %2 (it answered)").arg(kxcAt, port)
                   : QStringLiteral("Writes to the KXB boot loader on %1 (it answered)").arg(port);
    return kxc ? QStringLiteral("Writes to the %1 on %2").arg(kxcAt, port)
               : QStringLiteral("Writes to the KXB waiting in its boot loader on %1").arg(port);
}

QString FirmwareUpdate::LostText(const QString& portText)
{
    return QStringLiteral("Update failed: ") + portText;
}

void FirmwareUpdate::SecondLinkLost(const QString& text)
{
    if (!m_running)
        return;
    // The status must be set before portLost goes out, because the update window's slot shows
    // status() in its error box.
    fail(LostText(text));
    emit portLost(text);
}

void FirmwareUpdate::fail(const QString& text)
{
    setPhase(PhaseFailed);
    setStatus(text, Colour::Red);
    finish(false);
}

// m_running goes down first, so anything the link still reports while closing is ignored and slots
// of finished() see running() as false.
void FirmwareUpdate::finish(bool success)
{
    m_running = false;
    m_link.close();
    if (success)
        emit userMessage(m_image.FirmwareIsKxc ? MsgKindKxcUpdated : MsgKindKxbUpdated);
    emit finished(success);
}

}  // namespace kx
