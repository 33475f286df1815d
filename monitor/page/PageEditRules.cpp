/*
 * Maps the names of the parameter page's controls to the registers they write, separately for
 * value boxes and lists. Two constant tables hold the rules, one row for each group of names
 * sharing a rule. Box and List look a name up in a hash built from its table on first use, and the
 * caller then asks the returned rule for the register of its family. IsValueBoxRegister, BoxNames
 * and ListNames walk the tables directly.
 */
#include "monitor/page/PageEditRules.h"

#include <QHash>

namespace kx {

namespace {

using P = PageEditRules::Parse;
// Marks a family that has no register for the control; rules pass it on unchanged, so callers must
// test for it before writing.
constexpr int None = PageEditRules::NoRegister;

// One rule and the controls it serves. The suffixes A, BC and G stand for KXA, for KXB with KXC,
// and for KX3, in both the register and the whole-unit columns. The first name is the one BoxNames
// reports, so the order of names matters.
struct BoxRow {
    const char* names;  // blank-separated
    int regA, regBC, regG;
    P parse;
    bool wholeA, wholeBC, wholeG, unlock;
};

// W: whole units, =: as parsed.
constexpr bool W = true, E = false;

// A register has meaning only together with a family: 0x4712 is HCPeriod1 on KXA but DeadBand1 on
// the others. Scaling can differ within a row too: HCPeriod1 uses whole units except on KX3. A
// whole-unit flag beside a None register has no effect.
const BoxRow kBoxes[] = {
    {"HCPeriodPID1 HCPeriod1", 0x4712, 0x471B, 0x471B, P::OneDecimal, W, W, E, false},
    {"HCPeriodPID2 HCPeriod2", None, 0x471C, 0x471C, P::OneDecimal, W, W, E, false},
    {"Ti", 0x4709, 0x470D, 0x470D, P::OneDecimal, W, W, W, false},
    {"Td", 0x470A, 0x470E, 0x470E, P::OneDecimal, W, W, W, false},
    {"CurrHi", 0x470C, 0x4715, 0x4715, P::OneDecimal, W, W, W, false},
    {"CurrLo", 0x470D, 0x4716, 0x4716, P::OneDecimal, W, W, W, false},
    {"RTDGain", 0x4722, 0x4733, 0x4733, P::OneDecimal, W, W, W, true},
    {"TCOfs", 0x4727, 0x4734, 0x4734, P::OneDecimal, W, W, W, true},
    {"TCGain", 0x4726, 0x4735, 0x4735, P::OneDecimal, W, W, W, true},
    {"mVOfs", None, 0x4737, 0x4737, P::OneDecimal, W, W, W, true},
    {"mVGain", None, 0x4738, 0x4738, P::OneDecimal, W, W, W, true},
    {"RemoteOfs", None, 0x1121, 0x1121, P::OneDecimal, W, W, W, true},
    {"RemoteGain", None, 0x1122, 0x1122, P::OneDecimal, W, W, W, true},
    {"IOffset", 0x470E, 0x470F, 0x470F, P::OneDecimal, W, E, E, false},
    {"PDOffset", 0x4713, 0x4710, 0x4710, P::OneDecimal, W, E, E, false},
    {"OUTQ1", 0x472A, 0x4702, 0x4715, P::OneDecimal, W, E, E, false},
    {"RangeHi", 0x4706, 0x4704, 0x4704, P::Point, E, E, E, false},
    {"RangeLo", 0x4707, 0x4705, 0x4705, P::Point, E, E, E, false},
    {"SV", 0x4701, 0x4701, 0x4701, P::Point, E, E, E, false},
    {"Coeff", None, 0x4711, 0x4711, P::TwoDecimals, E, E, E, false},
    {"DeadBand1 DeadBand2", None, 0x4712, 0x4712, P::OneDecimal, E, E, E, false},
    {"Pb", 0x4708, 0x470C, 0x470C, P::OneDecimal, E, E, E, false},
    {"Hyst1", 0x470B, 0x4713, 0x4713, P::OneDecimal, E, E, E, false},
    {"Hyst2", None, 0x4714, 0x4714, P::OneDecimal, E, E, E, false},
    {"OUTQ2", None, 0x4703, 0x4716, P::OneDecimal, E, E, E, false},
    {"UpLimit1 UpLimitX1", 0x4702, 0x4706, 0x4706, P::Point, E, E, E, false},
    {"DnLimit1 DnLimitX1", 0x4703, 0x4707, 0x4707, P::Point, E, E, E, false},
    {"UpLimit2 UpLimitX2", 0x4704, 0x4708, 0x4708, P::Point, E, E, E, false},
    {"DnLimit2 DnLimitX2", 0x4705, 0x4709, 0x4709, P::Point, E, E, E, false},
    {"UpLimit3 UpLimitX3", None, 0x470A, 0x470A, P::Point, E, E, E, false},
    {"DnLimit3 DnLimitX3", None, 0x470B, 0x470B, P::Point, E, E, E, false},
    {"DLSetX1", None, 0x110B, 0x110B, P::OneDecimal, W, W, W, false},
    {"DLSetX2", None, 0x110C, 0x110C, P::OneDecimal, W, W, W, false},
    {"DLSetX3", None, 0x110D, 0x110D, P::OneDecimal, W, W, W, false},
    {"CurrX1Hi", None, 0x1116, 0x1116, P::OneDecimal, W, W, W, false},
    {"CurrX1Lo", None, 0x1117, 0x1117, P::OneDecimal, W, W, W, false},
    {"CurrX2Hi", None, 0x1118, 0x1118, P::OneDecimal, W, W, W, false},
    {"CurrX2Lo", None, 0x1119, 0x1119, P::OneDecimal, W, W, W, false},
    {"CurrX3Hi", None, 0x111A, 0x111A, P::OneDecimal, W, W, W, false},
    {"CurrX3Lo", None, 0x111B, 0x111B, P::OneDecimal, W, W, W, false},
    {"SVSlope", None, 0x1104, 0x1104, P::OneDecimal, E, E, E, false},
    {"PVGainX", None, 0x1100, 0x1100, P::ThreeDecimals, E, E, E, false},
    {"Out1LimitH", None, 0x110E, 0x110E, P::OneDecimal, E, E, E, false},
    {"Out1LimitL", None, 0x110F, 0x110F, P::OneDecimal, E, E, E, false},
    {"Out2LimitH", None, 0x1110, 0x1110, P::OneDecimal, E, E, E, false},
    {"Out2LimitL", None, 0x1111, 0x1111, P::OneDecimal, E, E, E, false},
    {"PVFilterRange", None, 0x1101, 0x1101, P::TwoDecimals, E, E, E, false},
    {"PVFilter", None, 0x1102, 0x1102, P::OneDecimal, W, W, W, false},
    {"PVTune PVTuneX", 0x4714, 0x471D, 0x471D, P::OneDecimal, E, E, E, true},
    {"ColdJ", 0x4723, 0x4736, 0x4736, P::OneDecimal, E, E, E, true},
    {"RTDOfs", 0x4721, 0x4732, 0x4732, P::OneDecimal, E, E, E, true},
    {"FuzzyGain", None, 0x1127, 0x1127, P::OneDecimal, W, W, W, false},
    // The wait SV and the fuzzy dead band are shown with the slot's decimals,
    // so they are read and written on that same scale, like the start slope
    // and the remote range beside them: what is typed is what comes back.
    {"FuzzyDeadband", None, 0x1128, 0x1128, P::Point, E, E, E, false},
    {"WaitTemper", None, 0x1112, 0x1112, P::Point, E, E, E, false},
    {"WaitTime", None, 0x1113, 0x1113, P::OneDecimal, W, W, W, false},
    {"ProgStartSlope", None, 0x1114, 0x1114, P::OneDecimal, E, E, E, false},
    {"RemoteTop", None, 0x112E, 0x112E, P::Point, E, E, E, false},
    {"RemoteBottom", None, 0x112F, 0x112F, P::Point, E, E, E, false},
    {"PidSV", None, 0x475F, 0x475F, P::Point, E, E, E, false},
};

// Lists need no parse or scaling columns, and one register column covers all families but KXA.
struct ListRow {
    const char* names;
    int regA, regOther;
    bool unlock;
};

// Where families use separate controls for one purpose, each gets its own row with None on the
// other side, as InputA has for KXA and InputB with InputG for the rest. A new name must not
// already stand in another row, because the later row would win in the hash.
const ListRow kLists[] = {
    {"CtrlSet CtrlPVSetX", 0x4711, 0x4719, false},
    {"CtrlSVSetX", None, 0x1120, false},
    {"SlopeUnit", None, 0x1124, false},
    {"RunStop RunStopX", 0x4719, 0x4723, false},
    {"HeatCool Out1Sel HeatCoolX", 0x4718, 0x471A, false},
    {"ComWrite ComWriteX", 0x471A, 0x4726, false},
    {"LockStatus LockStatusX", 0x4731, 0x471E, false},
    {"AT ATX", 0x4729, 0x4727, false},
    {"InputA", 0x4710, None, false},
    {"InputB InputG", None, 0x4718, false},
    {"Unit", 0x4717, 0x4724, false},
    {"ProgDisp", None, 0x4762, false},
    {"Pointer", None, 0x4725, false},
    {"ALM1Mode ALMX1Mode", 0x4715, 0x4720, false},
    {"ALM2Mode ALMX2Mode", 0x4716, 0x4721, false},
    {"ALM3Mode ALMX3Mode", None, 0x4722, false},
    {"SALMode Out2Sel", None, 0x471F, false},
    {"OutputType1", 0x4720, 0x4730, true},
    {"OutputType2", None, 0x4731, true},
    {"RemoteTypeX", None, 0x1105, false},
    {"TuneModeX", None, 0x1106, false},
    {"StartPatternX", None, 0x4767, false},
    {"StartStepX", None, 0x4760, false},
    {"Evt1MX", None, 0x111C, false},
    {"Evt2MX", None, 0x111D, false},
    {"Evt3MX", None, 0x111E, false},
    {"CT1MX", None, 0x112C, false},
    {"CT2MX", None, 0x112D, false},
};

// Expands each row into one hash entry per name, so "PVTune PVTuneX" yields two keys with equal
// rules. Names are split at single blanks; a doubled blank would add an empty key. The make
// function converts the private row type into the public rule.
template <typename Row, typename Rule, typename Make>
QHash<QString, Rule> Index(const Row* rows, size_t n, Make make)
{
    QHash<QString, Rule> out;
    for (size_t i = 0; i < n; ++i)
        for (const QString& name : QString::fromLatin1(rows[i].names).split(u' '))
            out.insert(name, make(rows[i]));
    return out;
}

}  // namespace

// Returns NoRegister in two cases: the box does not exist on that family, or the family is not one
// of the four served.
int PageEditRules::BoxRule::reg(Family model) const
{
    switch (model) {
    case Family::KXA:
        return regA;
    case Family::KXB:
    case Family::KXC:
        return regBC;
    case Family::KX3:
        return regG;
    default:
        return NoRegister;
    }
}

// Tells whether parsed tenths must be divided by 10 for this family: 25.0 parses to 250 and goes
// out as 25 when true, as 250 when false. A family that is not served falls into the wholeBC
// branch, so the answer counts only once reg has given a register.
bool PageEditRules::BoxRule::whole(Family model) const
{
    return model == Family::KXA ? wholeA : model == Family::KX3 ? wholeG : wholeBC;
}

std::optional<PageEditRules::BoxRule> PageEditRules::Box(const QString& name)
{
    // Built on the first call and kept for the life of the program; the language guarantees a
    // single initialization even with concurrent callers. The fields are assigned by name, so a
    // reordering of BoxRule cannot silently swap the flags.
    static const auto table = Index<BoxRow, BoxRule>(kBoxes, std::size(kBoxes), [](const BoxRow& r) {
        BoxRule b;
        b.regA = r.regA;
        b.regBC = r.regBC;
        b.regG = r.regG;
        b.parse = r.parse;
        b.wholeA = r.wholeA;
        b.wholeBC = r.wholeBC;
        b.wholeG = r.wholeG;
        b.unlock = r.unlock;
        return b;
    });
    // The match is exact and case-sensitive. An empty result means the name has no box rule at
    // all, which differs from a rule whose reg gives NoRegister for one family.
    const auto it = table.constFind(name);
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

// Scans the rows for the family's column. Registers that belong to lists give false: 0x4718 on KXA
// is HeatCool, so it is not found here, while 0x4712 is.
bool PageEditRules::IsValueBoxRegister(Family model, int reg)
{
    for (const BoxRow& r : kBoxes) {
        const int mine = model == Family::KXA ? r.regA : (model == Family::KXB || model == Family::KXC) ? r.regBC : model == Family::KX3 ? r.regG : None;
        // Without the None test, asking for -1 would match the first box the family lacks. It also
        // makes an unserved family give false for any register.
        if (mine != None && mine == reg)
            return true;
    }
    return false;
}

// Works like Box on the list table. The rule's reg gives regOther for whatever is not KXA,
// including families not served, so the caller has to check the family itself.
std::optional<PageEditRules::ListRule> PageEditRules::List(const QString& name)
{
    static const auto table = Index<ListRow, ListRule>(kLists, std::size(kLists), [](const ListRow& r) {
        return ListRule{r.regA, r.regOther, r.unlock};
    });
    const auto it = table.constFind(name);
    if (it == table.cend())
        return std::nullopt;
    return *it;
}

QStringList PageEditRules::BoxNames()
{
    QStringList out;
    // Takes the text before the first blank, so "UpLimit1 UpLimitX1" adds UpLimit1 alone. The
    // result follows table order, and aliases still resolve through Box.
    for (const BoxRow& r : kBoxes)
        out << QString::fromLatin1(r.names).section(u' ', 0, 0);
    return out;
}

QStringList PageEditRules::ListNames()
{
    QStringList out;
    for (const ListRow& r : kLists)
        out << QString::fromLatin1(r.names).section(u' ', 0, 0);
    return out;
}

}  // namespace kx
