// A controller's own line settings and framing, and what a line shows of the
// settings its master has set.
#pragma once

#include "codec/CommSettings.h"

#include <QString>

namespace kx {

struct SimLineSettings {
    int baud = 9600;
    int dataBits = 7;
    int parity = 1;  // 0 none, 1 even, 2 odd
    int stopBits = 1;
    bool rtu = false;

    // "9600-7E1-ASCII", "38400-8N1-RTU". False (and *error set) when the text
    // is not such a setting or names a combination no controller offers.
    static bool Parse(const QString& text, SimLineSettings* out, QString* error = nullptr);
    QString text() const;

    // Bits one character takes on the wire: start + data + parity + stop.
    int bitsPerChar() const { return 1 + dataBits + (parity != 0 ? 1 : 0) + stopBits; }
    // Milliseconds `chars` characters take on the wire.
    double wireMs(int chars) const { return chars * bitsPerChar() * 1000.0 / baud; }

    // The settings byte of the KXC line-settings register: bit 7 = 7 data
    // bits, bits 6-4 baud code, bits 3-2 parity, bit 1 RTU, bit 0 = 1 stop bit.
    int commByte() const;
    // False for a byte naming a baud code above 4, parity code 3, or a
    // combination no controller offers (RTU with 7 data bits, 12-bit characters,
    // 7 data bits without parity and one stop bit).
    static bool FromCommByte(int byte, SimLineSettings* out);
    static int BaudCode(int baud);  // -1 for a rate the controllers lack

    // The program's settings for talking to such a controller on COM `port`.
    CommSettings programSettings(int port) const;

    // The boot loader always talks at 38400 8N1.
    static SimLineSettings BootLoader();

    bool operator==(const SimLineSettings&) const = default;
};

// What the receiving side can tell of the settings the master has set.
// In process everything is known; a pseudo-terminal shows the baud rate, the
// stop bits and whether odd parity is asked for, but not the data bits nor
// even parity.
struct ObservedLine {
    int baud = 9600;
    int dataBits = 7;
    int parity = 1;
    int stopBits = 1;
    bool dataBitsKnown = true;
    bool parityKnown = true;  // false: only "odd or not" is known

    static ObservedLine Exact(const SimLineSettings& s);
    // A controller answers only when its settings agree with what is known.
    bool matches(const SimLineSettings& own) const;
};

}  // namespace kx
