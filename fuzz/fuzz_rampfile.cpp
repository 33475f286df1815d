// The ramp/soak program file loader (*.r$s) on any bytes, for both layouts:
// a file is either refused with "File data length or content error !" (with
// the field named when a value is out of range) and the program left as it
// was, or it loads into a program that saves back to exactly the same bytes
// and whose every field of the layout is one a controller takes.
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
            KX_FUZZ_CHECK(r.error.startsWith(msg::MsgFileContentError));
            KX_FUZZ_CHECK(r.program == current);
            continue;
        }
        KX_FUZZ_CHECK(RampProgramFile::toBytes(r.program, layout) == bytes);
        const RampSoakProgram& p = r.program;
        KX_FUZZ_CHECK(p.StartPattern >= 0 && p.StartPattern < layout.patterns());
        KX_FUZZ_CHECK(!layout.sixteen || (p.StartStep >= 0 && p.StartStep < layout.steps()));
        for (int pat = 0; pat < layout.patterns(); ++pat) {
            KX_FUZZ_CHECK(p.StepMax[pat] >= 0 && p.StepMax[pat] < layout.steps());
            KX_FUZZ_CHECK(p.LoopCount[pat] >= 0 && p.LoopCount[pat] <= 99);
            KX_FUZZ_CHECK(p.LinkPattern[pat] >= 0 && p.LinkPattern[pat] < layout.linkCodes());
            for (int step = 0; step < layout.steps(); ++step) {
                const int k = layout.entry(pat, step);
                KX_FUZZ_CHECK(p.StepTime[k] >= 0 && p.StepTime[k] <= 900);
                KX_FUZZ_CHECK(p.StepSV[k] >= -10000 && p.StepSV[k] <= 32767);
            }
        }
    }
    return 0;
}
