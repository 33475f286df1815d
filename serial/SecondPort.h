// The second serial link (the main window owns one, kxctl makes its own). It
// carries the recorder's and the firmware updater's traffic (never both at
// once): it gathers reply bytes into one shared buffer, decides when a reply
// is complete by each user's rules, detects time-outs, sets
// LinkTiming::SecondLinkResult and calls the user's reply handler. It never
// sends by itself; the users open the port, send through
// sendRecorderRequest()/sendFirmwareRequest() and close it.
#pragma once

#include "SecondLinkUser.h"
#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <array>
#include <cstdint>

namespace kx {

class SecondPort : public QObject {
    Q_OBJECT
public:
    static constexpr int BufferSize = 100;
    // SecondLinkResult values set by the link.
    static constexpr int ResultComplete = 0;
    static constexpr int ResultTimeout = 15;
    // Erase step: extra ticks grow by this after each erase time-out, up to twice.
    static constexpr int EraseExtraStep = 1080;
    static constexpr int EraseExtraLimit = 2160;

    SecondPort(SerialPort& port, CommSettings& settings, LinkTiming& timing, QObject* parent = nullptr);

    SerialPort& port() { return m_port; }
    CommSettings& settings() { return m_settings; }
    LinkTiming& timing() { return m_timing; }

    void setRecorderUser(SecondLinkUser* user) { m_recorder = user; }
    void setFirmwareUser(SecondLinkUser* user) { m_firmware = user; }

    // Opens the port, when it is closed, with `line` (or the program's line
    // settings) and takes the port lock for `owner`; creates the two timer
    // triggers on first use. False when the port cannot be opened: the lock
    // is then left free and port().errorString() holds the reason.
    bool open(int owner);
    bool open(int owner, const LineSettings& line);
    // Closes the port and frees the lock if one of the link's users holds it.
    // An exchange in flight is forgotten.
    void close();
    bool isOpen() const { return m_port.isOpen(); }

    // Recorder: empties the buffer, arms RecorderTrigger with
    // RecorderTimeoutTicks, sends the frame in one block, sets RecorderWaiting.
    void sendRecorderRequest(const QByteArray& frame);
    // Firmware updater: FirmwareRxCount = 0, arms FirmwareTrigger with
    // FirmwareTimeoutTicks (set it first), sends the frame in one block.
    void sendFirmwareRequest(const QByteArray& frame);

    // The shared reply buffer; bytes beyond the 100th of one reply are read
    // from the port and dropped, the counts stay at 100.
    const std::array<uint8_t, BufferSize>& buffer() const { return SecondLinkBuffer; }
    QByteArray recorderReply() const;
    QByteArray firmwareReply() const;

    std::array<uint8_t, BufferSize> SecondLinkBuffer {};
    bool RecorderWaiting = false;
    int RecorderRxCount = 0;
    int FirmwareRxCount = 0;
    // Owned and advanced by the firmware updater; only read here.
    int FirmwarePhase = 0;
    int RecorderTrigger = 0;
    int FirmwareTrigger = 0;

private:
    void onData(int count);
    void onTrigger(int handle);
    void onPortLost(const QString& text);
    void storeRecorderByte(uint8_t c);
    void storeFirmwareByte(uint8_t c);
    void finishRecorder(int result);
    void finishFirmware(int result);

    SerialPort& m_port;
    CommSettings& m_settings;
    LinkTiming& m_timing;
    SecondLinkUser* m_recorder = nullptr;
    SecondLinkUser* m_firmware = nullptr;
    // A firmware exchange is in flight: its handler runs once per request,
    // even when bytes trickle in after the reply was found complete.
    bool m_firmwareWaiting = false;
};

}  // namespace kx
