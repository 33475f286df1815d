/*
 * Formats program values as short display texts and builds the selection lists from the layout's
 * pattern and step counts. Lists are filled in ascending order from 0, so an index can serve
 * directly as the stored value.
 */
#include "RampTexts.h"

#include <cstdlib>

namespace kx::ramp {

QString SvText(int v)
{
    // The sign is handled apart because -5 / 10 is 0 and would lose it: -5 gives "-0.5".
    const int a = std::abs(v);
    return QStringLiteral("%1%2.%3").arg(v < 0 ? QStringLiteral("-") : QString()).arg(a / 10).arg(a % 10);
}

QString TimeText(int t)
{
    return QStringLiteral("%1:%2").arg(t / 60, 2, 10, QLatin1Char('0')).arg(t % 60, 2, 10, QLatin1Char('0'));
}

QString LinkText(int code, const RampLayout& layout)
{
    if (code == layout.endCode())
        return QStringLiteral("End");
    if (layout.sixteen && code == 17)
        return QStringLiteral("Stop");
    return QStringLiteral("Pat. %1").arg(code);
}

QStringList LinkItems(const RampLayout& layout)
{
    QStringList items;
    for (int p = 0; p < layout.patterns(); ++p)
        items << QStringLiteral("Pattern %1").arg(p);
    // With 8 patterns End lands on index 8; with 16 it is 16 and End&Stop is 17, the code LinkText
    // tests.
    items << QStringLiteral("End");
    if (layout.sixteen)
        items << QStringLiteral("End&Stop");
    return items;
}

QStringList StepMaxItems(const RampLayout& layout)
{
    QStringList items;
    for (int s = 0; s < layout.steps(); ++s)
        items << QString::number(s);
    return items;
}

QStringList StartPatternItems(const RampLayout& layout)
{
    QStringList items;
    for (int p = 0; p < layout.patterns(); ++p)
        items << QStringLiteral("Pattern %1").arg(p);
    return items;
}

QStringList StartStepItems()
{
    QStringList items;
    for (int s = 0; s < 16; ++s)
        items << QStringLiteral("Step %1").arg(s);
    return items;
}

}  // namespace kx::ramp
