// Which register each list and value box of the parameter page writes, per
// family, and how a value box's text becomes the register word.
#pragma once

#include "codec/Family.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

class PageEditRules {
public:
    static constexpr int NoRegister = -1;

    // How a value box's text is read.
    enum class Parse {
        OneDecimal,
        TwoDecimals,
        ThreeDecimals,  // the fraction is zero-padded first
        Point,          // KX3: its decimal point when the unit is EU, else one decimal
    };

    struct BoxRule {
        int regA = NoRegister;   // KXA
        int regBC = NoRegister;  // KXB and KXC
        int regG = NoRegister;   // KX3
        Parse parse = Parse::OneDecimal;
        // Registers that hold whole units get the parsed tenths divided by 10.
        bool wholeA = false, wholeBC = false, wholeG = false;
        bool unlock = false;     // the unlock word goes first
        int reg(Family model) const;
        bool whole(Family model) const;
    };

    struct ListRule {
        int regA = NoRegister;
        int regOther = NoRegister;
        bool unlock = false;
        int reg(Family model) const { return model == Family::KXA ? regA : regOther; }
    };

    // Rules by control name; none for a control that is not edited this way.
    static std::optional<BoxRule> Box(const QString& name);
    static std::optional<ListRule> List(const QString& name);
    // A register that a value box of the family's page shows and writes.
    static bool IsValueBoxRegister(Family model, int reg);
    // What a value box's register holds at most: five display digits.
    static constexpr int MaxBoxWord = 19999;
    // Every control with a box or list rule (the first of its names).
    static QStringList BoxNames();
    static QStringList ListNames();
};

}  // namespace kx
