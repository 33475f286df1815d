// One simulated controller: station address, family, firmware version, its
// own line settings and framing, a register store with believable values, and
// the behaviour behind the registers (identification, reads and writes with
// the family's exception codes, dump streams, unlock, KXC security, KX3 menu
// attributes, ramp/soak, a thermal model, the KXC line-settings register and
// the boot loader).
#pragma once

#include "BootLoader.h"
#include "KxcSecurity.h"
#include "MenuAttributes.h"
#include "ParameterImage.h"
#include "RampSoakRunner.h"
#include "RegisterLayout.h"
#include "RegisterStore.h"
#include "SimFamily.h"
#include "SimFramer.h"
#include "SimLineSettings.h"
#include "ThermalModel.h"

#include <QByteArray>
#include <array>
#include <optional>

namespace kx {

struct SimControllerConfig {
    int address = 1;
    SimFamily family = SimFamily::KXB;
    int firmwareVersion = 0;  // 0: the family's usual version
    SimLineSettings line;
    bool legacyIdentify = false;     // a KXA that answers 0x67 with its exception form
    bool startInBootLoader = false;  // a KXB waiting in its boot loader
    // A boot loader that fails one step (KXB, KXC): "option" reports other
    // option bytes, "erase" refuses the erase, "write" the fourth record,
    // "verify" the memory checksum. Empty: none.
    QString bootFault;
    std::array<uint16_t, 3> keys = KxcSecurity::DefaultKeys;
    int securityLevel = 8;
    int keyBits = 0b111;
    int eventInputs = 0;  // KX3 event input states, bits 0..2
    // Demo liveliness: switched on cold (near room temperature) at its first
    // use, heating to warmUpSv (tenths, 0 keeps the factory SV) through a
    // lagging sensor so that the PV overshoots and settles; up to noiseTenths
    // of measurement noise on the PV; runProgram starts the ramp/soak program.
    bool warmUp = false;
    int warmUpSv = 0;
    int noiseTenths = 0;
    bool runProgram = false;

    static int DefaultVersion(SimFamily f);
};

// Modbus exception codes the controllers use.
enum SimException {
    ExIllegalFunction = 1,
    ExIllegalAddress = 2,
    ExIllegalData = 3,
    ExIllegalCommand = 4,
    ExIllegalFrame = 11,
    ExTooFewData = 12,
    ExTooManyData = 13,
    ExIllegalAscii = 14,
};

class SimController {
public:
    explicit SimController(const SimControllerConfig& config, qint64 nowMs = 0);

    int address() const { return m_address; }
    SimFamily family() const { return m_family; }
    int firmwareVersion() const { return m_version; }
    // The settings the controller listens with now (the boot loader's own
    // while it runs).
    SimLineSettings line() const;
    SimFramer::Mode framing() const;
    bool inBootLoader() const { return m_boot.active(); }
    const SimControllerConfig& config() const { return m_config; }

    struct Outcome {
        bool answer = false;
        QByteArray reply;  // Modbus: address..data without checksum; boot: the whole frame
        int extraDelayMs = 0;
        bool synchronise = false;  // 0x4722 <- 1: the bus sets the other KXC like this one
    };
    // One request frame addressed to this controller (or a broadcast).
    Outcome handle(const SimFramer::Frame& frame, qint64 nowMs);
    // Called once the reply has been put on the line: a new address and line
    // settings take effect, a KXC told to restart enters its boot loader.
    void afterReply();

    // Moves the thermal model, the ramp/soak program and auto-tuning on.
    void advanceTo(qint64 nowMs);

    // Register access as a request sees it (no security or unlock checks on
    // reads): the value, or nothing when the family lacks the register.
    std::optional<uint16_t> peek(uint16_t reg);
    // A write as a request makes it; returns 0 or the exception code.
    int write(uint16_t reg, uint16_t value);
    // A read as a request makes it; returns 0 or the exception code.
    int read(uint16_t reg, uint16_t* value);

    // Line settings and address (used by the synchronise command and tools).
    void setAddressAndLine(int address, const SimLineSettings& line);
    void setSensorError(int code) { m_sensorError = code; }
    void enterBootLoader();

    RegisterStore& registers() { return m_regs; }
    const RegisterLayout& layout() const { return m_layout; }
    KxcSecurity& security() { return m_security; }
    MenuAttributes& menu() { return m_menu; }
    BootLoader& bootLoader() { return m_boot; }
    ThermalModel& thermal() { return m_thermal; }
    RampSoakRunner& program() { return m_program; }

private:
    QByteArray exception(uint8_t function, int code) const;
    Outcome handleModbus(const SimFramer::Frame& frame);
    int readValue(uint16_t reg, uint16_t* value);
    int writeValue(uint16_t reg, uint16_t value);
    int checkWriteAllowed(uint16_t reg, uint16_t value) const;
    uint16_t computed(uint16_t reg);
    uint16_t statusByte() const;
    uint16_t optionWord() const;
    void setOptionWord(uint16_t value);
    void restoreDefaults();
    void clearPvAdjustment();
    void updateProgramState();
    int valueScale() const;       // register units per degree
    int pvRegister() const;
    bool alarmActive(int i) const;
    bool rampMode() const;
    uint16_t imageRead(uint16_t reg);

    SimControllerConfig m_config;
    SimFamily m_family;
    int m_address;
    int m_version;
    SimLineSettings m_line;
    std::optional<std::pair<int, SimLineSettings>> m_pendingLine;
    bool m_pendingBootEntry = false;

    RegisterStore m_regs;
    RegisterLayout m_layout;
    ParameterImage m_image;
    RampSoakRunner m_program;
    KxcSecurity m_security;
    MenuAttributes m_menu;
    BootLoader m_boot;
    ThermalModel m_thermal;

    bool m_unlocked = false;
    int m_dumpIndex = 0;
    int m_rampIndex = 0;
    int m_sensorError = 0;
    uint16_t m_optionBits = 0;  // option-word bits other than com write / program running
    int m_manual1 = 0, m_manual2 = 0;  // manual outputs, tenths of %
    std::array<int, 7> m_pidSv {1000, 1000, 1000, 1000, 1000, 1000, 1000};
    int m_peakHigh = 250, m_peakLow = 250;
    qint64 m_lastMs = 0;
    bool m_switchedOn = false;  // warm-up controllers: first use seen
    qint64 m_autoTuneEndMs = -1;
    bool m_standbyArmed[3] = {false, false, false};
};

}  // namespace kx
