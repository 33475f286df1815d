#include "monitor/params/ParamValueRules.h"

#include "monitor/page/PageEditRules.h"
#include "monitor/page/ParamPage.h"
#include "monitor/page/ParamPageCatalog.h"
#include "monitor/link/RegisterMap.h"
#include "monitor/link/SlotState.h"

#include "codec/Messages.h"

#include <QList>
#include <QStringList>
#include <cstdint>

namespace kx {

namespace {

// The page register whose value KX3 parameter word n (register 1001H + n,
// n < 60) holds; 0 for a word of its own. Words 60..107 are the page's
// registers 1100H..112FH themselves. The download plan's skip rules read
// the same meanings (word 0 the SV, 1 and 2 the range, 3 the input type).
constexpr uint16_t kKx3WordRegister[60] = {
    0x4701, 0x4704, 0x4705, 0x4718, 0x4719, 0x471A, 0x471B, 0x471C, 0x471D, 0x471E,  // 0..9
    0x4720, 0x4721, 0x4722, 0x4706, 0x4707, 0x4708, 0x4709, 0x4715, 0x4716, 0x470A,  // 10..19
    0x470B, 0x4724, 0x4725, 0,      0,      0,      0,      0x470C, 0x470D, 0,       // 20..29
    0x470E, 0x470F, 0x4710, 0x4711, 0,      0x4712, 0x4713, 0x4714, 0,      0,       // 30..39
    0,      0,      0,      0,      0,      0,      0,      0x4756, 0,      0,       // 40..49
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,       // 50..59
};

// A list the family's page shows: the KX3 has its own control and alarm
// groups and input list, the other families share theirs.
bool FamilyShowsList(const ParamPage& page, const QString& name, Family model)
{
    if (name.startsWith(QLatin1String("Input")))
        return name == (model == Family::KXA ? QLatin1String("InputA")
                        : model == Family::KX3 ? QLatin1String("InputG") : QLatin1String("InputB"));
    for (QString g = page.control(name).parent; !g.isEmpty(); g = page.control(g).parent) {
        if (g == QLatin1String("CtrlXBox") || g == QLatin1String("AlmXBox"))
            return model == Family::KX3;
        if (g == QLatin1String("CtrlBox") || g == QLatin1String("AlmBox"))
            return model != Family::KX3;
    }
    return true;
}

// The words the page's lists write to `reg` on a `model` controller, as the
// page writes a picked item; empty when no list of that family writes it.
QList<int> ListWords(Family model, int reg)
{
    static const ParamPage* page = [] {
        auto* p = new ParamPage;
        ParamPageCatalog::Build(*p);
        return p;
    }();
    QList<int> words;
    for (const QString& name : page->names()) {
        const auto rule = PageEditRules::List(name);
        if (!rule || rule->reg(model) != reg || !FamilyShowsList(*page, name, model))
            continue;
        const bool lock = name == QLatin1String("LockStatus") || name == QLatin1String("LockStatusX");
        for (int i = 0; i < page->control(name).items.size(); ++i) {
            const int w = lock ? RegisterMap::LockWriteValue(model, i) : i;
            if (!words.contains(w))
                words << w;
        }
    }
    return words;
}

}  // namespace

int ParamValueRules::PageRegister(Family model, int reg)
{
    if (model == Family::KX3 && reg >= 0x1001 && reg < 0x1001 + 60)
        return kKx3WordRegister[reg - 0x1001];
    return reg;
}

// What the page's control for `reg` takes when `word` is not among it, or
// empty.
QString ParamValueRules::Refusal(Family model, int reg, int word)
{
    const int value = int16_t(uint16_t(word));
    if (PageEditRules::IsValueBoxRegister(model, reg)) {
        if (value > PageEditRules::MaxBoxWord || value < -PageEditRules::MaxBoxWord)
            return QStringLiteral("a controller takes -%1..%1 there").arg(PageEditRules::MaxBoxWord);
        return {};
    }
    const QList<int> words = ListWords(model, reg);
    if (words.isEmpty() || words.contains(word & 0xFFFF))
        return {};
    QStringList shown;
    for (int w : words)
        shown << QString::number(w);
    return QStringLiteral("its list offers %1").arg(shown.join(QLatin1Char(',')));
}

QString ParamValueRules::RefusedText(const QString& what, int reg, int word, const QString& why)
{
    return msg::MsgFileContentError
        + QStringLiteral(" %1 (register %2H) holds %3 (%4H); %5.")
              .arg(what, QString::number(reg, 16).toUpper())
              .arg(int16_t(uint16_t(word)))
              .arg(QString::number(word & 0xFFFF, 16).toUpper().rightJustified(4, QLatin1Char('0')), why);
}

}  // namespace kx
