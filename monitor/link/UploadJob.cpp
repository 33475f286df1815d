#include "monitor/link/UploadJob.h"

#include "monitor/params/ParamFile.h"

namespace kx::UploadJob {

int Total(Family model) { return model == Family::KX3 ? 108 : 256; }

void Begin(MonitorLinkState& s)
{
    s.paramUploadCount = 0;
    s.paramUploadSeen.reset();
    s.UploadScratch.fill(0);
}

int NextRegister(const MonitorLinkState& s, Family model)
{
    // A KX3's register follows from the count, so a page write sent between
    // two reads cannot shift the buffer; the stream has one register.
    const int k = s.paramUploadCount;
    if (model == Family::KX3)
        return k < 60 ? 0x1001 + k : 0x10C4 + k;
    return model == Family::KXA ? 0x472F : 0x474C;
}

bool TakeWord(MonitorLinkState& s, Family model, int w)
{
    int k = s.paramUploadCount;
    if (model == Family::KX3) {
        if (k < 128) {
            s.UploadScratch[2 * k] = uint8_t(w & 0xFF);
            s.UploadScratch[2 * k + 1] = uint8_t(w >> 8);
        }
        ++k;
    } else {
        TakeIndexedByte(s.UploadScratch.data(), s.paramUploadSeen, w, k);
    }
    s.paramUploadCount = k;
    return k >= Total(model);
}

void Commit(MonitorLinkState& s, Family model, int firmwareVersion)
{
    ParamFile::SetTrailer(s.UploadScratch, model, firmwareVersion);
    s.ParamUploadBuffer = s.UploadScratch;
}

}  // namespace kx::UploadJob
