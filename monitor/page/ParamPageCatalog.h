// Fills a ParamPage with every control of the parameter page, for all four
// families at once: the families differ only in what is visible and in front.
#pragma once

namespace kx {

class ParamPage;

class ParamPageCatalog {
public:
    static void Build(ParamPage& page);
};

}  // namespace kx
