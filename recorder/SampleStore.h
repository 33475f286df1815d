// The samples the chart draws from: for each slot a ring of values (tenths),
// the time of each ring position, and each slot's extremes. Sample n lives at
// position n mod P, P being the chart's points across. Fixed size: nothing
// is allocated per sample.
#pragma once

#include "RecorderText.h"

#include <array>
#include <cstdint>

namespace kx {

class SampleStore {
public:
    static constexpr int RingSize = 1800;
    // Extremes are recomputed over the whole ring every this many samples,
    // so values that scrolled out of view are forgotten.
    static constexpr int RecomputeEvery = 60;

    struct Stamp { uint8_t hour = 0, minute = 0, second = 0, millis = 0; };

    explicit SampleStore(int points = 720) { setPoints(points); }
    // P, limited to 1..RingSize.
    void setPoints(int points);
    int points() const { return m_points; }
    int pos(int n) const { return n % m_points; }

    // Live storing of slot s's value v for sample n.
    void store(int s, int n, int v);
    // Replay: the value goes in; only a real reading widens the extremes.
    void put(int s, int n, int v) { SampleRing[s][pos(n)] = int16_t(v); }
    void widen(int s, int v);
    void setExtremes(int s, int v) { SlotMax[s] = SlotMin[s] = v; }
    void resetExtremes();
    void recomputeExtremes();

    int value(int s, int n) const { return SampleRing[s][pos(n)]; }
    void setStamp(int n, Stamp t) { TimeRing[pos(n)] = t; }
    // Slots (bit i = slot i) whose exchange failed at least once during
    // sample n before it answered: the value is real but was taken late.
    void setRetried(int n, uint16_t mask) { RetriedRing[pos(n)] = mask; }
    bool retried(int s, int n) const { return RetriedRing[pos(n)] >> s & 1; }
    Stamp stamp(int n) const { return TimeRing[pos(n)]; }

    std::array<std::array<int16_t, RingSize>, rec::SlotCount> SampleRing {};
    std::array<Stamp, RingSize> TimeRing {};
    std::array<uint16_t, RingSize> RetriedRing {};
    std::array<int, rec::SlotCount> SlotMax {};
    std::array<int, rec::SlotCount> SlotMin {};

private:
    int m_points = 720;
};

}  // namespace kx
