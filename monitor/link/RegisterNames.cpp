/*
 * Builds one table of register names per family, plus a common one for stations whose family is
 * unknown, and looks names up in them. The tables are filled once, on the first Lookup(), from the
 * command registers of RegisterMap and the box and list rules of PageEditRules. The common table
 * is derived from the four family tables, so those must be complete before the merge.
 */
#include "monitor/link/RegisterNames.h"

#include "monitor/page/PageEditRules.h"
#include "monitor/link/RegisterMap.h"

#include <QHash>

namespace kx {

namespace {

constexpr Family Families[] = {Family::KXA, Family::KXB, Family::KXC, Family::KX3};

// The positions index Table::perFamily, which has four entries. -1 marks a family without a table,
// and Lookup() turns it into the common one; a new family needs a case here, a place in Families
// and a larger array.
int FamilyIndex(Family model)
{
    switch (model) {
    case Family::KXA: return 0;
    case Family::KXB: return 1;
    case Family::KXC: return 2;
    case Family::KX3: return 3;
    default: return -1;
    }
}

struct Table {
    QHash<int, RegisterInfo> perFamily[4];
    QHash<int, RegisterInfo> common;
};

int Decimals(PageEditRules::Parse parse, bool whole)
{
    if (whole)
        return 0;
    switch (parse) {
    case PageEditRules::Parse::OneDecimal: return 1;
    case PageEditRules::Parse::TwoDecimals: return 2;
    case PageEditRules::Parse::ThreeDecimals: return 3;
    default: return -1;  // the controller's own decimal point
    }
}

Table Build()
{
    Table t;
    auto add = [&](Family model, int reg, const QString& name, int decimals) {
        // A negative register means the family has no such control, so nothing is entered.
        if (reg < 0)
            return;
        auto& map = t.perFamily[FamilyIndex(model)];
        // The first name given to a register stays. The command registers are added before the
        // boxes and lists, so their names win when a control uses the same register.
        if (!map.contains(reg))
            map.insert(reg, RegisterInfo{name, decimals});
    };
    for (Family model : Families) {
        add(model, 0x4700, QStringLiteral("PV"), -1);
        add(model, RegisterMap::UnlockRegister(model), QStringLiteral("unlock"), -1);
        add(model, RegisterMap::RestoreDefaultsRegister(model), QStringLiteral("restore defaults"), -1);
        add(model, RegisterMap::ClearPvAdjustRegister(model), QStringLiteral("clear PV adjust"), -1);
        add(model, RegisterMap::ParamDumpRegister(model), QStringLiteral("parameter dump"), -1);
        if (model != Family::KXA)
            add(model, RegisterMap::RampDumpRegister, QStringLiteral("ramp/soak dump"), -1);
        if (model == Family::KXC)
            add(model, RegisterMap::KXCSecurityRegister, QStringLiteral("security"), -1);
        for (const QString& name : PageEditRules::BoxNames()) {
            // The rule is used without a test, so each name in BoxNames() must have a rule; the
            // same holds for ListNames() below.
            const auto rule = PageEditRules::Box(name);
            add(model, rule->reg(model), name, Decimals(rule->parse, rule->whole(model)));
        }
        for (const QString& name : PageEditRules::ListNames())
            add(model, PageEditRules::List(name)->reg(model), name, 0);
    }
    // Unknown family: a name only where every family that has a name for
    // the register gives the same one.
    QHash<int, int> conflicts;
    // A family with no name for a register does not block the others. When names agree but
    // decimals differ, the name stays and decimals become -1.
    for (const auto& map : t.perFamily)
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const auto seen = t.common.constFind(it.key());
            if (seen == t.common.cend())
                t.common.insert(it.key(), it.value());
            else if (seen->name != it->name)
                conflicts.insert(it.key(), 1);
            else if (seen->decimals != it->decimals)
                t.common[it.key()].decimals = -1;
        }
    // Conflicts are removed only after the whole merge. Removed at once, a register named X, Y, Y
    // by three families would be entered again by the third and wrongly keep Y.
    for (auto it = conflicts.cbegin(); it != conflicts.cend(); ++it)
        t.common.remove(it.key());
    return t;
}

}  // namespace

RegisterInfo RegisterNames::Lookup(Family model, int reg)
{
    static const Table table = Build();
    const int i = FamilyIndex(model);
    const auto& map = i < 0 ? table.common : table.perFamily[i];
    // An unnamed register yields a default-constructed RegisterInfo.
    return map.value(reg);
}

}  // namespace kx
