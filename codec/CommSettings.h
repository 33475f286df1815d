// The packed communication settings word and its unpacked port parameters.
#pragma once

#include <QString>

namespace kx {

// Bits: 0 stop bits (0=1, 1=2), 1 data bits (0=7, 1=8), 2-3 parity
// (0 none, 1 even, 2 odd), 4-6 baud index, 7 framing (1 = RTU), 8-15 COM number.
struct CommSettings {
    int CommSettingsWord = 0;
    bool SettingsFilePresent = false;

    int PortNumber = 0;
    int BaudRate = 9600;
    int DataBits = 7;
    int StopBits = 1;
    int ParityCode = 1;
    bool RtuMode = false;

    // Sets the unpacked values from CommSettingsWord. A baud index of 5..7
    // keeps the previous BaudRate.
    void UnpackSettingsWord();

    static int PackSettingsWord(int port, int baudIndex, int parity, int dataBitsIndex,
                                int stopBitsIndex, int framing);
    static int BaudForIndex(int index);  // 0 for an index with no baud rate
    static constexpr int DefaultLineBits = 36;  // 9600 7E1 ASCII

    // "9600-7E1-ASCII" style text of the unpacked values.
    QString LineText() const;
};

// 13 flags, index = COM number 0..12; index 0 is never offered.
struct ComPortFlags {
    bool exists[13] = {};
    bool operator[](int n) const { return n >= 0 && n <= 12 && exists[n]; }
    void set(int n) { if (n >= 0 && n <= 12) exists[n] = true; }
    // First set flag from index 0 upwards, or 13 when none is set.
    int firstExisting() const;
    // First existing port among COM1..COM12, or 0 when none exists.
    int firstOfferable() const;
};

}  // namespace kx
