// A record file as CSV for a spreadsheet: a header row "sample,time," and the
// sampled slots as "Device N (address A)", then one row per record with the
// values in tenths as decimals with one digit (a dropped slot: empty cell)
// and the time as HH:MM:SS.mmm, mmm being the millisecond byte the record
// holds (milliseconds modulo 256).
#pragma once

#include "RecordFile.h"

#include <QIODevice>
#include <QString>

namespace kx {

class RecordExport {
public:
    static QString HeaderRow(const RecordHeader& h);
    static QString Row(qint64 sample, const SampleRecordData& r, const RecordHeader& h);
    static QString TimeText(const SampleRecordData& r);
    // Writes every whole record, reading the file in blocks (memory does not
    // grow with the file). False with `error` when reading or writing fails.
    static bool ToCsv(RecordFile& file, QIODevice& out, QString& error);
};

}  // namespace kx
