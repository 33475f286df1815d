// The firmware file loader (*.kxf) on any bytes and any code: a file is
// either refused with one of its two texts and no records kept, or its
// records and header write back to the bytes they came from (the loader
// ignores what follows the last record).
#include "FuzzInput.h"

#include "codec/Messages.h"
#include "fwupdate/FirmwareFile.h"

using namespace kx;
using kx::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int code = in.word() % 10000;
    const QByteArray bytes = in.rest();
    const FirmwareFile::Loaded r = FirmwareFile::FromBytes(bytes, code);
    if (!r.ok()) {
        KX_FUZZ_CHECK(r.error == msg::MsgFileDataError || r.error == msg::MsgProgramChecksum);
        KX_FUZZ_CHECK(r.image.records.empty());
        return 0;
    }
    const int usedCode = FirmwareFile::IsProtected(bytes) ? code : 0;
    const QByteArray back = FirmwareFile::ToBytes(r.image, usedCode);
    KX_FUZZ_CHECK(back.size() <= bytes.size());
    KX_FUZZ_CHECK(back.left(8) == bytes.left(8));
    KX_FUZZ_CHECK(back.mid(FirmwareFile::HeaderBytes) == bytes.mid(FirmwareFile::HeaderBytes, back.size() - FirmwareFile::HeaderBytes));
    return 0;
}
