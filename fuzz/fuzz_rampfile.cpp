// The ramp/soak program file loader (*.r$s) on any bytes, for both layouts:
// a file is either refused with "File data length or content error !" and
// the program left as it was, or it loads into a program that saves back to
// exactly the same bytes.
#include "FuzzInput.h"

#include "codec/Messages.h"
#include "ramp/RampProgramFile.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // Most random inputs fail the length and signature test at once; half
    // the time give them the shape of a file so the decoding is reached.
    if (!bytes.isEmpty() && (bytes[0] & 1)) {
        const int length = (bytes[0] & 2) ? 1078 : 285;
        bytes = bytes.leftJustified(length - 4, '\0', true) + QByteArray("\x55\xAA\x12\x34", 4);
    }
    RampSoakProgram current;
    current.StartPattern = 3;
    current.StepSV[5] = -123;
    for (const RampLayout layout : {RampLayout{true}, RampLayout{false}}) {
        const RampProgramFile::Loaded r = RampProgramFile::fromBytes(bytes, layout, current);
        if (!r.ok()) {
            KX_FUZZ_CHECK(r.error == msg::MsgFileContentError);
            KX_FUZZ_CHECK(r.program == current);
            continue;
        }
        KX_FUZZ_CHECK(RampProgramFile::toBytes(r.program, layout) == bytes);
    }
    return 0;
}
