// A loaded firmware file: its header values and the unscrambled records,
// kept in memory for the update.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace kx {

struct FirmwareImage {
    // The record table holds 5119 slots of 35 bytes: at most 31 data bytes
    // per record.
    static constexpr int MaxRecords = 5119;
    static constexpr int MaxDataBytes = 31;
    static constexpr int ModelKxb = 11;
    static constexpr int ModelKxc = 12;

    int modelCode = ModelKxb;
    bool FirmwareIsKxc = false;
    int major = 0;
    int minor1 = 0;  // first minor digit, 0..15
    int minor2 = 0;  // second minor digit, 0..15
    uint16_t fileChecksum = 0;
    // Record i: n, two header bytes, n data bytes, and the byte that makes
    // the 8-bit sum of all n + 4 bytes 0.
    std::vector<QByteArray> records;

    int recordCount() const { return int(records.size()); }
    // The 16-bit sum of the data bytes of all records.
    uint16_t dataChecksum() const;
    // The version word a controller reports: major in the high byte.
    uint16_t versionWord() const { return uint16_t(major << 8 | ((minor1 * 16 + minor2) & 0xFF)); }

    // A record with its checksum byte from its count, header and data.
    static QByteArray MakeRecord(uint8_t h1, uint8_t h2, const QByteArray& data);
};

}  // namespace kx
