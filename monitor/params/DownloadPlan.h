// The writes that put a parameter buffer back into a controller: one item
// per register, in the order and with the skip rules of the controller's
// family. The same plan drives the engine's download, `kxctl par show` and
// `kxctl par diff`.
#pragma once

#include "monitor/params/ParamFile.h"

#include <vector>

namespace kx {

struct DownloadItem {
    int index = 0;        // item number after the skip rules; Total(): none left
    int reg = 0;
    int value = 0;        // the word as sent (0..65535)
    bool stream = false;  // KXB dump-stream byte write: needs the unlock first
};

class DownloadPlan {
public:
    // What the item rules read of the controller being written.
    struct Target {
        Family model = Family::None;  // family whose rules apply
        int firmwareVersion = 0;  // controller's version (KXA lock item)
        int optionWord = 0;       // controller's option word (KX3 item 92)
    };

    // Items of a family: KXA 21, KXB 99, KXC 27, KX3 108; 0 for any other.
    static int Total(Family model);
    // The item for `p` after the family's skip rules; index == Total() when
    // the rules skipped past the last one.
    static DownloadItem Build(const ParamImage& buffer, const Target& target, int p);
    // Every item that a download writes, in order.
    static std::vector<DownloadItem> Items(const ParamImage& buffer, const Target& target);
};

}  // namespace kx
