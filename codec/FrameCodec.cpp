/*
 * Converts between bytes, upper-case hex text and decimal numbers, and computes the LRC and CRC
 * that close a serial frame. The two frame builders sit on top: the ASCII one turns the body into
 * hex after a ':' and takes the LRC over that text, the RTU one appends the CRC to the raw bytes.
 * The parsing helpers differ in strictness: hex pairs are converted unchecked, while fixed-point
 * text and padded hex fields are validated.
 */
#include "FrameCodec.h"

namespace kx {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";

int NibbleValue(QChar c)
{
    const int code = c.unicode();
    // 'A' is 65 and gives 10. Lower case is not folded: 'a' is 97 and gives 42, so text that may
    // hold it has to be checked beforehand.
    return code > '9' ? code - 55 : code - 48;
}

bool IsUpperHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
}  // namespace

int HexPairToByte(QChar high, QChar low)
{
    return NibbleValue(high) * 16 + NibbleValue(low);
}

QString ByteToHex(int x)
{
    QString s(2, u'0');
    s[0] = QLatin1Char(kHexDigits[(x >> 4) & 15]);
    s[1] = QLatin1Char(kHexDigits[x & 15]);
    return s;
}

QString FormatFixedDecimal(int value, int width)
{
    QString out;
    if (width <= 0)
        return out;
    // Digits from the right: an int has at most 10, so any further places
    // are leading zeros and no power of ten is ever formed that overflows.
    out.fill(u'0', width);
    unsigned v = value < 0 ? 0u : unsigned(value);
    // Stops once v is used up, since the field is already filled with zeros. Value 1234 in width 3
    // gives "234", value 7 gives "007".
    for (int i = width - 1; i >= 0 && v != 0; --i) {
        out[i] = QChar(u'0' + int(v % 10));
        v /= 10;
    }
    return out;
}

QString FormatSigned16(int v)
{
    const int word = v & 0xFFFF;
    // 0x7FFF prints as " 32767", 0x8000 as "-32768" and 0xFFFF as "-1"; the leading space takes
    // the place of the minus sign.
    if (word <= 32767)
        return QStringLiteral(" ") + QString::number(word);
    return QStringLiteral("-") + QString::number(65536 - word);
}

int AsciiLrc(const QString& text, int len)
{
    // Index 0 is the ':', so pair i sits at 2i-1 and 2i. A `len` beyond the real text ends the
    // loop early instead of reading past it.
    const int n = (len - 1) / 2;
    int sum = 0;
    for (int i = 1; i <= n; ++i) {
        if (2 * i >= text.size())
            break;
        sum += HexPairToByte(text[2 * i - 1], text[2 * i]);
    }
    // Two's complement of the byte sum: 01 + 03 = 04 gives FC, and adding the LRC to the sum then
    // leaves 0 in the low 8 bits.
    return (65536 - sum) & 255;
}

uint16_t Crc16(const uint8_t* bytes, int count)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint16_t Crc16(const QByteArray& bytes)
{
    return Crc16(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size()));
}

void HexFrameToBytes(QByteArray& buffer, int n)
{
    // Working in place is possible because byte i is written only after characters 2i+1 and 2i+2
    // are read, and both lie ahead of it. The buffer keeps its size, so old characters remain
    // after the first n bytes.
    for (int i = 0; i < n && 2 * i + 2 < buffer.size(); ++i)
        buffer[i] = char(HexPairToByte(QChar(buffer[2 * i + 1]), QChar(buffer[2 * i + 2])));
}

QByteArray HexFrameToBytes(const QString& frameText)
{
    QByteArray buf = frameText.toLatin1();
    const int n = (int(buf.size()) - 1) / 2;
    if (n <= 0)
        return {};
    HexFrameToBytes(buf, n);
    buf.truncate(n);
    return buf;
}

int ParseFixedPoint(const QString& text, int decimals)
{
    int i = 0;
    const int len = int(text.size());
    while (i < len && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < len && text[i] == u'-') {
        negative = true;
        ++i;
    }
    // Saturate instead of overflowing on absurdly long digit strings; such a
    // value is out of every register's range anyway.
    long long value = 0;
    while (i < len && IsDigit(text[i])) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > 0x7FFFFFFFLL)
            value = 0x7FFFFFFFLL;
        ++i;
    }
    bool hasPoint = false;
    if (i < len) {
        if (text[i] != u'.')
            return InvalidNumber;
        hasPoint = true;
        // Only the first `decimals` places are looked at; what follows them is ignored, so "1.25"
        // with one decimal gives 12.
        for (int d = 1; d <= decimals; ++d) {
            const int pos = i + d;
            if (pos < len && !IsDigit(text[pos]))
                return InvalidNumber;
        }
    }
    // Places the text lacks count as 0: with two decimals "1.2" gives 120 and "5" gives 500.
    for (int d = 1; d <= decimals; ++d) {
        int digit = 0;
        const int pos = i + d;
        if (hasPoint && pos < len)
            digit = text[pos].unicode() - '0';
        value = value * 10 + digit;
        if (value > 0x7FFFFFFFLL)
            value = 0x7FFFFFFFLL;
    }
    int result = int(value);
    return negative ? -result : result;
}

QString PadHexField(const QString& text, int width)
{
    QString padded = text;
    if (padded.size() < width)
        padded = QString(width - padded.size(), u'0') + padded;
    for (int i = 0; i < width; ++i)
        if (!IsUpperHex(padded[i]))
            return {};
    return padded;
}

QString FractionZeroPad(const QString& text)
{
    int i = 0;
    const int len = int(text.size());
    while (i < len && text[i] == u' ')
        ++i;
    if (i < len && text[i] == u'-')
        ++i;
    while (i < len && IsDigit(text[i]))
        ++i;
    // A plain integer has nothing after its digits and gives an empty text. In "12.50" the point
    // counts too, so the result is "000".
    if (i >= len)
        return {};
    return QString(len - i, u'0');
}

QString BytesToHex(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size() * 2);
    for (char b : bytes)
        s += ByteToHex(uint8_t(b));
    return s;
}

QByteArray BuildAsciiFrame(const QByteArray& body)
{
    const QString text = QStringLiteral(":") + BytesToHex(body);
    QByteArray out = (text + ByteToHex(AsciiLrc(text, int(text.size())))).toLatin1();
    out += "\r\n";
    return out;
}

QByteArray BuildRtuFrame(const QByteArray& body)
{
    const uint16_t crc = Crc16(body);
    QByteArray out = body;
    out += char(crc & 0xFF);
    out += char(crc >> 8);
    return out;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace kx
