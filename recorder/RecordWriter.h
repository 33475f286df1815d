// Writes a record file while recording: the header at start, then one record
// per sample, each flushed to the operating system at once, so a crash or a
// kill loses at most the record being written. Until the first record is in,
// the file is written aside under a temporary name in the same folder and
// only then renamed over the chosen name: a run that never takes a sample
// (no port, nobody answering) leaves an older file of that name as it was.
#pragma once

#include "RecordFile.h"

#include <QFile>
#include <QString>

namespace kx {

class RecordWriter {
public:
    ~RecordWriter() { close(); }
    // Creates the file aside and writes the header. False with errorText()
    // when that fails.
    bool create(const QString& path, const RecordHeader& header);
    // False with errorText() when the record could not be written whole (a
    // full disk); the file is then closed, and what it holds stays readable.
    bool append(const SampleRecordData& record);
    // Closes the file; one that never received a record is removed, and
    // the file of that name stays as it was.
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString errorText() const { return m_error; }
    QString path() const { return m_target; }
    qint64 recordsWritten() const { return m_records; }

private:
    bool fail(const QString& what);

    QFile m_file;
    QString m_target;
    QString m_aside;  // the temporary name while no record is in, else ""
    QString m_error;
    qint64 m_records = 0;
};

}  // namespace kx
