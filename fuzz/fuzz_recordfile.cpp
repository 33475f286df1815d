// The record file reader (*.rec) on any file content: a file is either
// refused with its text and no records, or it counts the whole 25-byte
// records after the header only (a record cut short is never one), gives
// back exactly the bytes of each record and of the header, clips a read of
// any range to the file, and exports one CSV row per whole record.
#include "FuzzInput.h"

#include "recorder/RecordExport.h"
#include "recorder/RecordFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <unistd.h>

using namespace kx;
using kx::fuzz::FuzzInput;

namespace {

// One file per process, on a memory file system where there is one.
QString ScratchPath()
{
    const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/kx-fuzz-%2.rec").arg(dir).arg(::getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int shape = in.byte();
    const qint64 first = in.word() % 300 - 10;
    const qint64 count = in.word() % 300 - 10;
    QByteArray bytes = in.rest();
    // Most random headers are refused at once; half the time make the
    // header and the first record plausible so the records are reached.
    if (shape & 1) {
        bytes = bytes.leftJustified(RecordFile::HeaderSize + RecordFile::RecordSize, '\0', false);
        for (int i = 0; i < 10; ++i)
            bytes[i] = char(uint8_t(bytes[i]) % 248);
        bytes[10] = char(uint8_t(bytes[10]) % 100);
        bytes[11] = 0;
        bytes[RecordFile::HeaderSize + 24] = char(RecordFile::RecordEnd);
    }

    static const QString path = ScratchPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;  // no room to write the file: nothing to check
    }
    RecordFile file;
    if (!file.open(path)) {
        KX_FUZZ_CHECK(file.errorText().contains(QLatin1String("not a record file")));
        KX_FUZZ_CHECK(file.recordCount() == 0);
        return 0;
    }
    const qint64 records = (bytes.size() - RecordFile::HeaderSize) / RecordFile::RecordSize;
    KX_FUZZ_CHECK(file.recordCount() == records);
    KX_FUZZ_CHECK(file.trailingBytes() == (bytes.size() - RecordFile::HeaderSize) % RecordFile::RecordSize);
    KX_FUZZ_CHECK(RecordFile::HeaderBytes(file.header()) == bytes.left(RecordFile::HeaderSize));

    std::vector<SampleRecordData> out;
    KX_FUZZ_CHECK(file.read(0, records, out));
    KX_FUZZ_CHECK(qint64(out.size()) == records);
    for (qint64 i = 0; i < records; ++i) {
        const QByteArray stored = bytes.mid(RecordFile::HeaderSize + i * RecordFile::RecordSize, 24);
        KX_FUZZ_CHECK(RecordFile::RecordBytes(out[size_t(i)]).left(24) == stored);
    }
    KX_FUZZ_CHECK(file.read(first, count, out));
    const qint64 expected = (first < 0 || first >= records || count <= 0) ? 0 : std::min(count, records - first);
    KX_FUZZ_CHECK(qint64(out.size()) == expected);

    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QString error;
    KX_FUZZ_CHECK(RecordExport::ToCsv(file, csv, error));
    KX_FUZZ_CHECK(csv.data().count('\n') == 1 + records);
    return 0;
}
