// The rules of the KXC key dialog, apart from its widgets: four hexadecimal
// digits, anything else clears the text, OK only with four digits, and the
// key word they make. Keys are never kept beyond the dialog.
#pragma once

#include <QString>
#include <optional>

namespace kx {

class PasswordEntry {
public:
    static constexpr int KeyLength = 4;
    // The text after a change: upper case, or empty as soon as a character
    // is not 0..9 or A..F.
    static QString Filter(const QString& text);
    static bool OkEnabled(const QString& text) { return text.size() == KeyLength; }
    // The word written to the key register: the first two digits form the
    // high byte. None unless the text is four hexadecimal digits.
    static std::optional<int> KeyWord(const QString& text);
};

}  // namespace kx
