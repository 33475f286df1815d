// The settings file reader on any file content: a number is taken only as
// leading blanks and digits, and only when it fits the settings word; the
// word it gives unpacks without surprises.
#include "FuzzInput.h"

#include "codec/CommSettings.h"
#include "codec/SettingsFile.h"

using namespace kx;
using kx::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader looks at the first 64 bytes of the file.
    const QByteArray text = QByteArray(reinterpret_cast<const char*>(data), int(std::min<size_t>(size, 64)));
    int word = -7;
    const SettingsFile::ReadResult r = SettingsFile::ParseWord(text, word);
    if (r == SettingsFile::ReadResult::Number) {
        KX_FUZZ_CHECK(word >= 0 && word <= SettingsFile::MaxWord);
        // Exactly blanks, then the digits of the word (leading zeros allowed).
        int i = 0;
        while (i < text.size() && text[i] == ' ')
            ++i;
        int end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        KX_FUZZ_CHECK(end > i);
        KX_FUZZ_CHECK(text.mid(i, end - i).toLongLong() == word);
        CommSettings s;
        s.CommSettingsWord = word;
        s.UnpackSettingsWord();
        KX_FUZZ_CHECK(s.PortNumber >= 0 && s.PortNumber <= 255);
        KX_FUZZ_CHECK(s.DataBits == 7 || s.DataBits == 8);
        KX_FUZZ_CHECK(s.StopBits == 1 || s.StopBits == 2);
    } else {
        KX_FUZZ_CHECK(r == SettingsFile::ReadResult::NoNumber);
        KX_FUZZ_CHECK(word == -7);  // left as it was
    }
    return 0;
}
