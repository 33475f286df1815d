/*
 * Collects a ramp/soak program one reply word at a time into RampReadBuffer, with rampReadCount as
 * the position that ties the calls together. Begin() comes first, then NextRegister() names the
 * register to read and TakeWord() stores the reply, until its Step says done.
 */
#include "monitor/link/RampReadJob.h"

#include "monitor/link/RampLayout.h"
#include "monitor/link/RegisterMap.h"

#include "codec/KxConstants.h"

#include <algorithm>

namespace kx::RampReadJob {

void Begin(MonitorLinkState& s)
{
    s.rampReadCount = 0;
    // The set of seen positions has to go together with the count; left over marks would make
    // positions of the new read look already received.
    s.rampReadSeen.reset();
}

int NextRegister(const MonitorLinkState& s, Family model)
{
    return model == Family::KX3 ? 0x1200 + s.rampReadCount : RegisterMap::RampDumpRegister;
}

Step TakeWord(MonitorLinkState& s, Family model, int firmwareVersion, int w)
{
    int k = s.rampReadCount;
    if (model == Family::KX3) {
        // Words 0 to 511 fill bytes 0 to 1023, high byte first. From word 512 on, one byte each
        // lands at 512 + k, so word 512 goes to byte 1024 and word 559 to 1071, the last one.
        if (k < 512) {
            s.RampReadBuffer[2 * k] = uint8_t(w >> 8);
            s.RampReadBuffer[2 * k + 1] = uint8_t(w & 0xFF);
        } else if (512 + k < int(s.RampReadBuffer.size())) {
            s.RampReadBuffer[512 + k] = uint8_t(w & 0xFF);
        }
        ++k;
        s.rampReadCount = k;
        const int total = RampLayout::ForModel(model).readRequests();
        if (k >= total) {
            s.paramUploadActive = s.rampReadStart = s.rampReadActive = false;
            return {1000, true};
        }
        s.pendingRegister = k + 0x1200;
        return {std::min(1000, k * 1000 / total), false};
    }
    TakeIndexedByte(s.RampReadBuffer.data(), s.rampReadSeen, w, k);
    s.rampReadCount = k;
    if (k < 256)
        return {(k + 256) * 1000 / 512, false};
    // All 256 positions are in, so bytes 256 to 259 are free for the trailer. A firmware version
    // of 0x170 is stored as 0x01, 0x70, and the sum keeps only its low 8 bits.
    s.rampReadActive = false;
    const uint8_t t0 = FamilyLetter(model), t1 = uint8_t(firmwareVersion >> 8), t2 = uint8_t(firmwareVersion);
    s.RampReadBuffer[256] = t0;
    s.RampReadBuffer[257] = t1;
    s.RampReadBuffer[258] = t2;
    s.RampReadBuffer[259] = uint8_t(t0 + t1 + t2);
    return {1000, true};
}

}  // namespace kx::RampReadJob
