// The recorder's fixed texts and colours, and its one value formatter.
#pragma once

#include <QString>
#include <cstdint>

namespace kx::rec {

inline constexpr int SlotCount = 10;

// Slot i is shown as "Device i+1" in this colour (0xRRGGBB).
inline constexpr uint32_t SlotColours[SlotCount] = {
    0x808000, 0x000080, 0x800080, 0x008080, 0x808080, 0x0000FF, 0x800000, 0x008000, 0xA0A0A4, 0xA6CAF0,
};
QString SlotCaption(int slot);

// A value in tenths: "-" when negative, then |v| / 10, ".", |v| mod 10.
QString TenthsText(int v);

// The sample counter: a blank and the number with at least 7 digits.
QString CounterText(int n);
inline const QString CounterAtStart = QStringLiteral(" 00000000");

// "DEVICE " + " " + slot number + " " + the text of code r (a text that
// begins with a blank keeps only that one).
QString SlotErrorText(int slot, int r);

// The 16 standard colours of the background box, in its order; the first
// eight are dark (white axes and labels), the rest light.
inline constexpr uint32_t StandardColours[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
QString StandardColourName(int index);

}  // namespace kx::rec
