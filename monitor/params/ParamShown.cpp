#include "monitor/params/ParamShown.h"

#include "monitor/link/FormatScaled.h"
#include "monitor/link/RegisterMap.h"
#include "monitor/link/RegisterNames.h"
#include "monitor/link/SlotState.h"
#include "monitor/params/ParamValueRules.h"

namespace kx {

namespace {

// A text FormatScaled wrote ("60.0", "- 5", "124") as its number.
double ScaledNumber(const QString& text)
{
    const bool negative = text.startsWith(QLatin1String("- "));
    const double magnitude = (negative ? text.mid(2) : text).toDouble();
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<int> ParamShown::Decimals(const ParamImage& image, Family model)
{
    switch (model) {
    case Family::KXA:
        for (const DownloadItem& i : DownloadPlan::Items(image, {model, 0, 0}))
            if (i.reg == 0x4710)  // input type
                return RegisterMap::KXADecimalsForInput(i.value);
        return std::nullopt;
    case Family::KX3:
        // Words 21 and 22 hold the unit and the decimal point (0x4724, 0x4725).
        return RegisterMap::DecimalsFromPointAndUnit(ParamFile::Kx3Word(image, 22), ParamFile::Kx3Word(image, 21));
    case Family::KXC:
        return 1;
    default:
        return std::nullopt;
    }
}

std::optional<double> ParamShown::Value(Family model, const DownloadItem& item, std::optional<int> decimals)
{
    const double word = item.stream ? (item.value & 0xFF) : item.value;
    if (item.stream)
        return word;
    const int pageReg = ParamValueRules::PageRegister(model, item.reg);
    const RegisterInfo info = pageReg == 0 ? RegisterInfo{} : RegisterNames::Lookup(model, pageReg);
    if (info.name.isEmpty())
        return word;
    int d = info.decimals;
    if (d < 0) {
        if (!decimals)
            return std::nullopt;
        d = *decimals;
    }
    const QString text = FormatScaled(item.value, d);
    if (text.isEmpty())
        return std::nullopt;
    return ScaledNumber(text);
}

}  // namespace kx
