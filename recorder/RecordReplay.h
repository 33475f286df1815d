// Replay of a record file through the chart, one record per tick, with
// seeking. Only a window of at most 4096 records is held in memory; it is
// read again from the file as replay or a seek moves past it, so memory does
// not grow with the file.
#pragma once

#include "RecordFile.h"
#include "RecorderChart.h"
#include "RecorderSlot.h"
#include "SampleStore.h"

#include <array>
#include <vector>

namespace kx {

class RecordReplay {
public:
    static constexpr qint64 WindowRecords = 4096;

    RecordReplay(std::array<RecorderSlot, rec::SlotCount>& slotArray, SampleStore& store, RecorderChart& chart);

    // Opens the file and loads its first window; the slotArray take the header's
    // addresses, all shown. False with errorText().
    bool open(const QString& path);
    bool isOpen() const { return m_open; }
    void close() { m_open = false; m_window.clear(); }
    QString errorText() const { return m_file.errorText(); }
    // What of the file was left unread and why, or "".
    QString notice() const { return m_file.notice(); }
    const RecordHeader& header() const { return m_file.header(); }
    qint64 recordCount() const { return m_file.recordCount(); }

    // One sample: stored, drawn, SampleCounter + 1. Returns false when the
    // file ended with it (the counter is back at 0) or could not be read.
    bool playOne();
    // Draws the chart up to sample n (the P samples before it) so that the
    // next playOne() continues with n. A number beyond the file goes to 0.
    bool seek(qint64 n);
    // The slotArray' addresses as the header has them (replay may have cleared
    // those of dropped slotArray).
    void restoreAddresses();

    qint64 SampleCounter = 0;
    qint64 windowStart() const { return m_windowStart; }
    qint64 windowEnd() const { return m_windowStart + qint64(m_window.size()); }

private:
    bool loadWindow(qint64 first);
    const SampleRecordData& at(qint64 n) const { return m_window[size_t(n - m_windowStart)]; }
    void putSample(qint64 n, bool widen);

    std::array<RecorderSlot, rec::SlotCount>& m_slots;
    SampleStore& m_store;
    RecorderChart& m_chart;
    RecordFile m_file;
    bool m_open = false;
    std::vector<SampleRecordData> m_window;
    qint64 m_windowStart = 0;
};

}  // namespace kx
