// The record file reader (*.rec) on any file content: a file shorter than
// its header is refused with its text and no records; any other opens with
// its header as it stands and counts the whole 25-byte records up to the
// first that does not end in 'Z' (a record cut short is never one), says
// what it left unread, gives back exactly the bytes of each record, clips a
// read of any range to the records counted, and exports one CSV row per
// record counted.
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
    // Random bytes rarely end a record in 'Z': often put one at the end of
    // the first few records so the reader gets past them.
    if (shape & 1) {
        const int wanted = 1 + (shape >> 1) % 8;
        bytes = bytes.leftJustified(RecordFile::HeaderSize + wanted * RecordFile::RecordSize, '\0', false);
        const int bad = (shape >> 4) % 10;  // one record of them left as it is
        for (int i = 0; i < wanted; ++i)
            if (i != bad)
                bytes[RecordFile::HeaderSize + i * RecordFile::RecordSize + 24] = char(RecordFile::RecordEnd);
    }

    static const QString path = ScratchPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;  // no room to write the file: nothing to check
    }
    RecordFile file;
    if (!file.open(path)) {
        KX_FUZZ_CHECK(bytes.size() < RecordFile::HeaderSize);
        KX_FUZZ_CHECK(file.errorText().contains(QLatin1String("not a record file")));
        KX_FUZZ_CHECK(file.recordCount() == 0);
        return 0;
    }
    KX_FUZZ_CHECK(bytes.size() >= RecordFile::HeaderSize);
    // The records counted: whole ones up to the first without its 'Z'.
    const qint64 whole = (bytes.size() - RecordFile::HeaderSize) / RecordFile::RecordSize;
    qint64 records = 0;
    while (records < whole
           && uint8_t(bytes[int(RecordFile::HeaderSize + records * RecordFile::RecordSize + 24)]) == RecordFile::RecordEnd)
        ++records;
    KX_FUZZ_CHECK(file.recordCount() == records);
    KX_FUZZ_CHECK(file.firstBadRecord() == (records < whole ? records : -1));
    KX_FUZZ_CHECK(file.unreadBytes() == bytes.size() - RecordFile::HeaderSize - records * RecordFile::RecordSize);
    KX_FUZZ_CHECK(file.notice().isEmpty() == (file.unreadBytes() == 0));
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
    // Each row: its number, the time, and one cell per sampled slot of the
    // header, empty exactly where the record holds the dropped marker.
    int sampled = 0;
    for (uint8_t a : file.header().addresses)
        sampled += a != 0;
    const QList<QByteArray> rows = csv.data().split('\n');
    KX_FUZZ_CHECK(rows.first().count(',') == 1 + sampled);
    KX_FUZZ_CHECK(file.read(0, records, out));
    for (qint64 i = 0; i < records; ++i) {
        const QList<QByteArray> cells = rows[int(i) + 1].split(',');
        KX_FUZZ_CHECK(cells.size() == 2 + sampled);
        KX_FUZZ_CHECK(cells[0] == QByteArray::number(i));
        int c = 2;
        for (int slot = 0; slot < rec::SlotCount; ++slot) {
            if (file.header().addresses[slot] == 0)
                continue;
            const bool dropped = out[size_t(i)].values[slot] == RecordFile::DroppedMarker;
            KX_FUZZ_CHECK(cells[c++].isEmpty() == dropped);
        }
    }
    return 0;
}
