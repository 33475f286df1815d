// The traffic decoder on any bytes: a received chunk is cut into rows that
// together hold every byte exactly once and in order, the link's verdict
// lands on exactly one row, and each row decodes and prints without
// touching a byte outside its record.
#include "FuzzInput.h"

#include "codec/FrameDecoder.h"
#include "monitor/link/RegisterNames.h"

using namespace kx;
using kx::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    FrameRecord chunk;
    chunk.atMs = qint64(in.int32());
    chunk.link = TrafficLink(flags % 3);
    chunk.direction = (flags & 4) ? FrameDirection::ToControllers : FrameDirection::FromControllers;
    if (flags & 8)
        chunk.error = QStringLiteral("Received checksum error !!!");
    chunk.bytes = in.rest().left(4096);

    const QList<FrameRecord> rows = FrameDecoder::SplitReceived(chunk);
    KX_FUZZ_CHECK(!rows.isEmpty());
    QByteArray joined;
    int verdicts = 0;
    FrameDecoder decoder(&RegisterNames::Lookup);
    for (const FrameRecord& r : rows) {
        KX_FUZZ_CHECK(!r.bytes.isEmpty() || chunk.bytes.isEmpty());
        joined += r.bytes;
        verdicts += !r.error.isEmpty();
        const DecodedFrame d = decoder.decode(r);
        KX_FUZZ_CHECK(!d.meaning.isEmpty());
        KX_FUZZ_CHECK((d.kind == FrameKind::Unframed) == !r.unframedReason.isEmpty());
        const QString line = FrameDecoder::TraceLine(r, d);
        KX_FUZZ_CHECK(line.size() >= 12);
        (void)FrameDecoder::CsvLine(r, d, 0);
    }
    KX_FUZZ_CHECK(joined == chunk.bytes);
    KX_FUZZ_CHECK(verdicts == (chunk.error.isEmpty() ? 0 : 1));
    // A sent block is one row as it is, whatever it holds.
    FrameRecord sent = chunk;
    sent.direction = FrameDirection::ToControllers;
    const DecodedFrame d = decoder.decode(sent);
    KX_FUZZ_CHECK(!d.meaning.isEmpty());
    return 0;
}
