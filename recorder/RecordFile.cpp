/*
 * Converts record files between bytes and structures, and reads them back by record number. open()
 * has to come first: it takes the header, checks record endings and sets the count that read()
 * clips to. The file is not kept open; read() opens it again by path and repeats the ending check,
 * since the contents may have changed in between. A bad ending makes open() stop counting but
 * still succeed, while in read() it is an error.
 */
#include "RecordFile.h"

#include <QFile>

#include <algorithm>

namespace kx {

QByteArray RecordFile::HeaderBytes(const RecordHeader& h)
{
    QByteArray b(HeaderSize, '\0');
    for (int i = 0; i < rec::SlotCount; ++i)
        b[i] = char(h.addresses[i]);
    b[10] = char(h.sampleTime);
    b[11] = char(h.reserved);
    return b;
}

QByteArray RecordFile::RecordBytes(const SampleRecordData& r)
{
    QByteArray b(RecordSize, '\0');
    for (int i = 0; i < rec::SlotCount; ++i) {
        // Going through uint16_t keeps the two's complement bits: -5 becomes 0xFFFB, stored as FF
        // then FB.
        const auto w = uint16_t(r.values[i]);
        b[2 * i] = char(w >> 8);
        b[2 * i + 1] = char(w & 0xFF);
    }
    b[20] = char(r.hour);
    b[21] = char(r.minute);
    b[22] = char(r.second);
    b[23] = char(r.millis);
    b[24] = char(RecordEnd);
    return b;
}

SampleRecordData RecordFile::DecodeRecord(const char* p)
{
    SampleRecordData r;
    // Each byte is made unsigned before it is combined; a signed char such as 0xFB would otherwise
    // extend its sign over the high byte.
    for (int i = 0; i < rec::SlotCount; ++i)
        r.values[i] = int16_t(uint16_t(uint8_t(p[2 * i]) << 8 | uint8_t(p[2 * i + 1])));
    r.hour = uint8_t(p[20]);
    r.minute = uint8_t(p[21]);
    r.second = uint8_t(p[22]);
    r.millis = uint8_t(p[23]);
    return r;
}

qint64 RecordFile::RecordCountFor(qint64 length)
{
    // Division drops a partial record: 70 bytes leave 58 after the header, giving 2 records and 8
    // bytes over.
    return length < HeaderSize ? 0 : (length - HeaderSize) / RecordSize;
}

bool RecordFile::open(const QString& path)
{
    // All results of an earlier open() are cleared first, so a failure leaves no old count or
    // header behind.
    m_path = path;
    m_count = 0;
    m_length = 0;
    m_firstBad = -1;
    m_header = {};
    m_error.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    m_length = f.size();
    const QByteArray head = f.read(HeaderSize);
    if (head.size() < HeaderSize) {
        m_error = QStringLiteral("%1: not a record file (%2 bytes, shorter than the 12-byte header)")
                      .arg(path).arg(head.size());
        // With the length at 0, unreadBytes() reports nothing left over for a rejected file.
        m_length = 0;
        return false;
    }
    for (int i = 0; i < rec::SlotCount; ++i)
        m_header.addresses[i] = uint8_t(head[i]);
    m_header.sampleTime = uint8_t(head[10]);
    m_header.reserved = uint8_t(head[11]);
    // Every record must end in 'Z': count up to the first that does not.
    // Read in blocks, so a huge file of zeros costs one block, not its size.
    const qint64 whole = RecordCountFor(m_length);
    constexpr qint64 BlockRecords = 4096;
    while (m_count < whole) {
        const qint64 want = std::min(BlockRecords, whole - m_count);
        const QByteArray block = f.read(want * RecordSize);
        const qint64 got = block.size() / RecordSize;
        for (qint64 i = 0; i < got; ++i) {
            if (uint8_t(block[int(i * RecordSize + RecordSize - 1)]) != RecordEnd) {
                // Indexes start at 0 and the bad record is not counted: with 4096 counted and i =
                // 3, both members become 4099, and notice() names record 4100.
                m_firstBad = m_count + i;
                m_count += i;
                return true;
            }
        }
        m_count += got;
        if (got < want)
            break;  // the file became shorter: what was read stands
    }
    return true;
}

QString RecordFile::notice() const
{
    if (m_firstBad >= 0)
        return QStringLiteral("%1: record %2 does not end as a record must; %3 records were read, the %4 bytes "
                              "from it on were not")
            .arg(m_path).arg(m_firstBad + 1).arg(m_count).arg(unreadBytes());
    if (unreadBytes() > 0)
        return QStringLiteral("%1 ends in a partial record (%2 bytes after record %3); %4 whole records were read")
            .arg(m_path).arg(unreadBytes()).arg(m_count).arg(m_count);
    return {};
}

bool RecordFile::read(qint64 first, qint64 count, std::vector<SampleRecordData>& out)
{
    out.clear();
    // A range outside the counted records is not an error: the result is empty and true is
    // returned.
    if (first < 0 || first >= m_count || count <= 0)
        return true;
    // Subtracting from m_count avoids the overflow that first + count could cause with a huge
    // count.
    count = std::min(count, m_count - first);
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(HeaderSize + first * RecordSize)) {
        m_error = QStringLiteral("%1: %2").arg(m_path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.read(count * RecordSize);
    const qint64 whole = bytes.size() / RecordSize;
    out.reserve(size_t(whole));
    for (qint64 i = 0; i < whole; ++i) {
        const char* p = bytes.constData() + i * RecordSize;
        if (uint8_t(p[RecordSize - 1]) != RecordEnd) {
            m_error = QStringLiteral("%1: the file changed while reading (record %2 no longer ends as a record must)")
                          .arg(m_path).arg(first + i + 1);
            return false;
        }
        out.push_back(DecodeRecord(p));
    }
    // On this failure, as on a bad ending, out still holds the records decoded so far.
    if (whole < count) {
        m_error = QStringLiteral("%1: the file became shorter while reading").arg(m_path);
        return false;
    }
    return true;
}

}  // namespace kx
