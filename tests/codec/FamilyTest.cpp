/*
 * Checks that a controller's letter, its Family value, its name and the served flag agree in both
 * directions. The first table holds the served families and the values None and Unknown. The
 * second holds other characters, which must survive the way through Family and back although the
 * program does not serve them.
 */
#include "codec/Family.h"

#include <gtest/gtest.h>

using namespace kx;

TEST(Family, LettersNamesAndServedFamilies)
{
    struct Case {
        int letter;
        Family family;
        bool served;
        const char* name;
    };
    // A name need not contain its letter: G reads as KX3.
    const Case cases[] = {
        {'A', Family::KXA, true, "KXA"},
        {'B', Family::KXB, true, "KXB"},
        {'C', Family::KXC, true, "KXC"},
        {'G', Family::KX3, true, "KX3"},
        {0, Family::None, false, ""},
        {0xFF, Family::Unknown, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(FamilyFromLetter(c.letter), c.family);
        EXPECT_EQ(FamilyLetter(c.family), c.letter);
        EXPECT_EQ(IsServed(c.family), c.served);
        EXPECT_EQ(FamilyName(c.family), QString::fromLatin1(c.name));
    }
}

TEST(Family, OtherLettersAreKeptButNotServed)
{
    // A controller of another family keeps its letter for the texts; a small
    // letter is not taken for its capital.
    struct Case {
        int letter;
        const char* name;
    } const cases[] = {{'D', "KXD"}, {'Z', "KXZ"}, {'a', ""}, {'g', ""}, {'0', ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        const Family f = FamilyFromLetter(c.letter);
        EXPECT_FALSE(IsServed(f));
        EXPECT_EQ(FamilyLetter(f), c.letter);
        EXPECT_EQ(FamilyName(f), QString::fromLatin1(c.name));
    }
}
