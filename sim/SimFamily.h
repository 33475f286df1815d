// The four controller families a simulated controller can be.
#pragma once

#include <QString>

namespace kx {

enum class SimFamily { KXA, KXB, KXC, KX3 };

// Family code returned in word 1 of the identification reply.
int SimFamilyCode(SimFamily f);
// Model letter the program derives from that code ('A', 'B', 'C', 'G').
char SimFamilyLetter(SimFamily f);
QString SimFamilyName(SimFamily f);
// "KXA", "KXB", "KXC", "KX3" (case-insensitive); false for anything else.
bool ParseSimFamily(const QString& text, SimFamily* out);

}  // namespace kx
