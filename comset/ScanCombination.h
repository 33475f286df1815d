// A line-settings combination of the search, c = 0..119, read as the digits
// of a counter: baud c mod 5 (9600, 19200, 38400, 4800, 2400), parity
// (c / 5) mod 3 (odd, even, none), data length (c / 15) mod 2 (7, 8), stop
// bits (c / 30) mod 2 (1, 2), framing (c / 60) mod 2 (ASCII, RTU).
#pragma once

#include "serial/SerialPort.h"

#include <QString>

namespace kx {

struct DetectionPresets;

class ScanCombination {
public:
    static constexpr int End = 120;

    static int BaudDigit(int c) { return c % 5; }
    static int ParityDigit(int c) { return (c / 5) % 3; }
    static int LengthDigit(int c) { return (c / 15) % 2; }
    static int StopDigit(int c) { return (c / 30) % 2; }
    static int FramingDigit(int c) { return (c / 60) % 2; }
    static bool Rtu(int c) { return FramingDigit(c) == 1; }

    static int BaudOfDigit(int digit);
    // The port settings of a combination.
    static LineSettings Line(int c);

    // The next combination after `c` with the open settings of `presets`
    // advancing like a counter and the fixed ones restored after a carry;
    // 7-bit RTU is skipped. End (or more) once every combination is done.
    static int Next(int c, const DetectionPresets& presets);

    // The status text of a combination on COM `port`, e.g.
    // "COM03, 9600,7,O,1,ASCII". The search's first text shows RTU as
    // "  RTU"; each later one replaces characters of the text, RTU as "RTU  ".
    static QString Text(int port, int c, bool first);
};

}  // namespace kx
