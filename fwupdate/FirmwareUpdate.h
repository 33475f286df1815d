// The update of a KXB or KXC through its boot loader, over the main window's
// second link. A KXC is first asked, in Modbus ASCII at the program's line
// settings, to enable its flash function and restart into its boot loader
// (a KXC that restarts without answering is accepted); then, at the boot
// loader's 38400 8N1, the option bytes are read, the flash erased, every
// record written and the memory checksum verified. One request is in flight
// at a time; the link calls SecondLinkReply() once per exchange.
#pragma once

#include "FirmwareImage.h"
#include "codec/CommSettings.h"
#include "line/SecondLinkUser.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kx {

class SecondLink;

class FirmwareUpdate : public QObject, public SecondLinkUser {
    Q_OBJECT
public:
    // FirmwarePhase values: 0 and 1 the two Modbus writes, 2 the switch to the
    // boot loader, 3 option bytes, 4 erase, 5 after erase, 6 .. N + 5 the
    // records, then verify, finished and failed.
    enum Phase : int {
        PhaseUnlock = 0,
        PhaseBootEntry = 1,
        PhaseSwitch = 2,
        PhaseOptionBytes = 3,
        PhaseErase = 4,
        PhaseAfterErase = 5,
        PhaseFirstRecord = 6,
        PhaseVerify = 0xFFF0,
        PhaseDone = 0xFFFE,
        PhaseFailed = 0xFFFF,
    };
    enum class Colour { White, Lime, Yellow, Red };

    // Time-outs in ticks of 55 ms.
    static constexpr int ModbusTimeoutTicks = 36;
    static constexpr int ShortTimeoutTicks = 9;
    static constexpr int EraseTimeoutTicks = 1080;
    static constexpr int RecordTimeoutTicks = 180;
    static constexpr int VerifyTimeoutTicks = 36;
    static const LineSettings BootLoaderLine;  // 38400 8N1

    explicit FirmwareUpdate(SecondLink& link, QObject* parent = nullptr);
    ~FirmwareUpdate() override;

    // UPDATE: sets up the port and sends the first request. False when the
    // port cannot be had; status() then tells why.
    bool start(const FirmwareImage& image, int address);
    bool running() const { return m_running; }
    int phase() const;

    QString status() const { return m_status; }
    Colour statusColour() const { return m_colour; }
    int progress() const { return m_progress; }

    // How long the KXC is given to restart into its boot loader, in ms (the
    // display time of the message window).
    void setRestartPauseMs(int ms) { m_restartPauseMs = ms; }

    // The request of `phase` (a record phase takes record phase - 6).
    static QByteArray Request(int phase, const FirmwareImage& image, int address);
    // The bar for `phase` with N records.
    static int ProgressFor(int phase, int records);

    void SecondLinkReply() override;
    // The port's device went away: the update has failed, whatever phase it
    // was in; nothing more is sent.
    void SecondLinkLost(const QString& text) override;
    // The time-out of the option-byte read, when nothing has answered: a KXB
    // not waiting in its boot loader, or no KXC at the address (or one that
    // answered the Modbus writes but not from its boot loader).
    static QString NobodyAnsweredText(bool kxc, int address, bool modbusAnswered);
    // Why a KXC cannot be updated on an RTU line (`settings`), and what to do.
    static QString AsciiLineNeededText(const CommSettings& settings);
    // The question UPDATE asks once before the controller is erased.
    static QString ConfirmText(const FirmwareImage& image, int address);
    // The controller an update writes to, as the window names it: the port
    // and, for a KXC, its address; once the boot loader answered with the
    // option bytes, that it is the one talking.
    static QString TargetText(bool kxc, int portNumber, int address, bool bootLoaderAnswered);
    // The status of an update cut by a lost port.
    static QString LostText(const QString& portText);

signals:
    void statusChanged(const QString& text, kx::FirmwareUpdate::Colour colour);
    void progressChanged(int percent);
    // The boot loader answered the option-byte read as a boot loader must:
    // the records go to the controller it belongs to.
    void bootLoaderAnswered();
    // The message window of kind `kind` (an UpdateMessageKind) is to be shown.
    void userMessage(int kind);
    // The update ended: the port is closed and the lock free again.
    void finished(bool success);
    // The port's device went away during the update ("COM3 (/dev/ttyUSB0)
    // was lost"); finished(false) came first.
    void portLost(const QString& text);

private:
    void sendNext();
    void sendRequest();
    void fail(const QString& text);
    void finish(bool success);
    void setStatus(const QString& text, Colour colour);
    void setPhase(int phase);
    int timeoutFor(int phase) const;

    SecondLink& m_link;
    FirmwareImage m_image;
    int m_address = 1;
    bool m_running = false;
    bool m_modbusAnswered = false;  // the KXC answered a Modbus write of this run
    QByteArray m_request;
    QString m_status;
    Colour m_colour = Colour::White;
    int m_progress = 0;
    int m_restartPauseMs = 3000;
    int m_run = 0;  // bumped per start, so a pause of an earlier run is dropped
};

}  // namespace kx
