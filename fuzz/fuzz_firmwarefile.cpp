// The firmware file loader (*.kxf) on any bytes and any code: a file is
// either refused with one of its texts and no records kept, or its records
// and header write back to the bytes they came from (the loader ignores what
// follows the last record). An accepted file holds what the update sends:
// records of 1..31 data bytes whose sums are 0 and whose data add up to the
// header's checksum. A protected file is also built from the input and
// opened with another code: that code is refused as wrong unless it shares
// both amounts with the right one (the first two digits play no part in a
// file of one record), and the right code opens the file unless another
// code explains it just as well (then both are refused).
#include "FuzzInput.h"

#include "codec/Messages.h"
#include "fwupdate/FirmwareFile.h"

using namespace kx;
using kx::fuzz::FuzzInput;

namespace {

void CheckAccepted(const FirmwareFile::Loaded& r, const QByteArray& bytes, int code)
{
    const int usedCode = FirmwareFile::IsProtected(bytes) ? code : 0;
    const QByteArray back = FirmwareFile::ToBytes(r.image, usedCode);
    KX_FUZZ_CHECK(back.size() <= bytes.size());
    KX_FUZZ_CHECK(back.left(8) == bytes.left(8));
    KX_FUZZ_CHECK(back.mid(FirmwareFile::HeaderBytes) == bytes.mid(FirmwareFile::HeaderBytes, back.size() - FirmwareFile::HeaderBytes));
    KX_FUZZ_CHECK(r.image.recordCount() >= 1 && r.image.recordCount() <= FirmwareImage::MaxRecords);
    KX_FUZZ_CHECK(r.image.modelCode == FirmwareImage::ModelKxb || r.image.modelCode == FirmwareImage::ModelKxc);
    for (const QByteArray& rec : r.image.records) {
        KX_FUZZ_CHECK(rec.size() >= 4 && rec.size() == uint8_t(rec[0]) + 4);
        KX_FUZZ_CHECK(uint8_t(rec[0]) <= FirmwareImage::MaxDataBytes);
        uint8_t sum = 0;
        for (char c : rec)
            sum = uint8_t(sum + uint8_t(c));
        KX_FUZZ_CHECK(sum == 0);
    }
    KX_FUZZ_CHECK(r.image.dataChecksum() == r.image.fileChecksum);
    KX_FUZZ_CHECK(FirmwareFile::SumsHold(bytes, usedCode));
    KX_FUZZ_CHECK(!r.wrongCode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int code = in.word() % 10000;
    const int other = in.word() % 10000;
    const int model = in.byte() & 1 ? FirmwareImage::ModelKxc : FirmwareImage::ModelKxb;
    const QByteArray bytes = in.rest();
    const FirmwareFile::Loaded r = FirmwareFile::FromBytes(bytes, code);
    if (!r.ok()) {
        KX_FUZZ_CHECK(r.error == msg::MsgFileDataError || r.error == msg::MsgProgramChecksum
                      || (r.wrongCode && r.error == FirmwareFile::MsgWrongCode())
                      || (!r.wrongCode && r.error == FirmwareFile::MsgCodeUnconfirmed() && FirmwareFile::IsProtected(bytes)));
        KX_FUZZ_CHECK(!r.wrongCode || FirmwareFile::IsProtected(bytes));
        KX_FUZZ_CHECK(r.image.records.empty());
    } else {
        CheckAccepted(r, bytes, code);
    }

    // A file made from the input's bytes as record data, with contiguous
    // addresses, protected with `code` and opened with `other`.
    if (bytes.isEmpty() || code == 0)
        return 0;
    FirmwareImage img;
    img.modelCode = model;
    const int count = 1 + uint8_t(bytes[0]) % FirmwareImage::MaxDataBytes;
    int address = uint8_t(bytes.size() > 1 ? bytes[1] : 0) << 8;
    for (int p = 2; p < bytes.size() && img.recordCount() < 64; p += count) {
        const QByteArray chunk = bytes.mid(p, count);
        img.records.push_back(FirmwareImage::MakeRecord(uint8_t(address >> 8), uint8_t(address), chunk));
        address = (address + int(chunk.size())) & 0xFFFF;
    }
    if (img.records.empty())
        return 0;
    img.fileChecksum = img.dataChecksum();
    const QByteArray file = FirmwareFile::ToBytes(img, code);
    const FirmwareFile::Loaded right = FirmwareFile::FromBytes(file, code);
    KX_FUZZ_CHECK(right.ok() || right.error == FirmwareFile::MsgCodeUnconfirmed());
    if (!right.ok())
        return 0;  // another code explains this small file as well: refused for both
    KX_FUZZ_CHECK(right.image.records == img.records);
    const int n = img.recordCount();
    const bool sameAmounts = other % 100 == code % 100 && (n / 2 == 0 || other / 100 == code / 100);
    const FirmwareFile::Loaded wrong = FirmwareFile::FromBytes(file, other);
    if (sameAmounts) {
        KX_FUZZ_CHECK(wrong.ok() && wrong.image.records == img.records);
    } else {
        // Another code shifts every address of a half by the same amount:
        // halves shifted differently break the sequence where they meet, so
        // it is refused as a wrong code (the right one opens the file). An
        // equal shift of both that keeps every sum and the checksum and
        // crosses no 256-byte boundary would tie, but then the right code
        // was refused above too.
        KX_FUZZ_CHECK(!wrong.ok());
        KX_FUZZ_CHECK(wrong.wrongCode);
    }
    return 0;
}
