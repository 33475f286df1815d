// What a parameter file's values must be for the controller they go to:
// each register checked against the control the parameter page has for it
// (a value box's digits, a list's choices), KX3 image words by the page
// register they hold.
#pragma once

#include "codec/Family.h"

#include <QString>

namespace kx {

class ParamValueRules {
public:
    // The page register a download register stands for: a KX3 image word
    // (1001H..103CH) gives the register it holds, 0 for a word of its own;
    // any other register is itself.
    static int PageRegister(Family model, int reg);
    // Why `word` is not something the page's control for `reg` takes on a
    // `model` controller ("its list offers 0,1,11"), or empty.
    static QString Refusal(Family model, int reg, int word);
    // The refusal message: "<what> (register <reg>H) holds <v> (<hex>H); <why>."
    static QString RefusedText(const QString& what, int reg, int word, const QString& why);
};

}  // namespace kx
