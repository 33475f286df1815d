// Serial frame texts and the small number conversions every link uses.
// All functions are pure. Hex text is always upper case.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kx {

// Returned by ParseFixedPoint when the text is not a number.
inline constexpr int InvalidNumber = -32761;

// Value of a pair of upper-case hex characters; no character is rejected
// (a character above '9' counts as code - 55, anything else as code - 48).
int HexPairToByte(QChar high, QChar low);

// Value of one hex digit (either case), or -1 when `c` is none.
int HexDigitValue(char c);

// Two upper-case hex characters of the low 8 bits of x.
QString ByteToHex(int x);

// Exactly `width` decimal digits of value (callers keep 0 <= value <
// 10^width). An int has at most 10 digits: wider fields get leading zeros; a
// negative value counts as 0, and digits that do not fit are cut off on the
// left (the low `width` digits are shown).
QString FormatFixedDecimal(int value, int width);

// The signed text of a 16-bit register word: 0..32767 -> " " + decimal;
// 32768..65535 -> "-" + (65536 - v). Only the low 16 bits of v count.
QString FormatSigned16(int v);

// LRC over the hex pairs after the leading ':' of `text`, using `len` characters.
int AsciiLrc(const QString& text, int len);

// Modbus CRC-16 (init 0xFFFF, poly 0xA001 reflected, no final xor).
uint16_t Crc16(const uint8_t* bytes, int count);
uint16_t Crc16(const QByteArray& bytes);

// Converts the frame text in `buffer` (leading character, then hex pairs) into
// its first n bytes, in place. The caller passes n = (length - 1) / 2.
void HexFrameToBytes(QByteArray& buffer, int n);
// Convenience: the n bytes of a frame text without touching the text.
QByteArray HexFrameToBytes(const QString& frameText);

// Decimal text -> integer scaled by 10^decimals, or InvalidNumber.
int ParseFixedPoint(const QString& text, int decimals);

// Left-pads with '0' to `width`; empty when one of the first `width`
// characters is not an upper-case hex digit.
QString PadHexField(const QString& text, int width);

// One '0' per character from the first non-digit after the integer part.
QString FractionZeroPad(const QString& text);

// Whole frames, built from the functions above.
// ":" + hex(body) + LRC + CR LF
QByteArray BuildAsciiFrame(const QByteArray& body);
// body + CRC low + CRC high
QByteArray BuildRtuFrame(const QByteArray& body);
// Upper-case hex text of bytes, no separators.
QString BytesToHex(const QByteArray& bytes);

}  // namespace kx
