/*
 * Translates between a table index, an item code, and a group with its row, by arithmetic on where
 * each group starts and how long it is. The index 0 to 92 is the common key: CodeOf and IndexOf
 * are inverses over it, and Label, Group and Row start from it. All of it is static and works on
 * constant tables.
 */
#include "MenuItems.h"

namespace kx {

namespace {

// Each start is the previous start plus the previous size: 0 + 26 = 26, 26 + 35 = 61, and 61 + 32
// ends at 93. Group and NextCode repeat 26 and 61 as literals, so they must change together.
const int GroupFirstIndex[3] = {0, 26, 61};
const int GroupSize[3] = {26, 35, 32};

const char* const Labels[93] = {
    // P1
    "PVSV", "R-S", "PTRN", "STEP", "SP", "LOCK", "AL1H", "AL1L", "AL2H", "AL2L", "AL3H", "AL3L", "A1HP", "A1LP",
    "A2HP", "A2LP", "A3HP", "A3LP", "OUT1", "OUT2", "O1MA", "O1MI", "O2MA", "O2MI", "CT1", "CT2",
    // P2
    "AT", "ST", "PID", "SVx", "Px", "Ix", "Dx", "Iofx", "PDOF", "FZ-R", "FZDB", "O1-S", "O2-S", "O1-H/C", "O2-H/C",
    "COEF", "DEAD", "PV-F", "PV-R", "PVOF", "PVGA", "SVSL", "A1MA", "A1MI", "A2MA", "A2MI", "RTMA", "RTMI", "RM-G",
    "RM-F", "RM-L", "RM-H", "EVT1", "EVT2", "EVT3",
    // P3
    "INPT", "TPUN", "TP-H", "TP-L", "CTRL", "CTRS", "WTSV", "W-TM", "SLOP", "PATN", "TUNE", "S-HC", "ALA1", "AL1O",
    "AL1D", "ALA3", "AL3O", "AL3D", "ALA3", "AL3O", "AL3D", "PVC", "OTIN", "RMTP", "EXEC", "COSH", "C-SL", "C-NO",
    "BPS", "LEN", "STOP", "PRTY",
};

}  // namespace

int MenuItems::CodeOf(int index)
{
    if (index < 0 || index >= Count)
        return 0;
    // Index 30 lies in group 1, so its code is 200 + (30 - 26) + 1 = 205.
    const int g = Group(index);
    return (g + 1) * 100 + (index - GroupFirstIndex[g]) + 1;
}

int MenuItems::IndexOf(int code)
{
    // Code 205 gives g = 1 and n = 5, hence index 26 + 5 - 1 = 30. Code 127 gives n = 27, beyond
    // the 26 items of its group, and is refused.
    const int g = code / 100 - 1;
    const int n = code % 100;
    if (g < 0 || g > 2 || n < 1 || n > GroupSize[g])
        return -1;
    return GroupFirstIndex[g] + n - 1;
}

int MenuItems::NextCode(int index, int code)
{
    if (index == 26)
        return 201;
    if (index == 61)
        return 301;
    return code + 1;
}

int MenuItems::ParseCode(const QString& text)
{
    if (text.isEmpty() || text.size() > 3)
        return -1;
    // isDigit also accepts decimal digits of other scripts, so the comparison with '9' limits the
    // text to ASCII digits. Signs and blanks are refused too.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return -1;
    const int code = text.toInt();
    return IndexOf(code) >= 0 ? code : -1;
}

QString MenuItems::Label(int index)
{
    return index >= 0 && index < Count ? QString::fromLatin1(Labels[index]) : QString();
}

int MenuItems::Group(int index)
{
    // There is no range check here: a negative index lands in group 0 and one above 92 in group 2.
    // CodeOf therefore checks the index first.
    return index < 26 ? 0 : index < 61 ? 1 : 2;
}

int MenuItems::Row(int index)
{
    return index - GroupFirstIndex[Group(index)] + 1;
}

int MenuItems::EditableIndex(int group, int row)
{
    static const int lastRow[3] = {26, 33, 31};
    if (group < 0 || group > 2 || row < 1 || row > lastRow[group])
        return -1;
    return GroupFirstIndex[group] + row - 1;
}

const QStringList& MenuItems::LevelTexts()
{
    static const QStringList t = {QStringLiteral("Operation"), QStringLiteral("Regulation"),
                                  QStringLiteral("Initial setting")};
    return t;
}

const QStringList& MenuItems::HideTexts()
{
    static const QStringList t = {QStringLiteral("Hide"), QStringLiteral("Show")};
    return t;
}

// QStringList::value returns an empty string for an index outside the list, negative ones
// included.
QString MenuItems::LevelText(int level) { return LevelTexts().value(level); }

QString MenuItems::HideText(int hide) { return HideTexts().value(hide); }

}  // namespace kx
