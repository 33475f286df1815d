// The ramp/soak program read: a KX3 is read register by register from
// 1200H (512 words of patterns and steps, then 48 more of which only the low
// byte counts); the 8-pattern families hand out their table as a stream of
// "index x 256 + byte" words from the dump register, each position counted
// once. The engine runs it for the ramp/soak window, which decodes the
// buffer once it is whole.
#pragma once

#include "monitor/link/MonitorLinkState.h"

namespace kx::RampReadJob {

// Clears the count for a new read.
void Begin(MonitorLinkState& s);
// Register of the next read. It follows from the count, so a page write
// sent between two reads cannot shift the table.
int NextRegister(const MonitorLinkState& s, Family model);

struct Step {
    int progress = 0;  // 0..1000 of the whole job (the 8-pattern read follows an upload)
    bool done = false;
};
// Stores one reply word. When the program is whole the read's flags are
// cleared and an 8-pattern table gets its trailer (model, firmware version,
// their sum).
Step TakeWord(MonitorLinkState& s, Family model, int firmwareVersion, int word);

}  // namespace kx::RampReadJob
