/*
 * Ties each controller family to its numeric code, model letter and name. ParseSimFamily()
 * compares against SimFamilyName(), so a name added there also has to join its loop.
 */
#include "SimFamily.h"

namespace kx {

int SimFamilyCode(SimFamily f)
{
    switch (f) {
    case SimFamily::KXA: return 0;
    case SimFamily::KXB: return 1;
    case SimFamily::KXC: return 2;
    // The codes are not the enum positions: KX3 jumps to 6, which SimFamilyLetter() turns into 'A'
    // + 6 = 'G'.
    case SimFamily::KX3: return 6;
    }
    return 0;
}

char SimFamilyLetter(SimFamily f) { return char('A' + SimFamilyCode(f)); }

QString SimFamilyName(SimFamily f)
{
    switch (f) {
    case SimFamily::KXA: return QStringLiteral("KXA");
    case SimFamily::KXB: return QStringLiteral("KXB");
    case SimFamily::KXC: return QStringLiteral("KXC");
    case SimFamily::KX3: return QStringLiteral("KX3");
    }
    return {};
}

bool ParseSimFamily(const QString& text, SimFamily* out)
{
    const QString t = text.trimmed().toUpper();
    for (SimFamily f : {SimFamily::KXA, SimFamily::KXB, SimFamily::KXC, SimFamily::KX3}) {
        if (t == SimFamilyName(f)) {
            *out = f;
            return true;
        }
    }
    return false;
}

}  // namespace kx
