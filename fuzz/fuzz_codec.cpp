// The frame codec and number conversions on any input: every result stays in
// its format, frames built here pass their own checks, and what is parsed
// agrees with a plain reading of the text: a number of blanks, a sign and
// digits with an optional fraction is its value scaled by the decimals, a
// text with anything else in the number is not a number, and the hex pairs
// of a frame text decode to the bytes they spell.
#include "FuzzInput.h"

#include "codec/FrameCodec.h"

#include <QRegularExpression>
#include <algorithm>

using namespace kx;
using kx::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int value = in.int32();
    const int width = in.byte() % 24 - 2;
    const QString fixed = FormatFixedDecimal(value, width);
    KX_FUZZ_CHECK(fixed.size() == std::max(width, 0));
    for (QChar c : fixed)
        KX_FUZZ_CHECK(c >= u'0' && c <= u'9');

    // The text of any register word reads back as that signed word.
    const QString signedText = FormatSigned16(value);
    KX_FUZZ_CHECK(ParseFixedPoint(signedText, 0) == int(int16_t(uint16_t(value & 0xFFFF))));

    const int decimals = in.byte() % 4;
    const int padWidth = in.byte() % 8;
    const QByteArray body = in.bytes(in.byte() % 64);
    const QString text = QString::fromLatin1(in.rest());

    const int parsed = ParseFixedPoint(text, decimals);
    {
        // Reference reading of texts short enough not to saturate (anchored
        // at the very end: "$" would let a trailing line end through).
        static const QRegularExpression number(QStringLiteral("\\A *(-?)([0-9]{0,6})(?:\\.([0-9]*))?\\z"));
        const auto m = number.match(text);
        if (m.hasMatch()) {
            const QString frac = m.captured(3);
            long long v = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong();
            for (int d = 0; d < decimals; ++d)
                v = v * 10 + (d < frac.size() ? frac[d].unicode() - u'0' : 0);
            KX_FUZZ_CHECK(parsed == (m.captured(1).isEmpty() ? v : -v));
        }
        // Anything but a point right after the sign and digits never reads
        // as a number (possessive: the sign itself is not that character).
        static const QRegularExpression junk(QStringLiteral("\\A *-?+[0-9]*+[^0-9. ]"));
        if (junk.match(text).hasMatch())
            KX_FUZZ_CHECK(parsed == InvalidNumber);
    }
    const QString padded = PadHexField(text, padWidth);
    KX_FUZZ_CHECK(padded.isEmpty() || padded.size() >= padWidth);
    for (QChar c : FractionZeroPad(text))
        KX_FUZZ_CHECK(c == u'0');
    QByteArray buffer = text.toLatin1();
    HexFrameToBytes(buffer, (int(buffer.size()) - 1) / 2);
    (void)AsciiLrc(text, int(text.size()));
    // A frame text of upper-case hex pairs decodes to the bytes it spells,
    // and its LRC is what makes the bytes add up to 0.
    static const QRegularExpression hexFrame(QStringLiteral("\\A:(?:[0-9A-F]{2})+\\z"));
    if (hexFrame.match(text).hasMatch()) {
        const QByteArray bytes = HexFrameToBytes(text);
        KX_FUZZ_CHECK(bytes.size() == (text.size() - 1) / 2);
        KX_FUZZ_CHECK(BytesToHex(bytes) == text.mid(1));
        int sum = 0;
        for (char c : bytes)
            sum += uint8_t(c);
        KX_FUZZ_CHECK(((sum + AsciiLrc(text, int(text.size()))) & 0xFF) == 0);
    }

    // Built frames check out and decode to their body.
    const QByteArray ascii = BuildAsciiFrame(body);
    KX_FUZZ_CHECK(ascii.startsWith(':') && ascii.endsWith("\r\n"));
    const QByteArray decoded = HexFrameToBytes(QString::fromLatin1(ascii.left(ascii.size() - 2)));
    KX_FUZZ_CHECK(decoded.left(body.size()) == body);
    uint8_t sum = 0;
    for (char c : decoded)
        sum = uint8_t(sum + uint8_t(c));
    KX_FUZZ_CHECK(sum == 0);
    KX_FUZZ_CHECK(Crc16(BuildRtuFrame(body)) == 0);
    return 0;
}
