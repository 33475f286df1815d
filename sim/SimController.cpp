/*
 * Simulates one controller, from its registers to the process it heats. handle first moves the
 * process on to the present, then passes the frame to the boot loader or to the Modbus functions.
 * These go through read and write, which resolve KX3 aliases before the access checks; values
 * flagged as computed are worked out on each read from the thermal model, the program and the
 * settings. m_lastMs is the one clock for all of it. Line changes and boot entry are only noted
 * during a request, and the caller must run afterReply to put them into effect.
 */
#include "SimController.h"

#include "FamilyRegisters.h"
#include "codec/KxConstants.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// Registers a restricted KXC (level below 4) still lets anyone read.
bool RestrictedReadable(uint16_t reg)
{
    return reg == 0x4700 || reg == 0x4701 || reg == 0x4728 || reg == 0x4751;
}

constexpr int AutoTuneMs = 60'000;

}  // namespace

int SimControllerConfig::DefaultVersion(SimFamily f)
{
    switch (f) {
    case SimFamily::KXA: return 0x0320;
    case SimFamily::KXB: return 0x0150;
    case SimFamily::KXC: return 0x0210;
    case SimFamily::KX3: return 0x0172;
    }
    return 0x0100;
}

SimController::SimController(const SimControllerConfig& config, qint64 nowMs)
    : m_config(config),
      m_family(config.family),
      m_address(config.address),
      m_version(config.firmwareVersion ? config.firmwareVersion : SimControllerConfig::DefaultVersion(config.family)),
      m_line(config.line),
      m_layout(RegisterLayout::For(config.family)),
      m_image(config.family),
      m_program(config.family == SimFamily::KX3),
      m_security(config.keys, config.securityLevel, config.keyBits),
      m_lastMs(nowMs)
{
    // Has to come before everything below, because RegisterStore::set does nothing for a register
    // that is not defined yet.
    FamilyRegisters::Define(m_regs, m_family, m_version);
    if (m_family == SimFamily::KX3)
        m_optionBits = 0x0100;  // retransmission inverted off, program in minutes
    // A factory program so that "Run" in ramp/soak mode shows something:
    // heat to 100.0 in 10 min, hold 20 min, up to 150.0, hold, cool down.
    const int steps[5][2] = {{1000, 10}, {1000, 20}, {1500, 10}, {1500, 15}, {300, 30}};
    // Defined rather than set, so these values count as initial ones and restoreDefaults brings
    // this program back.
    for (int s = 0; s < 5; ++s) {
        m_regs.define(m_program.svRegister(0, s), steps[s][0], -1999, 9999, RegSigned);
        m_regs.define(m_program.timeRegister(0, s), steps[s][1], 0, 900);
    }
    // Steps count from 0, so 4 names the fifth and last row of the table.
    m_regs.define(m_program.lastStepRegister(0), 4, 0, m_program.steps() - 1);
    if (config.startInBootLoader && m_family == SimFamily::KXB)
        m_boot.enter();
    if (config.bootFault == u"option")
        m_boot.optionByte2 = uint8_t(~m_boot.optionByte2);
    else if (config.bootFault == u"erase")
        m_boot.eraseStatus = 0x20;
    else if (config.bootFault == u"write")
        m_boot.refuseRecord = 3;
    else if (config.bootFault == u"verify")
        m_boot.corruptFlash = true;
    if (config.warmUp) {
        // Spreads the starting temperatures so that stations can be told apart: address 1 starts
        // at 22.2, address 5 at 25.0, address 6 at 21.5 again.
        m_thermal.setPv(21.5 + 0.7 * (config.address % 6));
        m_thermal.sensorLag = 20.0;
        m_thermal.tau = 90.0;
        // warmUpSv is in tenths: 1000 becomes 1000 at scale 10 and 100 at scale 1. set leaves the
        // initial value alone, so restoreDefaults goes back to the factory SV, not to this one.
        if (config.warmUpSv != 0)
            m_regs.set(m_layout.sv, uint16_t(config.warmUpSv * valueScale() / 10));
    }
    // Only the registers are prepared here. With warmUp on, the first advanceTo starts the
    // program, so that its time runs from switch-on.
    if (config.runProgram) {
        if (m_family == SimFamily::KX3)
            m_regs.set(0x1120, 2);
        else
            m_regs.set(m_layout.ctrlMethod, 3);
        m_regs.set(m_layout.runStop, 1);
    }
}

SimLineSettings SimController::line() const
{
    // m_line is kept while the boot loader runs, so the controller returns to its former settings
    // once the loader is no longer active.
    return m_boot.active() ? SimLineSettings::BootLoader() : m_line;
}

SimFramer::Mode SimController::framing() const
{
    if (m_boot.active())
        return SimFramer::Mode::Boot;
    return m_line.rtu ? SimFramer::Mode::Rtu : SimFramer::Mode::Ascii;
}

// Works at once, unlike a write to 0x470B, which waits for afterReply. The bus uses it on stations
// that have no reply of their own under way.
void SimController::setAddressAndLine(int address, const SimLineSettings& line)
{
    m_address = address;
    m_line = line;
}

void SimController::enterBootLoader()
{
    m_boot.enter();
    m_unlocked = false;
}

QByteArray SimController::exception(uint8_t function, int code) const
{
    QByteArray r;
    r.append(char(m_address));
    r.append(char(function | 0x80));
    r.append(char(code));
    return r;
}

SimController::Outcome SimController::handle(const SimFramer::Frame& frame, qint64 nowMs)
{
    // Must come first: the writes below take m_lastMs as the present when they start a program or
    // an autotune.
    advanceTo(nowMs);
    if (m_boot.active()) {
        Outcome o;
        const BootLoader::Reply r = m_boot.handle(frame.body);
        // An empty answer from the boot loader means silence on the line, not an empty frame.
        o.answer = !r.bytes.isEmpty();
        o.reply = r.bytes;
        o.extraDelayMs = r.extraDelayMs;
        // The new firmware reports its own version from now on.
        if (r.finished && m_boot.installedVersion() >= 0)
            m_version = m_boot.installedVersion();
        return o;
    }
    return handleModbus(frame);
}

SimController::Outcome SimController::handleModbus(const SimFramer::Frame& frame)
{
    Outcome o;
    const QByteArray& b = frame.body;
    const bool broadcast = !b.isEmpty() && uint8_t(b[0]) == 0;
    o.answer = !broadcast;
    // With fewer than two bytes there is no function code to echo, so the exception then carries
    // 0x80.
    if (frame.formatError) {
        o.reply = exception(b.size() >= 2 ? uint8_t(b[1]) : 0, frame.formatError);
        return o;
    }
    const uint8_t fn = uint8_t(b[1]);
    auto word = [&](int i) { return uint16_t(uint8_t(b[i]) << 8 | uint8_t(b[i + 1])); };
    // Callers have already found the size to differ from the expected one, so whatever is not too
    // short is too long.
    auto sizeError = [&](int expected) {
        return b.size() < expected ? ExTooFewData : ExTooManyData;
    };

    switch (fn) {
    case 0x03:
    case 0x67: {
        if (b.size() != 6) {
            o.reply = exception(fn, sizeError(6));
            break;
        }
        // Leaving before any register is read matters here, since reading a stream register moves
        // its index on.
        if (broadcast) {
            o.answer = false;
            break;
        }
        const uint16_t start = word(2), count = word(4);
        QByteArray r;
        r.append(char(m_address));
        r.append(char(fn));
        if (fn == 0x67) {
            if (m_config.legacyIdentify && m_family == SimFamily::KXA) {
                o.reply = exception(fn, ExIllegalFunction);
                break;
            }
            // Identification is one block of three words at 0x0012: the constant 2, the family
            // code and the version. Asking for two words returns the first two in four data bytes.
            if (start != 0x0012) {
                o.reply = exception(fn, ExIllegalAddress);
                break;
            }
            if (count < 1 || count > 3) {
                o.reply = exception(fn, ExIllegalData);
                break;
            }
            const uint16_t words[3] = {2, uint16_t(SimFamilyCode(m_family)), uint16_t(m_version)};
            r.append(char(2 * count));
            for (int i = 0; i < count; ++i) {
                r.append(char(words[i] >> 8));
                r.append(char(words[i] & 0xFF));
            }
            o.reply = r;
            break;
        }
        // Sixteen words fill the program's 100-byte reply buffer in ASCII.
        if (count < 1 || count > 16) {
            o.reply = exception(fn, ExIllegalData);
            break;
        }
        r.append(char(2 * count));
        int err = 0;
        // The first failing register turns the whole reply into an exception, but stream registers
        // read before it have already moved on.
        for (int i = 0; i < count && !err; ++i) {
            uint16_t v = 0;
            err = read(uint16_t(start + i), &v);
            r.append(char(v >> 8));
            r.append(char(v & 0xFF));
        }
        o.reply = err ? exception(fn, err) : r;
        break;
    }
    case 0x06: {
        if (b.size() != 6) {
            o.reply = exception(fn, sizeError(6));
            break;
        }
        const int err = write(word(2), word(4));
        o.reply = err ? exception(fn, err) : b;
        // Set for a broadcast as well: the bus looks at this flag whether or not an answer goes
        // out.
        if (!err && word(2) == 0x4722 && m_family == SimFamily::KXC)
            o.synchronise = true;
        break;
    }
    case 0x10: {
        // Seven bytes come before the data, so writing two registers takes a byte count of 4 and a
        // body of 11 bytes.
        if (b.size() < 7 || b.size() != 7 + uint8_t(b[6])) {
            o.reply = exception(fn, b.size() < 7 || b.size() < 7 + uint8_t(b[6]) ? ExTooFewData : ExTooManyData);
            break;
        }
        const uint16_t start = word(2), count = word(4);
        if (count < 1 || count > 16 || uint8_t(b[6]) != 2 * count) {
            o.reply = exception(fn, ExIllegalData);
            break;
        }
        // Registers are written one by one and not rolled back, so after an exception the ones
        // before the failing register keep their new values. The unlock covers only the first of
        // them, because write clears it.
        int err = 0;
        for (int i = 0; i < count && !err; ++i)
            err = write(uint16_t(start + i), word(7 + 2 * i));
        o.reply = err ? exception(fn, err) : b.left(6);
        break;
    }
    default:
        o.reply = exception(fn, ExIllegalFunction);
        break;
    }
    if (broadcast)
        o.answer = false;
    return o;
}

void SimController::afterReply()
{
    // The address and line settings change together, so the station is never reachable under a mix
    // of old and new.
    if (m_pendingLine) {
        m_address = m_pendingLine->first;
        m_line = m_pendingLine->second;
        m_pendingLine.reset();
    }
    if (m_pendingBootEntry) {
        m_pendingBootEntry = false;
        enterBootLoader();
    }
}

// Reads for internal use, without access checks and without side effects. A register the family
// lacks gives nullopt, which callers can tell from a stored 0.
std::optional<uint16_t> SimController::peek(uint16_t reg)
{
    uint16_t v = 0;
    const uint16_t target = m_family == SimFamily::KX3 && FamilyRegisters::Kx3Alias(reg) ? FamilyRegisters::Kx3Alias(reg) : reg;
    if (!m_regs.has(target))
        return std::nullopt;
    const RegisterStore::Entry* e = m_regs.entry(target);
    // Besides moving the index, computing the dump stream would build the image, and the image is
    // built through this method, so this test also keeps the two from calling each other without
    // end.
    if (target == m_layout.dumpStream || target == 0x474C || target == m_layout.rampStream)
        return uint16_t(0);  // reading a stream would move it on
    v = (e->flags & RegComputed) ? computed(target) : e->value;
    return v;
}

// Returns 0 on success or the Modbus exception code, in which case the value stays 0.
int SimController::read(uint16_t reg, uint16_t* value)
{
    *value = 0;
    if (m_family == SimFamily::KX3 && FamilyRegisters::Kx3Alias(reg))
        reg = FamilyRegisters::Kx3Alias(reg);
    return readValue(reg, value);
}

int SimController::readValue(uint16_t reg, uint16_t* value)
{
    const RegisterStore::Entry* e = m_regs.entry(reg);
    // Existence is checked before permission, so a missing register reports an illegal address
    // even on a restricted KXC.
    if (!e || (e->flags & RegWriteOnly))
        return ExIllegalAddress;
    if (m_family == SimFamily::KXC && m_security.restricted() && !RestrictedReadable(reg))
        return ExIllegalCommand;
    // The KXA hands out its parameter image only after the unlock word.
    if (m_family == SimFamily::KXA && (reg == 0x472F || reg == 0x474C) && !m_unlocked)
        return ExIllegalCommand;
    *value = (e->flags & RegComputed) ? computed(reg) : e->value;
    return 0;
}

int SimController::write(uint16_t reg, uint16_t value)
{
    if (m_family == SimFamily::KX3 && FamilyRegisters::Kx3Alias(reg))
        reg = FamilyRegisters::Kx3Alias(reg);
    // A refused write uses the unlock up too, since the flag is cleared whatever err says. Reads
    // leave it open, and so does a wrong word sent to the version register after a right one.
    const bool unlockWrite = reg == m_layout.version;
    const int err = writeValue(reg, value);
    // The unlock word opens the next write only, whatever that write is.
    if (!unlockWrite)
        m_unlocked = false;
    return err;
}

// The first failing test decides the exception code: existence, read-only, permission, unlock,
// then range. Nothing is changed here.
int SimController::checkWriteAllowed(uint16_t reg, uint16_t value) const
{
    const RegisterStore::Entry* e = m_regs.entry(reg);
    if (!e)
        return ExIllegalAddress;
    if (e->flags & RegReadOnly)
        return ExIllegalCommand;
    const bool kxc = m_family == SimFamily::KXC;
    // These registers skip the general write permission because they are the way to obtain more
    // rights. writeValue tests their values itself, for example against the unlock word or the
    // stored keys.
    const bool service = reg == m_layout.version || reg == m_layout.clearCmd
                      || (kxc && (reg == 0x470B || reg == 0x4722 || (reg >= 0x106B && reg <= 0x1070)));
    if (kxc && !service) {
        // From level 8 on every KXC register passes this test. Below that only the SV, if the
        // security settings allow it, and from level 4 the autotune can be written.
        if (m_security.level() < 8) {
            const bool sv = reg == m_layout.sv && m_security.mayWriteSv();
            const bool at = reg == m_layout.autoTune && m_security.level() >= 4;
            if (!sv && !at)
                return ExIllegalCommand;
        }
    }
    // The option word stays open next to comWrite because its bit 0 sets comWrite; with both
    // closed, a master could not switch writing on.
    if (!kxc && !service && m_regs.get(m_layout.comWrite) != 1 && reg != m_layout.comWrite
        && reg != m_layout.optionWord)
        return ExIllegalCommand;
    if ((e->flags & RegNeedsUnlock) && !m_unlocked)
        return ExIllegalCommand;
    // Computed registers skip the stored range, so their branches in writeValue have to check
    // limits themselves, as the outputs do with 1000.
    if (!(e->flags & RegComputed) && !m_regs.inRange(reg, value))
        return ExIllegalData;
    Q_UNUSED(value);
    return 0;
}

// Returns 0 or an exception code. Branches with a meaning of their own return early; a value that
// passes all of them is stored in the register near the end. The image download calls this
// directly, past the alias lookup and the clearing of the unlock in write.
int SimController::writeValue(uint16_t reg, uint16_t value)
{
    if (const int err = checkWriteAllowed(reg, value))
        return err;
    const int16_t sv16 = int16_t(value);
    const bool kxc = m_family == SimFamily::KXC, kx3 = m_family == SimFamily::KX3;

    // Registers whose write means more than storing the value.
    if (reg == m_layout.version) {
        if (value != UnlockWord)
            return ExIllegalData;
        m_unlocked = true;
        return 0;
    }
    if (reg == m_layout.restoreCmd) {
        if (value != UnlockWord)
            return ExIllegalData;
        restoreDefaults();
        return 0;
    }
    if (reg == m_layout.clearCmd) {
        if (kxc && value == BootLoaderEntryWord) {
            if (!m_unlocked)
                return ExIllegalCommand;
            // Only noted here, so that the echo of this write still goes out in Modbus framing
            // before the boot loader takes over.
            m_pendingBootEntry = true;
            return 0;
        }
        // A wrong word reports illegal data even when locked; the right word without a preceding
        // unlock reports an illegal command.
        if (value != UnlockWord || !m_unlocked)
            return value != UnlockWord ? ExIllegalData : ExIllegalCommand;
        clearPvAdjustment();
        return 0;
    }
    if (kxc && reg >= 0x106B && reg <= 0x106D)
        return m_security.levelKey(reg - 0x106B, value) == KxcSecurity::Result::Changed ? 0 : ExIllegalData;
    if (kxc && reg >= 0x106E && reg <= 0x1070)
        return m_security.switchKey(reg - 0x106E, value) == KxcSecurity::Result::Changed ? 0 : ExIllegalData;
    if (kxc && reg == 0x470B) {
        SimLineSettings s;
        // The high byte is the new address and the low byte the line settings: 0x0502 asks for
        // station 5 with settings byte 0x02. Nothing is noted unless both are valid.
        const int address = value >> 8;
        if (address < 1 || address > 247 || !SimLineSettings::FromCommByte(value & 0xFF, &s))
            return ExIllegalData;
        m_pendingLine = std::make_pair(address, s);
        return 0;
    }
    // Nothing is stored. The function 06 branch in handleModbus sees the success and asks the bus
    // to renumber.
    if (kxc && reg == 0x4722)
        return value == 1 ? 0 : ExIllegalData;
    if (reg == m_layout.optionWord) {
        setOptionWord(value);
        return 0;
    }
    if (reg == 0x474C && m_family == SimFamily::KXB) {
        // One word carries one image byte, index high and data low: 0x0C19 puts 0x19 at index 12.
        m_image.writeByte(value >> 8, uint8_t(value), [this](uint16_t r) { return imageRead(r); },
                          [this](uint16_t r, uint16_t v) {
                              // A byte that makes a register's value invalid is
                              // kept in the image but leaves the register alone.
                              if (r == 0x4717)
                                  setOptionWord(v);
                              else if (m_regs.has(r))
                                  writeValue(r, v);
                          });
        return 0;
    }
    // This register takes whole percent while the manual output is kept in tenths, so 45 becomes
    // 450.
    if (m_family == SimFamily::KXA && reg == 0x472A) {
        if (value > 100)
            return ExIllegalData;
        m_manual1 = value * 10;
        return 0;
    }
    // The value goes to the manual setting, not to the register: reading the register back gives
    // the output the thermal model really produces.
    if (reg == m_layout.out1 || reg == m_layout.out2) {
        if (value > 1000)
            return ExIllegalData;
        (reg == m_layout.out1 ? m_manual1 : m_manual2) = value;
        return 0;
    }
    if (m_family == SimFamily::KXB && reg == 0x1017) {
        // For input types below 13 this register is another view of option bit 0x10; from 13 on it
        // holds a value of its own. computed makes the same distinction, so both must change
        // together.
        if (m_regs.get(m_layout.inputType) < 13) {
            if (value > 1)
                return ExIllegalData;
            m_optionBits = uint16_t((m_optionBits & ~0x10) | (value ? 0x10 : 0));
        } else {
            m_regs.set(reg, value);
        }
        return 0;
    }
    if (kx3 && reg == 0x475F) {
        // Register 0x4756 picks the slot, and anything above 6 uses slot 6, which keeps the index
        // inside the array.
        m_pidSv[std::min<int>(m_regs.get(0x4756), 6)] = sv16;
        return 0;
    }
    if (kx3 && reg == 0x1129)
        return value == 1 ? 0 : ExIllegalData;
    if (kx3 && reg == 0x112A)
        return m_menu.write112A(value) ? 0 : ExIllegalData;
    if (kx3 && reg == 0x112B)
        return m_menu.write112B(value) ? 0 : ExIllegalData;
    if (reg == m_layout.sv) {
        if (kx3 && m_regs.get(0x1120) >= 2)
            return ExIllegalCommand;  // the program or the remote input sets the SV
        // The range registers narrow the SV further than its stored range, and they are compared
        // as signed, so a low limit of 0xFF38 means -200.
        const int lo = int16_t(m_regs.get(m_layout.rangeLo)), hi = int16_t(m_regs.get(m_layout.rangeHi));
        if (sv16 < lo || sv16 > hi)
            return ExIllegalData;
    }
    if (reg == m_layout.lock && m_family == SimFamily::KXA) {
        // The KXA keeps its lock as 0, 2 or 4 and reports it that way: 1 is
        // "lock all", while "not SV" arrives as 11 from the page and as 2
        // from a parameter image.
        uint16_t stored;
        if (value == 0)
            stored = 0;
        else if (value == 1)
            stored = 2;
        else if (value == 2 || value == 11)
            stored = 4;
        else
            return ExIllegalData;
        // The values survive a round trip through the image: "not SV" is stored as 4, imageRead
        // hands out 2, and 2 written back becomes 4 again.
        m_regs.set(reg, stored);
        return 0;
    }
    if (reg == m_layout.lock) {
        const bool ok = kx3 ? value <= 2 : (value <= 1 || value == 11);
        if (!ok)
            return ExIllegalData;
    }
    if (m_family == SimFamily::KXA && reg == m_layout.heatCool && value > 3)
        return ExIllegalData;
    // With option bit 0x10 set the range limits must lie within -999 to 9999, so -1000 is refused
    // here even if the register's own range accepts it.
    if (m_family == SimFamily::KXB && (m_optionBits & 0x10)
        && (reg == m_layout.rangeHi || reg == m_layout.rangeLo) && (sv16 > 9999 || sv16 < -999))
        return ExIllegalData;
    // The steps below read this register back through the store, so they have to follow the set.
    m_regs.set(reg, value);

    // -1 means that no autotune is under way, so writing 0 cancels a running one without touching
    // the PID values.
    if (reg == m_layout.autoTune)
        m_autoTuneEndMs = value ? m_lastMs + AutoTuneMs : -1;
    if (reg == m_layout.runStop || reg == m_layout.ctrlMethod || (kx3 && reg == 0x1120))
        updateProgramState();
    return 0;
}

void SimController::setOptionWord(uint16_t value)
{
    m_regs.set(m_layout.comWrite, value & 1);
    if (m_family == SimFamily::KXA) {
        // The KXA packs heat/cool into bits 2 and 3: 0x0B switches writing on, sets heatCool to 2
        // and keeps option bit 0x2.
        m_regs.set(m_layout.heatCool, (value >> 2) & 3);
        m_optionBits = value & 0x2;
    } else {
        // Bit 5 reports a running program and cannot be set from outside.
        m_optionBits = value & ~0x21 & 0x1FDE;
    }
}

uint16_t SimController::optionWord() const
{
    // Bit 0 comes from comWrite itself, so the option word and that register cannot disagree.
    const uint16_t com = m_regs.get(m_layout.comWrite) & 1;
    if (m_family == SimFamily::KXA)
        return uint16_t(com | m_optionBits | (m_regs.get(m_layout.heatCool) & 3) << 2);
    return uint16_t(com | m_optionBits | (m_program.running() ? 0x20 : 0));
}

// Resets registers, image, menu and option bits, and stops the program. Address, line settings,
// security and the process temperature stay as they are, so the master can go on talking to the
// station.
void SimController::restoreDefaults()
{
    const uint16_t keepVersion = m_regs.get(m_layout.version);
    m_regs.restoreInitial();
    m_regs.set(m_layout.version, keepVersion);
    m_image.resetRaw();
    m_menu.reset();
    m_optionBits = m_family == SimFamily::KX3 ? 0x0100 : 0;
    m_program.stop();
}

void SimController::clearPvAdjustment()
{
    m_regs.set(m_layout.pvOffset, 0);
    // The span may overlap registers that hold settings or commands. With the default layout
    // 0x4730 and 0x4731 are passed over and 0x4732 to 0x4738 are cleared where they exist.
    for (uint16_t r = m_layout.calibFirst; r <= m_layout.calibLast; ++r)
        if (r != m_layout.outputType1 && r != m_layout.restoreCmd && r != m_layout.clearCmd
            && r != 0x4731 && m_regs.has(r))
            m_regs.set(r, 0);
}

uint16_t SimController::imageRead(uint16_t reg)
{
    if (reg == m_layout.optionWord)
        return optionWord();
    // The image carries the KXA lock as its list index, which a download
    // writes back as it stands.
    if (m_family == SimFamily::KXA && reg == m_layout.lock)
        return uint16_t(m_regs.get(reg) / 2);
    // Registers the family lacks appear as 0 in the image.
    return peek(reg).value_or(0);
}

// Register counts per unit of temperature or input. On a KXB or KX3 a PV of 25 reads 250 with
// decimalPoint 0 and a unit below 2, 25 with a higher unit, and 2500 with decimalPoint 2.
int SimController::valueScale() const
{
    if (m_family == SimFamily::KXA || m_family == SimFamily::KXC)
        return 10;
    const int dp = m_regs.get(m_layout.decimalPoint);
    if (dp == 0)
        return m_regs.get(m_layout.unit) < 2 ? 10 : 1;
    return dp == 2 ? 100 : dp == 3 ? 1000 : 10;
}

int SimController::pvRegister() const
{
    // The offset is in tenths whatever the display scale, so 15 adds 1.5 before scaling.
    const double offset = int16_t(m_regs.get(m_layout.pvOffset)) / 10.0;
    double noise = 0;
    if (m_config.noiseTenths > 0) {
        // Steady for 400 ms at a time, different for every station.
        const quint32 h = quint32(m_lastMs / 400) * 2654435761u ^ quint32(m_address) * 40503u;
        // A setting of 3 gives a remainder of 0 to 6 and so noise from -3 to 3 tenths. It depends
        // only on time slot and address, so the PV and the alarms worked out at one moment agree.
        noise = int((h >> 13) % quint32(2 * m_config.noiseTenths + 1)) - m_config.noiseTenths;
    }
    return int(std::lround((m_thermal.pv() + offset + noise / 10.0) * valueScale()));
}

bool SimController::rampMode() const
{
    if (m_family == SimFamily::KX3)
        return m_regs.get(0x1120) == 2;
    return m_regs.get(m_layout.ctrlMethod) == 3;
}

void SimController::updateProgramState()
{
    const int rs = m_regs.get(m_layout.runStop);
    // 0, 2 and 4 end the program, 1 starts or resumes it and 3 holds it.
    if (!rampMode() || rs == 0 || rs == 2 || rs == 4) {
        m_program.stop();
        return;
    }
    // The test for a running program lets 1 after 3 resume where it stood instead of starting
    // over. A new start takes the present PV as its starting point.
    if (!m_program.running() && rs == 1) {
        const int startStep = m_family == SimFamily::KX3 ? m_regs.get(0x4760) : 0;
        m_program.start(m_regs, m_regs.get(0x4767), startStep, pvRegister(), m_lastMs);
    }
    m_program.setHeld(rs == 3, m_lastMs);
}

void SimController::advanceTo(qint64 nowMs)
{
    if (m_config.warmUp && !m_switchedOn) {
        // Switched on now: it starts cold instead of having warmed up since
        // the clock's origin.
        m_switchedOn = true;
        // Set before the program starts, because its start time is taken from m_lastMs.
        m_lastMs = nowMs;
        if (m_config.runProgram)
            updateProgramState();
        return;
    }
    // Repeated calls within one millisecond, or a clock that steps back, change nothing.
    if (nowMs <= m_lastMs)
        return;
    const double seconds = (nowMs - m_lastMs) / 1000.0;
    // Moved on even in the boot loader, so the time spent there is skipped and not made up in one
    // long step afterwards.
    m_lastMs = nowMs;
    if (m_boot.active())
        return;

    if (m_program.running() && !m_program.advanceTo(m_regs, nowMs)) {
        // End holds the last SV with the program stopped; a Stop link stops control.
        m_regs.set(m_layout.runStop, m_program.stoppedByLink() ? 0 : 2);
    }
    // A finished autotune writes fixed PID values; pb is in tenths, so 82 reaches the thermal
    // model as 8.2.
    if (m_autoTuneEndMs >= 0 && nowMs >= m_autoTuneEndMs) {
        m_autoTuneEndMs = -1;
        m_regs.set(m_layout.autoTune, 0);
        m_regs.set(m_layout.pb, 82);
        m_regs.set(m_layout.ti, 180);
        m_regs.set(m_layout.td, 45);
    }

    const int scale = valueScale();
    ThermalModel::Inputs in;
    const int rs = m_regs.get(m_layout.runStop);
    // 2 still counts as running because an ended program leaves runStop there and goes on holding
    // its last SV; 0 and 4 switch control off.
    in.running = rs >= 1 && rs <= 3;
    // The program's SV is in register counts like the stored one, so both are divided: 1000 at
    // scale 10 is 100.0.
    in.sv = (m_program.running() ? m_program.sv() : double(int16_t(m_regs.get(m_layout.sv)))) / scale;
    int method = m_regs.get(m_layout.ctrlMethod);
    if (m_family != SimFamily::KX3 && method == 3)
        method = 0;  // ramp/soak drives the SV, PID the output
    in.method = method;
    in.pb = m_regs.get(m_layout.pb) / 10.0;
    in.ti = m_regs.get(m_layout.ti);
    // A stored 0 becomes 0.1, so on/off control keeps a small band and does not switch at a single
    // point.
    in.hysteresis = std::max(0.1, double(m_regs.get(m_layout.hyst1)) / scale);
    in.manualOut1 = m_manual1 / 10.0;
    in.manualOut2 = m_manual2 / 10.0;
    const int hc = m_regs.get(m_layout.heatCool);
    // The same heatCool value means different things: 1 gives a KX3 two outputs but a KXB one, and
    // 3 the reverse. The KXC uses 0x471F instead.
    switch (m_family) {
    case SimFamily::KXA:
    case SimFamily::KXB: in.dualOutput = hc >= 2; break;
    case SimFamily::KXC: in.dualOutput = m_regs.get(0x471F) == 1; break;
    case SimFamily::KX3: in.dualOutput = hc == 1 || hc == 2; break;
    }
    if (m_family == SimFamily::KX3)
        in.out1Max = m_regs.get(0x110E) / 10.0;
    m_thermal.advance(seconds, in);

    const int pv = pvRegister();
    m_peakHigh = std::max(m_peakHigh, pv);
    m_peakLow = std::min(m_peakLow, pv);
    for (int i = 0; i < 3; ++i) {
        const uint16_t hiReg = m_layout.alarmHi[i], loReg = m_layout.alarmLo[i];
        // A layout entry of 0 means that the family has no such alarm.
        if (!hiReg)
            continue;
        const int sv = int16_t(m_regs.get(m_layout.sv));
        // Arms the standby alarms once the PV has been inside the band: with SV 1000 and both
        // limits 50, the first PV from 950 to 1050 does it. Until then a cold start raises no
        // alarm in modes 8 to 10.
        if (pv <= sv + int16_t(m_regs.get(hiReg)) && pv >= sv - int16_t(m_regs.get(loReg)))
            m_standbyArmed[i] = true;
    }
}

bool SimController::alarmActive(int i) const
{
    if (m_sensorError || !m_layout.alarmMode[i])
        return false;
    int mode = m_regs.get(m_layout.alarmMode[i]);
    const int pv = pvRegister();
    const int sv = int16_t(m_regs.get(m_layout.sv));
    const int hi = int16_t(m_regs.get(m_layout.alarmHi[i]));
    const int lo = int16_t(m_regs.get(m_layout.alarmLo[i]));
    if (m_family == SimFamily::KX3) {
        // The KX3 list has no reverse band: map it onto the common meanings.
        static const int kMap[20] = {0, 1, 2, 3, 5, 6, 7, 2, 3, -1, 0, 0, 0, 0, 0, 0, -2, 0, 0, 0};
        // KX3 mode 4 becomes 5, mode 9 is off, mode 16 follows the running program, and modes
        // above 19 use the last entry, which is off. No entry maps to 8 to 10, so the KX3 never
        // waits for standby here.
        mode = kMap[std::min(mode, 19)];
        if (mode == -2)
            return m_program.running();
        if (mode < 0)
            return false;
    }
    if (mode >= 8 && mode <= 10) {
        if (!m_standbyArmed[i])
            return false;
        // Once armed, 8, 9 and 10 act like 1, 2 and 3.
        mode -= 7;
    }
    // Modes 1 to 4, 11 and 12 take the limits as distances from the SV, modes 5 to 7 as absolute
    // values. With SV 1000, mode 2 and a limit of 50 trip above 1050, mode 6 and a limit of 1200
    // above 1200.
    switch (mode) {
    case 1: return pv > sv + hi || pv < sv - lo;
    case 2: case 11: return pv > sv + hi;
    case 3: case 12: return pv < sv - lo;
    case 4: return pv >= sv - lo && pv <= sv + hi;
    case 5: return pv > hi || pv < lo;
    case 6: return pv > hi;
    case 7: return pv < lo;
    default: return false;
    }
}

uint16_t SimController::statusByte() const
{
    const bool a1 = alarmActive(0), a2 = alarmActive(1), a3 = m_layout.alarmMode[2] && alarmActive(2);
    const int unit = m_regs.get(m_layout.unit);
    const bool o1 = m_thermal.out1() > 0.05, o2 = m_thermal.out2() > 0.05;
    const bool at = m_regs.get(m_layout.autoTune) != 0;
    // The KXA orders its bits differently: alarm 1, output 1 and unit 0 together give 0x64 here
    // and 0x58 on the other families.
    if (m_family == SimFamily::KXA)
        return uint16_t((a1 ? 0x20 : 0) | (a2 ? 0x10 : 0) | (unit == 1 ? 0x08 : 0) | (unit == 0 ? 0x04 : 0)
                        | (o1 ? 0x40 : 0) | (at ? 0x80 : 0));
    return uint16_t((a3 ? 0x01 : 0) | (a2 ? 0x02 : 0) | (unit == 1 ? 0x04 : 0) | (unit == 0 ? 0x08 : 0)
                    | (a1 ? 0x10 : 0) | (o2 ? 0x20 : 0) | (o1 ? 0x40 : 0) | (at ? 0x80 : 0));
}

// The first match wins, so tests for one family stand before general ones on the same address.
// Reading a stream register moves its index, which is why this method is not const.
uint16_t SimController::computed(uint16_t reg)
{
    const RegisterLayout& l = m_layout;
    const bool kx3 = m_family == SimFamily::KX3;
    if (reg == l.pv) {
        // Outside the KXA a sensor error replaces the PV, code 2 reading as 0x8002. The KXA shows
        // 0 here and puts the code in its pvError register.
        if (m_sensorError && m_family != SimFamily::KXA)
            return uint16_t(0x8000 | m_sensorError);
        return m_sensorError ? 0 : uint16_t(pvRegister());
    }
    if (reg == l.pvError)
        return m_sensorError ? uint16_t(0x8000 | m_sensorError) : 0;
    // The KXA reports whole percent and the others tenths: 45.6 % reads 46 or 456.
    if (reg == l.out1)
        return m_family == SimFamily::KXA ? uint16_t(std::lround(m_thermal.out1()))
                                          : uint16_t(std::lround(m_thermal.out1() * 10));
    if (reg == l.out2)
        return uint16_t(std::lround(m_thermal.out2() * 10));
    if (m_family == SimFamily::KXA && reg == 0x472A)
        return uint16_t(std::lround(m_thermal.out1()));
    if (reg == l.optionWord)
        return optionWord();
    if (reg == l.statusByte)
        return statusByte();
    if (reg == l.statusFlags)
        return m_family == SimFamily::KXA ? 0x01 : 0x81;
    if (reg == l.version)
        return uint16_t(m_version);
    if (reg == l.programRunning)
        return m_program.running() ? 1 : 0;
    if (reg == l.programSv)
        return m_program.running() ? uint16_t(std::lround(m_program.sv())) : m_regs.get(l.sv);
    if (reg == l.coldJunction)
        return uint16_t(std::lround(m_thermal.ambient * 10));
    if (reg == l.inputVoltage)  // thermocouple EMF in microvolts, about 41 per degree
        return uint16_t(std::clamp<long>(std::lround((m_thermal.pv() - m_thermal.ambient) * 41), 0, 65535));
    if (reg == l.dumpStream || (m_family == SimFamily::KXA && reg == 0x474C)) {
        // The image is built anew for each word, so a setting changed halfway through a dump shows
        // in the bytes still to come.
        const auto img = m_image.build([this](uint16_t r) { return imageRead(r); });
        const int i = m_dumpIndex;
        m_dumpIndex = (m_dumpIndex + 1) & 0xFF;
        // The high byte tells the reader where it is: byte 5 holding 0x19 comes as 0x0519. After
        // 255 the index wraps to 0.
        return uint16_t(i << 8 | img[i]);
    }
    if (reg == l.rampStream) {
        const int i = m_rampIndex;
        m_rampIndex = (m_rampIndex + 1) & 0xFF;
        return uint16_t(i << 8 | m_program.tableByte(m_regs, i));
    }
    if (reg == 0x4751)
        return m_family == SimFamily::KXC ? m_security.word() : 0;
    if (reg == 0x4763) {
        const int s = m_program.remainingSeconds();
        // Longer times stick at 65535 instead of wrapping to a small number.
        return uint16_t(std::min(s, 65535));
    }
    if (reg == 0x4764)
        return uint16_t(m_program.remainingSeconds() / 60);
    if (reg == 0x4765)
        return uint16_t(m_program.step());
    if (reg == 0x4766)
        return uint16_t(m_program.pattern());
    // The same packing as on a write. Until afterReply has run it still shows the old address and
    // settings.
    if (m_family == SimFamily::KXC && reg == 0x470B)
        return uint16_t(m_address << 8 | m_line.commByte());
    if (m_family == SimFamily::KXB && reg == 0x1017)
        return m_regs.get(l.inputType) < 13 ? ((m_optionBits & 0x10) ? 1 : 0) : m_regs.get(reg);
    if (kx3) {
        switch (reg) {
        case 0x475F: return uint16_t(m_pidSv[std::min<int>(m_regs.get(0x4756), 6)]);
        case 0x1182: return uint16_t(std::lround(m_thermal.out1() * 1.25));  // 12.5 A heater
        case 0x1183: return uint16_t(std::lround(m_thermal.out2() * 0.8));
        case 0x1189: return uint16_t(m_config.eventInputs & 7);
        case 0x118B: return 12000;
        case 0x112A: return m_menu.readHide();
        case 0x112B: return m_menu.readLevel();
        case 0x11B6: return 10;
        default: break;
        }
        // Even offsets give the highest PV and odd ones the lowest, so the three pairs report the
        // same two values.
        if (reg >= 0x11B0 && reg <= 0x11B5)
            return uint16_t(((reg - 0x11B0) & 1) ? m_peakLow : m_peakHigh);
    }
    // A computed register without a rule above falls back to its stored value, or 0 if it is not
    // defined.
    return m_regs.get(reg);
}

}  // namespace kx
