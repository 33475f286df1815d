// The record file (*.rec): a 12-byte header (the ten slots' addresses, the
// sample time in seconds with 0 meaning 0.5 s, a zero byte) followed by
// 25-byte records (ten signed PV words in tenths, high byte first; the time
// of the sample end as hour, minute, second, milliseconds mod 256; 'Z').
// Reading never trusts the file: any length is accepted, the records are the
// whole 25-byte blocks after the header, reads stay inside the file.
#pragma once

#include "RecorderText.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace kx {

struct RecordHeader {
    std::array<uint8_t, rec::SlotCount> addresses {};
    int sampleTime = 1;  // seconds; 0 = 0.5 s
};

struct SampleRecordData {
    std::array<int16_t, rec::SlotCount> values {};
    uint8_t hour = 0, minute = 0, second = 0, millis = 0;
};

class RecordFile {
public:
    static constexpr int HeaderSize = 12;
    static constexpr int RecordSize = 25;
    static constexpr uint8_t RecordEnd = 'Z';
    // The word a dropped slot carries in every record after its drop.
    static constexpr int16_t DroppedMarker = int16_t(0x80A5);

    static QByteArray HeaderBytes(const RecordHeader& h);
    static QByteArray RecordBytes(const SampleRecordData& r);
    static SampleRecordData DecodeRecord(const char* bytes);
    // Whole records in a file of `length` bytes.
    static qint64 RecordCountFor(qint64 length);

    // Opens a file for reading: its header and its number of records. False
    // with errorText() when it cannot be read, is shorter than its header, or
    // its header is not one this program writes.
    bool open(const QString& path);
    const RecordHeader& header() const { return m_header; }
    qint64 recordCount() const { return m_count; }
    qint64 fileLength() const { return m_length; }
    // Bytes after the last whole record (a record cut short by a crash).
    int trailingBytes() const { return int((m_length - HeaderSize) % RecordSize); }
    QString errorText() const { return m_error; }
    QString path() const { return m_path; }

    // Records [first, first + count) clipped to the file; the file is opened
    // for each read, so it may grow meanwhile. False with errorText() when
    // the file cannot be read any more.
    bool read(qint64 first, qint64 count, std::vector<SampleRecordData>& out);

private:
    QString m_path;
    RecordHeader m_header;
    qint64 m_count = 0;
    qint64 m_length = 0;
    QString m_error;
};

}  // namespace kx
