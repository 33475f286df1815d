#include "RecordFile.h"

#include <QFile>

namespace kx {

QByteArray RecordFile::HeaderBytes(const RecordHeader& h)
{
    QByteArray b(HeaderSize, '\0');
    for (int i = 0; i < rec::SlotCount; ++i)
        b[i] = char(h.addresses[i]);
    b[10] = char(h.sampleTime);
    return b;
}

QByteArray RecordFile::RecordBytes(const SampleRecordData& r)
{
    QByteArray b(RecordSize, '\0');
    for (int i = 0; i < rec::SlotCount; ++i) {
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
    return length < HeaderSize ? 0 : (length - HeaderSize) / RecordSize;
}

bool RecordFile::open(const QString& path)
{
    m_path = path;
    m_count = 0;
    m_length = 0;
    m_header = {};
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
        return false;
    }
    // No signature: the header's fixed fields are all there is to check.
    bool plausible = uint8_t(head[11]) == 0 && uint8_t(head[10]) <= 99;
    for (int i = 0; i < rec::SlotCount; ++i) {
        m_header.addresses[i] = uint8_t(head[i]);
        plausible = plausible && m_header.addresses[i] <= 247;
    }
    m_header.sampleTime = uint8_t(head[10]);
    m_count = RecordCountFor(m_length);
    if (plausible && m_count > 0) {
        const QByteArray first = f.read(RecordSize);
        plausible = first.size() == RecordSize && uint8_t(first[24]) == RecordEnd;
    }
    if (!plausible) {
        m_error = QStringLiteral("%1: not a record file").arg(path);
        m_count = 0;
        return false;
    }
    return true;
}

bool RecordFile::read(qint64 first, qint64 count, std::vector<SampleRecordData>& out)
{
    out.clear();
    if (first < 0 || first >= m_count || count <= 0)
        return true;
    count = std::min(count, m_count - first);
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(HeaderSize + first * RecordSize)) {
        m_error = QStringLiteral("%1: %2").arg(m_path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.read(count * RecordSize);
    const qint64 whole = bytes.size() / RecordSize;
    out.reserve(size_t(whole));
    for (qint64 i = 0; i < whole; ++i)
        out.push_back(DecodeRecord(bytes.constData() + i * RecordSize));
    if (whole < count) {
        m_error = QStringLiteral("%1: the file became shorter while reading").arg(m_path);
        return false;
    }
    return true;
}

}  // namespace kx
