/*
 * Feeds recorded samples to the sample store and the chart, one per call or a whole stretch after
 * a seek. Both ways pass through putSample(), which needs its record inside the loaded window, and
 * both store before they draw, because the chart takes its scale from the store's extremes.
 * Drawing a dropped slot zeroes its shared address, so the header's addresses are put back when a
 * replay ends and before a seek.
 */
#include "RecordReplay.h"

#include <algorithm>

namespace kx {

RecordReplay::RecordReplay(std::array<RecorderSlot, rec::SlotCount>& slotArray, SampleStore& store,
                           RecorderChart& chart)
    : m_slots(slotArray), m_store(store), m_chart(chart)
{
}

bool RecordReplay::open(const QString& path)
{
    m_open = false;
    if (!m_file.open(path) || !loadWindow(0))
        return false;
    m_open = true;
    for (RecorderSlot& s : m_slots) {
        s.Shown = true;
        s.FailedAt = -1;
    }
    restoreAddresses();
    SampleCounter = 0;
    return true;
}

void RecordReplay::restoreAddresses()
{
    for (int i = 0; i < rec::SlotCount; ++i)
        m_slots[i].Address = m_file.header().addresses[i];
}

bool RecordReplay::loadWindow(qint64 first)
{
    m_windowStart = first;
    return m_file.read(first, WindowRecords, m_window);
}

void RecordReplay::putSample(qint64 n, bool widen)
{
    const SampleRecordData& r = at(n);
    const int k = int(n);
    m_store.setStamp(k, {r.hour, r.minute, r.second, r.millis});
    m_store.setRetried(k, 0);  // a record file does not say which readings were late
    for (int i = 0; i < rec::SlotCount; ++i) {
        const int v = r.values[i];
        m_store.put(i, k, v);
        if (v == RecordFile::DroppedMarker) {
            // Only the first dropped record counts; from then on the chart leaves the slot out of
            // automatic scaling.
            if (m_slots[i].FailedAt == -1)
                m_slots[i].FailedAt = k;
        } else if (widen) {
            if (k == 0)
                m_store.setExtremes(i, v);
            else
                m_store.widen(i, v);
        }
    }
}

bool RecordReplay::playOne()
{
    const qint64 n = SampleCounter;
    // With records 0 to 4095 loaded, n = 4096 equals windowEnd() and loads the window that starts
    // there. A failed or empty read ends the replay.
    if (!m_open || n >= recordCount()
        || ((n < m_windowStart || n >= windowEnd()) && (!loadWindow(n) || m_window.empty()))) {
        SampleCounter = 0;
        return false;
    }
    putSample(n, true);
    m_chart.chartUpdate(int(n));
    ++SampleCounter;
    if (SampleCounter < recordCount())
        return true;
    SampleCounter = 0;
    for (RecorderSlot& s : m_slots)
        s.FailedAt = -1;
    restoreAddresses();
    return false;
}

bool RecordReplay::seek(qint64 n)
{
    restoreAddresses();
    if (!m_open)
        return false;
    // n equal to recordCount() is accepted: the chart then ends with the last record, and the next
    // playOne() returns false.
    if (n < 0 || n > recordCount()) {
        SampleCounter = 0;
        return true;
    }
    SampleCounter = n;
    const int p = m_store.points();
    const qint64 s = n < p ? 0 : n - p;
    // The P samples before n always fit in one window starting at s.
    if ((n > windowEnd() || s < m_windowStart) && !loadWindow(s))
        return false;
    for (RecorderSlot& slot : m_slots)
        slot.FailedAt = -1;
    // The extremes must cover just the samples in view and be complete before fullRedraw() picks
    // the scale.
    m_store.resetExtremes();
    for (qint64 j = s; j < n; ++j) {
        putSample(j, false);
        const SampleRecordData& r = at(j);
        for (int i = 0; i < rec::SlotCount; ++i)
            if (r.values[i] != RecordFile::DroppedMarker)
                m_store.widen(i, r.values[i]);
    }
    if (n == 0) {
        m_chart.fullRedraw(0);
        return true;
    }
    // The last sample drawn is n - 1, so the oldest one in view is s.
    m_chart.fullRedraw(int(n - 1));
    for (qint64 j = s; j < n; ++j)
        m_chart.drawColumn(int(j));
    return true;
}

}  // namespace kx
