#include "RecordWriter.h"

#include "codec/Messages.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>

namespace kx {

bool RecordWriter::fail(const QString& what)
{
    m_error = QStringLiteral("%1 %2: %3").arg(msg::MsgCannotSave, what, m_file.errorString());
    close();
    return false;
}

bool RecordWriter::create(const QString& path, const RecordHeader& header)
{
    close();
    m_records = 0;
    m_target = path;
    m_error.clear();
    // Unbuffered: every write goes straight to the operating system. NewOnly:
    // the aside name is never one that exists already.
    for (int attempt = 0; attempt < 8 && !m_file.isOpen(); ++attempt) {
        m_file.setFileName(QStringLiteral("%1.%2-%3.part")
                               .arg(path)
                               .arg(QCoreApplication::applicationPid())
                               .arg(QRandomGenerator::global()->bounded(1000000)));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        if (m_file.error() != QFileDevice::OpenError || !m_file.exists())
            break;  // not a name clash: the folder refuses
    }
    if (!m_file.isOpen())
        return fail(path);
    m_aside = m_file.fileName();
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
        return fail(m_target);
    }
    ++m_records;
    if (!m_aside.isEmpty()) {
        // The first record is in: now the run replaces the older file. The
        // open handle goes on writing to the renamed file.
        if (std::rename(QFile::encodeName(m_aside).constData(), QFile::encodeName(m_target).constData()) != 0) {
            m_error = QStringLiteral("%1 %2: %3").arg(msg::MsgCannotSave, m_target, qt_error_string(errno));
            close();
            return false;
        }
        m_aside.clear();
    }
    return true;
}

void RecordWriter::close()
{
    if (!m_file.isOpen())
        return;
    m_file.close();
    if (!m_aside.isEmpty())
        QFile::remove(m_aside);  // never received a record
    m_aside.clear();
}

}  // namespace kx
