// The menu property file loader (*.m$s) on any bytes: a file is either
// refused with "File data length or content error !" (and, for a value no
// item takes, the item named after it) and both tables left as they were, or
// it loads into tables that save back to exactly the same bytes and hold
// only levels 0..2 and hide values 0..1, the values a write-all may send.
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
    const bool shaped = bytes.size() == MenuFile::Size && bytes.endsWith(QByteArray("\x55\xAA\x12\x34", 4));
    bool valuesOk = true;
    for (int i = 0; shaped && i < MenuItems::Count; ++i)
        valuesOk = valuesOk && uint8_t(bytes[2 * i]) <= MenuFile::MaxLevel && uint8_t(bytes[2 * i + 1]) <= MenuFile::MaxHide;
    if (!MenuFile::FromBytes(bytes, level, hide, &error)) {
        KX_FUZZ_CHECK(!shaped || !valuesOk);
        KX_FUZZ_CHECK(shaped ? error.startsWith(msg::MsgFileContentError + QStringLiteral(" The menu item "))
                             : error == msg::MsgFileContentError);
        KX_FUZZ_CHECK(level == levelBefore && hide == hideBefore);
        return 0;
    }
    KX_FUZZ_CHECK(shaped && valuesOk);
    for (int i = 0; i < MenuItems::Count; ++i)
        KX_FUZZ_CHECK(level[i] >= 0 && level[i] <= MenuFile::MaxLevel && hide[i] >= 0 && hide[i] <= MenuFile::MaxHide);
    KX_FUZZ_CHECK(MenuFile::CheckTables(level, hide).isEmpty());
    KX_FUZZ_CHECK(MenuFile::ToBytes(level, hide) == bytes);
    return 0;
}
