// The parameter file loader (*.par) on any bytes: a file is either refused
// with "File data length or content error !" (with the item named when a
// value is out of range) and the buffer left as it was, or it loads into a
// buffer that saves back to exactly the same bytes, whose header text can be
// shown, and whose download plan (what `kxctl par show` prints and a
// download writes) stays within its family's items and writes no value box's
// register with more than the controller's five display digits.
#include "FuzzInput.h"

#include "codec/Messages.h"
#include "monitor/params/DownloadPlan.h"
#include "monitor/page/PageEditRules.h"
#include "monitor/params/ParamFile.h"

#include <cstdlib>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // Random inputs rarely have the one length a file has; half the time
    // give them that length and a right trailer sum so the accepting path
    // is reached too.
    if (!bytes.isEmpty() && (bytes[0] & 1)) {
        bytes = bytes.leftJustified(ParamFile::Size, '\0', true);
        if (bytes[1] & 1)  // a model letter that has a download plan
            bytes[256] = "ABCG"[bytes[2] & 3];
        bytes[259] = char(uint8_t(bytes[256]) + uint8_t(bytes[257]) + uint8_t(bytes[258]));
    }
    ParamImage buffer {};
    buffer[17] = 0x5A;
    buffer[259] = 0xC3;
    const ParamImage before = buffer;
    QString error;
    if (!ParamFile::FromBytes(bytes, buffer, &error)) {
        KX_FUZZ_CHECK(error.startsWith(msg::MsgFileContentError));
        KX_FUZZ_CHECK(buffer == before);
        return 0;
    }
    KX_FUZZ_CHECK(ParamFile::TrailerOk(buffer));
    KX_FUZZ_CHECK(ParamFile::ToBytes(buffer) == bytes);
    KX_FUZZ_CHECK(ParamFile::HeaderText(buffer).startsWith(QLatin1String("KX")));
    const Family model = ParamFile::Model(buffer);
    const DownloadPlan::Target own {model, buffer[257] << 8 | buffer[258], 0};
    for (const DownloadItem& item : DownloadPlan::Items(buffer, own))
        if (!item.stream && PageEditRules::IsValueBoxRegister(model, item.reg))
            KX_FUZZ_CHECK(std::abs(int(int16_t(uint16_t(item.value)))) <= PageEditRules::MaxBoxWord);
    const DownloadPlan::Target target {model, buffer[257] << 8 | buffer[258], uint8_t(bytes[3]) << 8 | uint8_t(bytes[4])};
    const int total = DownloadPlan::Total(model);
    int last = -1;
    for (const DownloadItem& item : DownloadPlan::Items(buffer, target)) {
        KX_FUZZ_CHECK(item.index > last && item.index < total);
        KX_FUZZ_CHECK(item.reg >= 0 && item.reg <= 0xFFFF);
        KX_FUZZ_CHECK(item.value >= 0 && item.value <= 0xFFFF);
        last = item.index;
    }
    return 0;
}
