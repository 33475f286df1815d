#include "RecordWriter.h"

#include "codec/Messages.h"

namespace kx {

bool RecordWriter::fail(const QString& what)
{
    m_error = QStringLiteral("%1 %2: %3").arg(msg::MsgCannotSave, what, m_file.errorString());
    m_file.close();
    return false;
}

bool RecordWriter::create(const QString& path, const RecordHeader& header)
{
    close();
    m_records = 0;
    m_file.setFileName(path);
    // Unbuffered: every write goes straight to the operating system.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(path);
    const QByteArray head = RecordFile::HeaderBytes(header);
    if (m_file.write(head) != head.size())
        return fail(path);
    return true;
}

bool RecordWriter::append(const SampleRecordData& record)
{
    if (!m_file.isOpen())
        return false;
    const QByteArray bytes = RecordFile::RecordBytes(record);
    const qint64 at = m_file.pos();
    const qint64 n = m_file.write(bytes);
    if (n != bytes.size()) {
        // A record cut short would shift nothing (readers count whole
        // records), but cut it off so the file ends on a record boundary.
        if (n > 0)
            m_file.resize(at);
        return fail(m_file.fileName());
    }
    ++m_records;
    return true;
}

void RecordWriter::close()
{
    if (m_file.isOpen())
        m_file.close();
}

}  // namespace kx
