// The frame codec and number conversions on any input: every result stays in
// its format, and frames built here pass their own checks.
#include "FuzzInput.h"

#include "codec/FrameCodec.h"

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
    (void)parsed;
    const QString padded = PadHexField(text, padWidth);
    KX_FUZZ_CHECK(padded.isEmpty() || padded.size() >= padWidth);
    for (QChar c : FractionZeroPad(text))
        KX_FUZZ_CHECK(c == u'0');
    QByteArray buffer = text.toLatin1();
    HexFrameToBytes(buffer, (int(buffer.size()) - 1) / 2);
    (void)AsciiLrc(text, int(text.size()));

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
