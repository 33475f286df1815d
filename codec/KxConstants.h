// Fixed values agreed with the controller firmware. The program and the
// simulator both take them from here.
#pragma once

#include <cstdint>

namespace kx {

// Written to the unlock register before protected writes, and as the value of
// the restore-defaults and clear-PV-adjustment commands; also enables the
// flash function of a KXC before a firmware update.
inline constexpr uint16_t UnlockWord = 0x5AA5;

// Written to 0x474F after an unlock: the KXC restarts into its boot loader.
inline constexpr uint16_t BootLoaderEntryWord = 0xB007;

// The two option bytes a boot loader reports when its flash is programmable.
inline constexpr uint8_t ExpectedOptionByte1 = 0xC3;
inline constexpr uint8_t ExpectedOptionByte2 = 0x3C;

}  // namespace kx
