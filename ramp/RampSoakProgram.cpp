/*
 * Turns the step table into the controller's byte stream and back, and follows the links between
 * patterns. Both table conversions put the high byte first and clamp the entry count to the table
 * size.
 */
#include "RampSoakProgram.h"

#include <algorithm>

namespace kx {

void RampSoakProgram::DecodeTable(const uint8_t* b, int entries)
{
    entries = std::clamp(entries, 0, int(StepSV.size()));
    for (int k = 0; k < entries; ++k) {
        StepSV[k] = DecodeWord(b[4 * k], b[4 * k + 1]);
        StepTime[k] = DecodeWord(b[4 * k + 2], b[4 * k + 3]);
    }
}

QByteArray RampSoakProgram::EncodeTable(int entries) const
{
    entries = std::clamp(entries, 0, int(StepSV.size()));
    QByteArray out(4 * entries, '\0');
    for (int k = 0; k < entries; ++k) {
        out[4 * k] = char((StepSV[k] >> 8) & 0xFF);
        out[4 * k + 1] = char(StepSV[k] & 0xFF);
        out[4 * k + 2] = char((StepTime[k] >> 8) & 0xFF);
        out[4 * k + 3] = char(StepTime[k] & 0xFF);
    }
    return out;
}

int RampSoakProgram::stepMaxOf(int pattern, const RampLayout& layout) const
{
    if (pattern < 0 || pattern >= layout.patterns())
        return -1;
    return std::clamp(StepMax[pattern], 0, layout.steps() - 1);
}

std::vector<int> RampSoakProgram::Chain(const RampLayout& layout, int* closing) const
{
    std::vector<int> chain;
    std::array<bool, 16> visited{};
    int at = StartPattern;
    // The end code is tested first, so it never indexes visited. With pattern 0 linked to 2 and 2
    // back to 0, the chain is 0, 2 and closing is 0.
    while (!layout.endsChain(at) && !visited[at]) {
        visited[at] = true;
        chain.push_back(at);
        at = LinkPattern[at];
    }
    if (closing)
        *closing = layout.endsChain(at) ? -1 : at;
    return chain;
}

}  // namespace kx
