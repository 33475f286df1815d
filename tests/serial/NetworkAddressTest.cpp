/*
 * Checks how the text of a network line is split into kind, host and port. Two tables drive the
 * tests: valid lines must give the expected parts and canonical text, and invalid ones must be
 * refused with a reason holding the expected phrase. A last check covers the quick test that tells
 * a URL from a device path.
 */
#include "serial/NetworkAddress.h"

#include <gtest/gtest.h>

using namespace kx;

// Surrounding blanks, capitals in the scheme and a closing slash are accepted. The brackets of an
// IPv6 host are stripped from host and put back by toString(). Ports 1 and 65535 are the ends of
// the range.
TEST(NetworkAddress, ValidLines)
{
    struct { const char* text; NetworkAddress::Kind kind; const char* host; int port; const char* canonical; } cases[] = {
        {"tcp://10.0.0.5:4001", NetworkAddress::Kind::Raw, "10.0.0.5", 4001, "tcp://10.0.0.5:4001"},
        {"  rfc2217://plant-7.local:2217\n", NetworkAddress::Kind::Rfc2217, "plant-7.local", 2217,
         "rfc2217://plant-7.local:2217"},
        {"RFC2217://[::1]:65535/", NetworkAddress::Kind::Rfc2217, "::1", 65535, "rfc2217://[::1]:65535"},
        {"tcp://127.0.0.1:1", NetworkAddress::Kind::Raw, "127.0.0.1", 1, "tcp://127.0.0.1:1"},
    };
    for (const auto& c : cases) {
        NetworkAddress a;
        QString why;
        ASSERT_TRUE(NetworkAddress::Parse(QString::fromLatin1(c.text), &a, &why)) << c.text << " " << qPrintable(why);
        EXPECT_EQ(a.kind, c.kind) << c.text;
        EXPECT_EQ(a.host, QLatin1String(c.host)) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
        EXPECT_EQ(a.toString(), QLatin1String(c.canonical)) << c.text;
    }
}

TEST(NetworkAddress, InvalidLinesSayWhy)
{
    struct { const char* text; const char* reason; } cases[] = {
        {"tcp://10.0.0.5", "no port given"},
        {"tcp://10.0.0.5:", "no port given"},
        {"rfc2217://10.0.0.5:70000", "outside 1 to 65535"},
        {"tcp://10.0.0.5:0", "outside 1 to 65535"},
        {"tcp://10.0.0.5:99999999999999999999", "outside 1 to 65535"},
        {"tcp://10.0.0.5:40a1", "not a number"},
        {"tcp://:4001", "no host"},
        {"tcp://", "no host"},
        {"http://10.0.0.5:80", "unknown kind of line"},
        {"tcp://fe80::1:4001", "brackets"},
        {"tcp://user@host:4001", "not HOST:PORT"},
        {"/dev/ttyUSB0", "not a network line"},
    };
    for (const auto& c : cases) {
        QString why;
        // Null is passed for the address, as the reason is all that is wanted here.
        EXPECT_FALSE(NetworkAddress::Parse(QString::fromLatin1(c.text), nullptr, &why)) << c.text;
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.text << " -> " << qPrintable(why);
    }
    // This looks at the form alone: the line has no port, so Parse would refuse it.
    EXPECT_TRUE(NetworkAddress::LooksLikeUrl(QStringLiteral("tcp://x")));
    EXPECT_FALSE(NetworkAddress::LooksLikeUrl(QStringLiteral("/dev/pts/3")));
}
