// A download item as the parameter page shows it: the register word scaled
// by the page's decimals for that control. Scripts compare what a person
// reads on the page, not register words, so `kxctl --json par` prints both.
#pragma once

#include "monitor/params/DownloadPlan.h"

#include <optional>

namespace kx {

class ParamShown {
public:
    // The controller's own decimals (0..3, 255 = tenths shown rounded) as a
    // buffer of `model` says them: KXA by its input type item, KX3 by its
    // unit and decimal point words, KXC always 1. nullopt when the buffer
    // does not hold them (a KXB keeps its decimal point outside the items).
    static std::optional<int> Decimals(const ParamImage& image, Family model);

    // The number the page shows for `item` of a `model` buffer, with
    // `decimals` the controller's own (from Decimals(), or the live slot's).
    // A word no page control shows scaled (a list choice, a word of its own,
    // a stream byte) is itself. nullopt when the item follows the
    // controller's decimal point and `decimals` is unknown.
    static std::optional<double> Value(Family model, const DownloadItem& item, std::optional<int> decimals);
};

}  // namespace kx
