/*
 * Writes each sample into its slot's ring and keeps the slot's extremes: sample 0 sets them, later
 * ones widen them, and a periodic recompute drops what has left the ring.
 */
#include "SampleStore.h"

#include "RecordFile.h"

#include <algorithm>

namespace kx {

void SampleStore::setPoints(int points)
{
    m_points = std::clamp(points, 1, RingSize);
}

void SampleStore::store(int s, int n, int v)
{
    SampleRing[s][pos(n)] = int16_t(v);
    // Recomputing waits until the ring is full, as later positions may hold older values: with 720
    // points it comes at n = 720, then 780.
    if (n == 0)
        setExtremes(s, v);
    else if (n >= m_points && n % RecomputeEvery == 0)
        recomputeExtremes();
    else
        widen(s, v);
}

void SampleStore::widen(int s, int v)
{
    SlotMax[s] = std::max(SlotMax[s], v);
    SlotMin[s] = std::min(SlotMin[s], v);
}

// The bounds start crossed, so the first widen() sets both.
void SampleStore::resetExtremes()
{
    SlotMax.fill(-32767);
    SlotMin.fill(32767);
}

void SampleStore::recomputeExtremes()
{
    for (int s = 0; s < rec::SlotCount; ++s) {
        int hi = -32768, lo = 32767;
        bool any = false;
        for (int x = 0; x < m_points; ++x) {
            const int v = SampleRing[s][x];
            // A dropped slot's marker is no reading.
            if (v == RecordFile::DroppedMarker)
                continue;
            hi = std::max(hi, v);
            lo = std::min(lo, v);
            any = true;
        }
        // A slot with nothing but markers keeps its former extremes.
        if (any) {
            SlotMax[s] = hi;
            SlotMin[s] = lo;
        }
    }
}

}  // namespace kx
