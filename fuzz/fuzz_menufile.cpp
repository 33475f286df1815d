// The menu property file loader (*.m$s) on any bytes: a file is either
// refused with "File data length or content error !" and both tables left
// as they were, or it loads into tables that save back to exactly the same
// bytes.
#include "FuzzInput.h"

#include "codec/Messages.h"
#include "menuset/MenuFile.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // Half the time give the input the file's length and signature, so the
    // decoding is reached and not only the length test.
    if (!bytes.isEmpty() && (bytes[0] & 1))
        bytes = bytes.leftJustified(MenuFile::Size - 4, '\0', true) + QByteArray("\x55\xAA\x12\x34", 4);
    MenuTable level {}, hide {};
    level[0] = 7;
    hide[92] = -1;
    const MenuTable levelBefore = level, hideBefore = hide;
    QString error;
    if (!MenuFile::FromBytes(bytes, level, hide, &error)) {
        KX_FUZZ_CHECK(error == msg::MsgFileContentError);
        KX_FUZZ_CHECK(level == levelBefore && hide == hideBefore);
        return 0;
    }
    for (int i = 0; i < MenuItems::Count; ++i)
        KX_FUZZ_CHECK(level[i] >= 0 && level[i] <= 255 && hide[i] >= 0 && hide[i] <= 255);
    KX_FUZZ_CHECK(MenuFile::ToBytes(level, hide) == bytes);
    return 0;
}
