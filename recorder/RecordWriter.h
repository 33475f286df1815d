// Writes a record file while recording: the header at start, then one record
// per sample, each flushed to the operating system at once, so a crash or a
// kill loses at most the record being written.
#pragma once

#include "RecordFile.h"

#include <QFile>
#include <QString>

namespace kx {

class RecordWriter {
public:
    // Creates (or truncates) the file and writes the header. False with
    // errorText() when that fails.
    bool create(const QString& path, const RecordHeader& header);
    // False with errorText() when the record could not be written whole (a
    // full disk); the file is then closed, and what it holds stays readable.
    bool append(const SampleRecordData& record);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString errorText() const { return m_error; }
    QString path() const { return m_file.fileName(); }
    qint64 recordsWritten() const { return m_records; }

private:
    bool fail(const QString& what);

    QFile m_file;
    QString m_error;
    qint64 m_records = 0;
};

}  // namespace kx
