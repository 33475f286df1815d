// The choices of the detection panel: an address range and the five line
// settings, each either fixed or left open ("UNKNOW", item 0), with the rules
// between them, the address range they select and the estimated number of
// probes. Item indices are those of the panel's boxes, so a combination's
// digit plus 1 is the item of its box.
#pragma once

#include "serial/SerialPort.h"

#include <QString>
#include <QStringList>

namespace kx {

struct DetectionPresets {
    int addr = 0;      // 0 UNKNOW, 1..16 the ranges 01H~10H .. F1H~F7H, 17 the empty item
    int baud = 0;      // 1 9600, 2 19200, 3 38400, 4 4800, 5 2400
    int parity = 0;    // 1 ODD, 2 EVEN, 3 NONE
    int length = 0;    // 1 7 BITS, 2 8 BITS
    int stop = 0;      // 1 1 STOP BIT, 2 2 STOP BITS
    int protocol = 0;  // 1 ASCII, 2 RTU

    static const QStringList& AddrItems();
    static const QStringList& BaudItems();
    static const QStringList& ParityItems();
    static const QStringList& LengthItems();
    static const QStringList& StopItems();
    static const QStringList& ProtocolItems();
    // The baud rate of a baud item (1..5), 9600 for anything else.
    static int BaudOfItem(int item);

    // RTU always uses 8 data bits; 8 data bits with parity use 1 stop bit;
    // 7 data bits without parity use 2 stop bits.
    void applyRules();
    // All five line settings fixed (the address range does not count).
    bool allSet() const { return baud && parity && length && stop && protocol; }
    bool sameLine(const DetectionPresets& o) const
    {
        return baud == o.baud && parity == o.parity && length == o.length && stop == o.stop
            && protocol == o.protocol;
    }

    // The range the address item selects. The empty last item searches the
    // whole range like UNKNOW: by the ranges' rule it would select 257..272,
    // which go out as stations 1..16 and could never be listed.
    int firstAddress() const;
    int lastAddress() const;

    // The estimated number of probes over `addressCount` addresses.
    int totalTries(int addressCount) const;
    // The combination the search starts with: the weights of the fixed settings.
    int startCombination() const;
    // Sets the five line settings to the digits of a combination.
    void setFromCombination(int c);
    // Line settings of the fixed choices (open ones as in the first combination).
    LineSettings lineSettings() const;
    bool rtu() const { return protocol == 2; }

    // A line written like 9600-7E1-ASCII. With `allowOpen`, each of the five
    // settings may be '*' (open), "*-***-*" leaving everything open. False with
    // *error set for anything else; the rules above are not applied.
    static bool Parse(const QString& text, bool allowOpen, DetectionPresets* out, QString* error);
    // The same text back ("9600-7E1-ASCII", open settings as '*').
    QString text() const;
};

}  // namespace kx
