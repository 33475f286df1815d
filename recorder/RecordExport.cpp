/*
 * Turns an opened record file into CSV text. ToCsv writes the header row, then fetches records
 * block by block and sends each block's rows to the device in one write. HeaderRow and Row both
 * skip slots with address 0, which keeps values under their captions.
 */
#include "RecordExport.h"

namespace kx {

QString RecordExport::HeaderRow(const RecordHeader& h)
{
    QString row = QStringLiteral("sample,time");
    for (int i = 0; i < rec::SlotCount; ++i)
        if (h.addresses[i] != 0)
            row += QStringLiteral(",%1 (address %2)").arg(rec::SlotCaption(i)).arg(h.addresses[i]);
    return row + QLatin1Char('\n');
}

QString RecordExport::TimeText(const SampleRecordData& r)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(r.hour, 2, 10, QLatin1Char('0'))
        .arg(r.minute, 2, 10, QLatin1Char('0'))
        .arg(r.second, 2, 10, QLatin1Char('0'))
        .arg(r.millis, 3, 10, QLatin1Char('0'));
}

QString RecordExport::Row(qint64 sample, const SampleRecordData& r, const RecordHeader& h)
{
    QString row = QString::number(sample) + QLatin1Char(',') + TimeText(r);
    for (int i = 0; i < rec::SlotCount; ++i) {
        if (h.addresses[i] == 0)
            continue;
        // The comma comes before the marker test, so a dropped slot still takes up its cell and
        // later columns don't shift.
        row += QLatin1Char(',');
        if (r.values[i] != RecordFile::DroppedMarker)
            row += rec::TenthsText(r.values[i]);
    }
    return row + QLatin1Char('\n');
}

bool RecordExport::ToCsv(RecordFile& file, QIODevice& out, QString& error)
{
    const RecordHeader& h = file.header();
    auto put = [&](const QString& text) {
        // Sizes are compared in UTF-8 bytes, not characters; a short write counts as failure, and
        // rows already written stay in the device.
        const QByteArray bytes = text.toUtf8();
        if (out.write(bytes) == bytes.size())
            return true;
        error = out.errorString();
        return false;
    };
    if (!put(HeaderRow(h)))
        return false;
    constexpr qint64 Block = 4096;
    std::vector<SampleRecordData> records;
    for (qint64 first = 0; first < file.recordCount(); first += Block) {
        if (!file.read(first, Block, records)) {
            error = file.errorText();
            return false;
        }
        QString text;
        // Sample numbers start at 0 and run on across blocks: the second block begins at 4096.
        for (size_t i = 0; i < records.size(); ++i)
            text += Row(first + qint64(i), records[i], h);
        if (!put(text))
            return false;
    }
    return true;
}

}  // namespace kx
