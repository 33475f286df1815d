/*
 * Plays the device's end of a firmware update: handle() takes one request frame and returns the
 * reply bytes. It stays silent until enter() is called. An erase must come before the records,
 * which add to a running sum and a flash image; a successful verify then ends the session.
 */
#include "BootLoader.h"

#include "codec/KxConstants.h"
#include "fwupdate/BootFrame.h"

namespace kx {

namespace {
constexpr uint8_t StatusOk = 0x00;
constexpr uint8_t StatusBadFrame = 0xE0;
constexpr uint8_t StatusBadRecord = 0x10;
constexpr uint8_t StatusNotErased = 0x20;
constexpr uint8_t StatusUnknown = 0xF0;
constexpr uint8_t StatusVerifyFail = 0xFF;
}  // namespace

BootLoader::BootLoader()
    : optionByte1(ExpectedOptionByte1), optionByte2(ExpectedOptionByte2)
{
}

void BootLoader::enter()
{
    // The old flash image is left alone, but clearing m_erased refuses records until an erase
    // empties it.
    m_active = true;
    m_erased = false;
    m_strayPending = true;
    m_records = 0;
    m_sum = 0;
}

QByteArray BootLoader::StrayBytes() { return QByteArray::fromHex("00F800"); }

QByteArray BootLoader::VersionStamp(int modelCode, uint16_t version)
{
    QByteArray s("KX");
    s.append(char(modelCode));
    s.append(char(version >> 8));
    s.append(char(version & 0xFF));
    return s;
}

BootLoader::Reply BootLoader::handle(const QByteArray& frame)
{
    Reply r;
    if (!m_active || frame.size() < 4)
        return r;
    const uint8_t cmd = uint8_t(frame[1]);
    const bool sumOk = BootFrame::SumOk(frame);
    // Byte 1 is the command, the parameters start at byte 3 and the last byte is the checksum,
    // hence size minus 4.
    const QByteArray params = frame.mid(3, frame.size() - 4);
    auto status = [&](uint8_t s) { return BootFrame::Build(cmd, QByteArray(1, char(s))); };

    if (!sumOk) {
        // Commands 5 and 7 normally answer with two bytes, so their error replies keep that
        // length.
        r.bytes = (cmd == 5 || cmd == 7) ? BootFrame::Build(cmd, QByteArray(2, char(StatusBadFrame)))
                                         : status(StatusBadFrame);
    } else {
        switch (cmd) {
        case 0x05: {
            QByteArray p;
            p.append(char(optionByte1));
            p.append(char(optionByte2));
            r.bytes = BootFrame::Build(cmd, p);
            break;
        }
        case 0x03:
            m_sum = 0;
            m_erased = true;
            m_records = 0;
            m_flash.clear();
            r.bytes = status(eraseStatus);
            // Nothing waits here; the caller gets the erase time along with the reply.
            r.extraDelayMs = eraseMs;
            break;
        case 0x07:
            r.bytes = BootFrame::Build(cmd, QByteArray(2, char(0)));
            break;
        case 0x01: {
            const int n = params.isEmpty() ? -1 : uint8_t(params[0]);
            // A record is a count, two further bytes and the data, so a count of 16 needs 19
            // parameter bytes.
            if (n < 0 || params.size() != n + 3) {
                r.bytes = status(StatusBadRecord);
            } else if (!m_erased) {
                // A refused record leaves the sum, the flash and m_records as they were, so
                // sending the record numbered refuseRecord again is refused again.
                r.bytes = status(StatusNotErased);
            } else if (m_records == refuseRecord) {
                r.bytes = status(StatusBadRecord);
            } else {
                for (int i = 0; i < n; ++i)
                    m_sum = uint16_t(m_sum + uint8_t(params[3 + i]));
                m_flash.append(params.mid(3));
                ++m_records;
                r.bytes = status(StatusOk);
            }
            break;
        }
        case 0x06: {
            const uint16_t total = m_sum;
            // The expected sum arrives low byte first, 34 12 for 0x1234. With any other parameter
            // length the complement is used, which can never equal the total, so the verify fails.
            const uint16_t expected = params.size() == 2
                ? uint16_t(uint8_t(params[0]) | uint8_t(params[1]) << 8) : uint16_t(~total);
            const bool ok = m_erased && expected == total && !corruptFlash;
            r.bytes = status(ok ? StatusOk : StatusVerifyFail);
            if (ok) {
                r.finished = true;
                m_active = false;
                // Matches the layout of VersionStamp(): version 0x0102 is read from bytes 3 and 4
                // as 01 02. An image without the stamp leaves m_installed unchanged.
                if (m_flash.size() >= 5 && m_flash.startsWith("KX"))
                    m_installed = uint8_t(m_flash[3]) << 8 | uint8_t(m_flash[4]);
            }
            break;
        }
        default:
            r.bytes = status(StatusUnknown);
            break;
        }
    }
    // Only the first reply after enter() carries the stray bytes, even when it reports a bad
    // checksum.
    if (m_strayPending) {
        r.bytes.prepend(StrayBytes());
        m_strayPending = false;
    }
    return r;
}

}  // namespace kx
