// The record file (*.rec): a 12-byte header (the ten slots' addresses, the
// sample time in seconds with 0 meaning 0.5 s, a zero byte) followed by
// 25-byte records (ten signed PV words in tenths, high byte first; the time
// of the sample end as hour, minute, second, milliseconds mod 256; 'Z').
// Reading never trusts the file: any header is taken as it stands, the
// records are the whole 25-byte blocks after it up to the first one that does
// not end in 'Z' (garbage, or zeros a crashed file system left), reads stay
// inside the file.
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
    uint8_t reserved = 0;  // byte 11, 0 in every file this program writes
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

    // Opens a file for reading: its header and its number of records, the
    // whole records up to the first that does not end as a record must
    // (found by reading the file in blocks, never all of it at once). False
    // with errorText() only when it cannot be read or is shorter than its
    // header; an unusual header is taken as it is.
    bool open(const QString& path);
    const RecordHeader& header() const { return m_header; }
    qint64 recordCount() const { return m_count; }
    qint64 fileLength() const { return m_length; }
    // Bytes after the last record counted: a record cut short by a crash, or
    // everything from a record that does not end in 'Z' on.
    qint64 unreadBytes() const { return m_length < HeaderSize ? 0 : m_length - HeaderSize - m_count * RecordSize; }
    // Number of the first whole record that does not end in 'Z', or -1.
    qint64 firstBadRecord() const { return m_firstBad; }
    // What was left unread and why, or "" when every byte was read.
    QString notice() const;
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
    qint64 m_firstBad = -1;
    QString m_error;
};

}  // namespace kx
