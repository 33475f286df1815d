// The family of a controller. The identification reply and the headers of
// the .par, .r$s and .m$s files carry it as a letter; everything else works
// with this type and turns it back into the letter only where a frame or a
// file is written, or where a text prints the controller's own letter.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

namespace kx {

// Each value is the letter the controller identifies with, so a controller
// of a family this program does not serve (another letter) keeps its letter
// for the texts that name it. Letters are taken as they come: the
// controllers and the files use capitals only, and a small letter is not
// one of the served families.
enum class Family : uint8_t {
    None = 0,        // not known (yet)
    KXA = 'A',
    KXB = 'B',
    KXC = 'C',
    KX3 = 'G',
    Unknown = 0xFF,  // answered the identification with something unreadable
};

// The family of the letter (byte) a frame or file holds; 0 gives None.
constexpr Family FamilyFromLetter(int letter) { return Family(uint8_t(letter)); }

// The letter to put into a frame or file (0 for None).
constexpr uint8_t FamilyLetter(Family f) { return uint8_t(f); }

// True for the four families the decoders, editors and transfers act on.
constexpr bool IsServed(Family f)
{
    return f == Family::KXA || f == Family::KXB || f == Family::KXC || f == Family::KX3;
}

// True when the family is known by a capital letter (served or not).
constexpr bool HasLetter(Family f) { return FamilyLetter(f) >= 'A' && FamilyLetter(f) <= 'Z'; }

// "KXA", "KXB", "KXC", "KX3"; "KX" and the letter for another lettered
// family; empty for None, Unknown and other bytes.
inline QString FamilyName(Family f)
{
    if (f == Family::KX3)
        return QStringLiteral("KX3");
    if (HasLetter(f))
        return QStringLiteral("KX") + QChar(FamilyLetter(f));
    return {};
}

}  // namespace kx
