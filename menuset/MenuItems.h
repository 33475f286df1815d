// The 93 front-panel menu items of a KX3: their codes (group x 100 + number),
// table indexes, labels and places in the menu property grid, and the texts
// of the two attributes.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace kx {

using MenuTable = std::array<int, 93>;

class MenuItems {
public:
    static constexpr int Count = 93;

    // Item code of table index 0..92 (101..126, 201..235, 301..332).
    static int CodeOf(int index);
    // Table index of an item code, -1 outside the three groups.
    static int IndexOf(int code);
    // The code after `code` in a bulk job's sequence (126 -> 201, 235 -> 301).
    static int NextCode(int index, int code);
    // A menu number typed by the user: a whole number of at most three
    // digits inside a group; -1 otherwise.
    static int ParseCode(const QString& text);

    static QString Label(int index);
    // Group 0..2 ("P1", "P2", "P3") and grid row (1-based) of an index.
    static int Group(int index);
    static int Row(int index);
    // Table index of a grid row in a group, -1 beyond the group's last row
    // the table editor accepts (P1 26, P2 33, P3 31).
    static int EditableIndex(int group, int row);

    // "Operation", "Regulation", "Initial setting"; "Hide", "Show"; empty
    // for another value.
    static QString LevelText(int level);
    static QString HideText(int hide);
    static const QStringList& LevelTexts();
    static const QStringList& HideTexts();
};

}  // namespace kx
