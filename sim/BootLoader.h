// The boot loader of a KXB or KXC. Frames both ways: 0x01, command, count L,
// L parameter bytes, then the 8-bit sum of all bytes before it.
//   05 read option bytes  -> 01 05 02 opt1 opt2 sum
//   03 erase              -> 01 03 01 status sum   (after the erase time)
//   07 after erase        -> 01 07 02 00 00 sum
//   01 write a record     -> 01 01 01 status sum   (params: n, two header bytes
//                                                   = address, n data bytes)
//   06 verify checksum    -> 01 06 01 status sum   (params: sum low, sum high;
//                                                   status 0xFF = mismatch)
// A status whose high nibble is not 0 is a failure. After a successful verify
// the new firmware starts; when the programmed data begins with a version
// stamp (see VersionStamp), the controller reports that version from then on.
#pragma once

#include <QByteArray>
#include <cstdint>

namespace kx {

class BootLoader {
public:
    BootLoader();

    // Called when the controller restarts into the boot loader.
    void enter();
    bool active() const { return m_active; }

    struct Reply {
        QByteArray bytes;
        int extraDelayMs = 0;  // the controller's own working time (erase)
        bool finished = false; // verified: the controller leaves the boot loader
    };
    // One complete request frame.
    Reply handle(const QByteArray& frame);

    // Bytes a unit puts on the line as it restarts, before its first answer.
    static QByteArray StrayBytes();
    // The first bytes of a made firmware image's data: "KX", the model code
    // (11 KXB, 12 KXC), the version word high byte first.
    static QByteArray VersionStamp(int modelCode, uint16_t version);
    // The version found in the stamp of the last verified image, or -1.
    int installedVersion() const { return m_installed; }
    // The data bytes programmed since the last erase, in order.
    const QByteArray& flash() const { return m_flash; }

    int eraseMs = 1500;
    uint8_t optionByte1, optionByte2;
    int writtenRecords() const { return m_records; }
    // Faults for tests and trainers: an erase that reports this status, the
    // write of record `refuseRecord` (0-based) refused, a flash whose content
    // no longer matches (the verify fails).
    uint8_t eraseStatus = 0;
    int refuseRecord = -1;
    bool corruptFlash = false;

private:
    bool m_active = false;
    bool m_erased = false;
    bool m_strayPending = false;
    int m_records = 0;
    uint16_t m_sum = 0;  // 16-bit sum of the data bytes programmed since the erase
    QByteArray m_flash;
    int m_installed = -1;
};

}  // namespace kx
