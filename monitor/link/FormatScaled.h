// The one formatter of register words: a word (or a signed number) and a
// decimals code give the text the monitor shows.
#pragma once

#include <QString>

namespace kx {

// v: a 16-bit register word (0x8000..0xFFFF are negative) or a signed 32-bit
// number. decimals: 0..3 digits after the point, 255 = tenths rounded to a
// whole number; any other code gives an empty text. Negative values read
// "- " followed by the magnitude.
QString FormatScaled(int v, int decimals);

// "F/W Version " + major + "." + minor as two upper-case hex digits.
QString FirmwareVersionText(int word);

}  // namespace kx
