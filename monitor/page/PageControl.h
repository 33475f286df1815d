// One control of the parameter page, as the page logic sees it: what it is,
// where it sits, what it shows and whether the user can reach it. The window
// renders these; kxctl prints them.
#pragma once

#include <QString>
#include <QStringList>

namespace kx {

enum class PageControlKind {
    Group,        // a box or panel holding other controls
    ValueBox,     // single-line edit, Enter writes it
    List,         // drop-down list, closing it on a choice writes it
    OptionPanel,  // two-state panel, a click flips one bit
    Label,        // caption or read-only value text
    Button,
    RadioGroup,   // the KXC security level
};

struct PageControl {
    QString name;
    PageControlKind kind = PageControlKind::Label;
    QString parent;      // containing group, empty for the page itself
    QString buddy;       // a caption that follows the control it names
    QString caption;     // labels, groups, panels, buttons
    QStringList items;   // lists and the radio group
    int itemIndex = -1;  // -1: no selection
    QString text;        // value boxes; for a list the text shown without a selection
    bool visible = true;
    bool enabled = true;
    bool on = false;     // option panels
    int maxLength = 5;   // value boxes
    int tag = 0;
    int z = 0;           // order among alternatives sharing one place
};

}  // namespace kx
