/*
 * Turns a text list of faults into rules and answers questions about them while the simulated line
 * runs. parse checks each item and appends a rule; decide then walks the rules for one reply and
 * draws its faults, while the remaining lookups read the rules without drawing. The draws share
 * one generator, also used by babbleByte, so the order of calls and of rules decides which reply
 * gets which fault.
 */
#include "FaultInjector.h"

#include <QStringList>

#include <cmath>

namespace kx {

// Accepted items are appended one by one to the rules already held, so those before a malformed
// item stay when this returns false. An empty list is valid and adds nothing.
bool FaultInjector::parse(const QString& list, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QStringList items = list.split(u',', Qt::SkipEmptyParts);
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        const int eq = item.indexOf(u'=');
        if (eq < 0)
            return fail(QStringLiteral("fault '%1' has no value (like drop=0.1)").arg(item));
        // Case is ignored. For "slow@3=250" the name is first "slow@3", then address 3 is split
        // off and "slow" remains.
        QString name = item.left(eq).toLower();
        Rule r;
        const int at = name.indexOf(u'@');
        if (at >= 0) {
            bool ok = false;
            r.address = name.mid(at + 1).toInt(&ok);
            if (!ok || r.address < 1 || r.address > 247)
                return fail(QStringLiteral("fault '%1': the address must be 1..247").arg(item));
            name = name.left(at);
        }
        bool ok = false;
        // Handled before the decimal conversion below, which would misread or reject a hex
        // register. "4718H" loses its H and is stored as 18200, which a double holds exactly.
        if (name == u"refuse") {
            // A register, in hex as the controllers' tables give it: 4718,
            // 4718H or 0x4718.
            QString text = item.mid(eq + 1).trimmed();
            if (text.endsWith(u'h', Qt::CaseInsensitive))
                text.chop(1);
            if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                text = text.mid(2);
            // Empty text skips toInt, so ok stays false and the item is rejected.
            const int reg = text.isEmpty() ? -1 : text.toInt(&ok, 16);
            if (!ok || reg < 0 || reg > 0xFFFF)
                return fail(QStringLiteral("fault '%1': refuse takes a register 0000..FFFF in hex").arg(item));
            r.kind = Kind::Refuse;
            r.value = reg;
            m_rules.append(r);
            continue;
        }
        r.value = item.mid(eq + 1).toDouble(&ok);
        if (!ok || !std::isfinite(r.value) || r.value < 0)
            return fail(QStringLiteral("fault '%1': the value is not a number from 0 up").arg(item));
        if (name == u"drop")
            r.kind = Kind::Drop;
        else if (name == u"crc")
            r.kind = Kind::Crc;
        else if (name == u"wrongaddr")
            r.kind = Kind::WrongAddress;
        else if (name == u"exception")
            r.kind = Kind::Exception;
        else if (name == u"garbage")
            r.kind = Kind::Garbage;
        else if (name == u"trailing")
            r.kind = Kind::Trailing;
        else if (name == u"glue")
            r.kind = Kind::Glue;
        else if (name == u"babble")
            r.kind = Kind::Babble;
        else if (name == u"slow")
            r.kind = Kind::Slow;
        else if (name == u"vanish")
            r.kind = Kind::Vanish;
        else if (name == u"sensor")
            r.kind = Kind::Sensor;
        else
            return fail(QStringLiteral("unknown fault '%1' (drop, crc, wrongaddr, exception, garbage, trailing, glue, slow, vanish, sensor, refuse, babble)").arg(name));
        // Relies on the order of Kind: Drop to Glue are probabilities, the kinds after Glue are
        // not. A new kind must be declared on the matching side.
        const bool probability = r.kind <= Kind::Glue;
        if (probability && r.value > 1)
            return fail(QStringLiteral("fault '%1': a probability lies between 0 and 1").arg(item));
        if (r.kind == Kind::Sensor && (r.value < 1 || r.value > 7 || r.value != std::floor(r.value)))
            return fail(QStringLiteral("fault '%1': sensor error codes are 1..7").arg(item));
        // Both are used as whole numbers; larger ones would not fit one.
        if ((r.kind == Kind::Slow || r.kind == Kind::Babble) && r.value > MaxSlowMs)
            return fail(QStringLiteral("fault '%1': slow takes 0..%2 milliseconds").arg(item).arg(MaxSlowMs));
        if (r.kind == Kind::Vanish && (r.value > MaxVanishAfter || r.value != std::floor(r.value)))
            return fail(QStringLiteral("fault '%1': vanish takes a whole number of requests 0..%2")
                            .arg(item)
                            .arg(MaxVanishAfter));
        m_rules.append(r);
    }
    return true;
}

// x lies in [0, 1), so p = 0 never hits and p = 1 does.
bool FaultInjector::chance(double p)
{
    // Always draw, so that one rule's outcome does not shift the others.
    const double x = std::uniform_real_distribution<double>(0.0, 1.0)(m_rng);
    return x < p;
}

// Matching rules add up: "slow=100,slow@3=250" delays address 3 by 350 ms, and two drop=0.5 rules
// drop 75% of replies. A rule for another address is skipped without a draw.
FaultInjector::Decision FaultInjector::decide(int address)
{
    Decision d;
    for (const Rule& r : m_rules) {
        if (r.address != 0 && r.address != address)
            continue;
        switch (r.kind) {
        // |= on bool does not short-circuit, so chance draws even when the flag is already set.
        case Kind::Drop: d.drop |= chance(r.value); break;
        case Kind::Crc: d.corruptChecksum |= chance(r.value); break;
        case Kind::WrongAddress: d.wrongAddress |= chance(r.value); break;
        case Kind::Exception: d.exception |= chance(r.value); break;
        case Kind::Garbage:
            if (chance(r.value)) {
                // One to four bytes, each 0x80..0xFF.
                const int n = 1 + int(m_rng() % 4);
                for (int i = 0; i < n; ++i)
                    d.garbage.append(char(0x80 | (m_rng() & 0x7F)));  // never ':' nor LF
            }
            break;
        case Kind::Trailing:
            if (chance(r.value)) {
                d.trailing.append(char(0x80 | (m_rng() & 0x7F)));
                d.trailing.append(char(0x80 | (m_rng() & 0x7F)));
            }
            break;
        case Kind::Glue: d.glue |= chance(r.value); break;
        case Kind::Slow: d.extraDelayMs += int(r.value); break;
        // Vanish, Sensor, Refuse and Babble are not drawn per reply; the lookups below report
        // them.
        default: break;
        }
    }
    return d;
}

// The first matching rule wins: with "vanish=100,vanish@4=5" address 4 gets 100, so specific rules
// belong first. 0 is a valid count, hence -1 for none.
int FaultInjector::vanishAfter(int address) const
{
    for (const Rule& r : m_rules)
        if (r.kind == Kind::Vanish && (r.address == 0 || r.address == address))
            return int(r.value);
    return -1;
}

// The rule's address is ignored, and a fraction is cut off: 0.5 gives 0.
int FaultInjector::babblePeriodMs() const
{
    for (const Rule& r : m_rules)
        if (r.kind == Kind::Babble)
            return int(r.value);
    return -1;
}

// 0 can mean none because parse admits only codes 1..7; the first match wins.
int FaultInjector::sensorError(int address) const
{
    for (const Rule& r : m_rules)
        if (r.kind == Kind::Sensor && (r.address == 0 || r.address == address))
            return int(r.value);
    return 0;
}

// Unlike the lookups above, it searches past a matching address, so several refuse rules can each
// name a register.
bool FaultInjector::refuses(int address, int reg) const
{
    for (const Rule& r : m_rules)
        if (r.kind == Kind::Refuse && (r.address == 0 || r.address == address) && int(r.value) == reg)
            return true;
    return false;
}

}  // namespace kx
