/*
 * Filter upper-cases the text or clears it, and KeyWord takes only four digits that Filter leaves
 * unchanged: "12AB" gives 0x12AB, while "12ab" gives no key word.
 */
#include "monitor/page/PasswordEntry.h"

#include "codec/FrameCodec.h"

namespace kx {

namespace {
bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}
}  // namespace

QString PasswordEntry::Filter(const QString& text)
{
    const QString upper = text.toUpper();
    for (QChar c : upper)
        if (!IsHexDigit(c))
            return {};
    return upper;
}

std::optional<int> PasswordEntry::KeyWord(const QString& text)
{
    if (text.size() != KeyLength || Filter(text) != text)
        return std::nullopt;
    return HexPairToByte(text[0], text[1]) * 256 + HexPairToByte(text[2], text[3]);
}

}  // namespace kx
