/*
 * Turns the kxsim arguments into a filled SimOptions, or into one error text for the first mistake
 * found. Parse walks the arguments once from left to right and hands each --controller value to
 * ParseControllerSpec; rules that span several options wait until the loop has ended, so they hold
 * in whatever order the options came. Both parsers fill a local object and copy it to *out only on
 * success, so a failed call leaves the caller's object as it was. Both write *error without
 * testing the pointer, so it must not be null.
 */
#include "SimOptions.h"

#include "serial/NetworkAddress.h"

#include "DemoLiveliness.h"
#include "FaultInjector.h"

#include <QRegularExpression>
#include <set>

namespace kx {

QString SimOptions::Usage()
{
    // The ranges and defaults in this text are written by hand, not derived from the checks in the
    // parsers below. A limit changed there has to be changed here as well.
    return QStringLiteral(
        "usage: kxsim [--ports-dir DIR] [--com N | --serial-device PATH | --listen tcp://HOST:PORT]\n"
        "             --controller SPEC [--controller SPEC ...]\n"
        "             [--wire-time on|off] [--turnaround MS] [--faults LIST] [--seed N] [--verbose]\n"
        "       kxsim --demo [--ports-dir DIR] [--com N] [...]\n"
        "       kxsim --make-firmware OUT.kxf --model KXB|KXC --version 1.0A --records N [...]\n"
        "             (writes a firmware file; kxsim --make-firmware --help)\n"
        "       kxsim --version\n"
        "\n"
        "SPEC = ADDRESS:FAMILY[:LINE][:OPTION...]\n"
        "  ADDRESS 1..247; FAMILY KXA, KXB, KXC or KX3;\n"
        "  LINE like 9600-7E1-ASCII or 38400-8N1-RTU (default 9600-7E1-ASCII);\n"
        "  OPTION fw=MAJOR.MINOR (e.g. fw=1.50), legacy (a KXA that answers 0x67 with\n"
        "  its exception), boot (a KXB waiting in its boot loader), keys=K1/K2/K3 (KXC,\n"
        "  four hex digits each), level=8|4|2|1, keybits=0..7 (KXC), events=0..7 (KX3),\n"
        "  bootfault=option|erase|write|verify (KXB, KXC: its boot loader fails that step).\n"
        "LIST = faults, e.g. drop=0.1,crc=0.05,wrongaddr=0.02,exception=0.02,garbage=0.05,\n"
        "  slow@3=250,vanish@4=100,sensor@2=3,refuse@2=4718 (kind[@ADDRESS]=value; refuse: the\n"
        "  register in hex whose writes are answered with exception 03); trailing=P (two stray\n"
        "  bytes after a reply), glue=P (a reply sent twice), babble=MS (a device that sends a\n"
        "  random byte every MS ms, 0 every millisecond, for ever).\n"
        "--demo: controllers 1:KXA 2:KXB 3:KXC 4:KX3 on COM3 at 9600-7E1-ASCII, switched on cold\n"
        "  at their first request and heating to different set values (2 runs its ramp/soak\n"
        "  program); --demo-count N (1..10) puts N such controllers on the line.\n"
        "The device is linked as COM<N> (default COM3) in the ports directory\n"
        "($KX_PORTS_DIR or ~/.config/kxcomm/ports); SIGINT or SIGTERM removes it.\n"
        "--listen tcp://127.0.0.1:PORT serves the line as a raw network line instead (one\n"
        "  client at a time; PORT 0 picks a free port, printed at start); its settings are\n"
        "  those of the first controller, as on a device server set to them.\n"
        "-- ends the options; kxsim takes no other arguments.\n"
        "\n"
        "exit status:\n"
        "  0  ended by SIGINT or SIGTERM (the COM link removed), or --help, --version\n"
        "  1  the line could not be made: no pseudo-terminal, a device or listening\n"
        "     address that cannot be opened, or a ports directory that cannot be written\n"
        "  2  a bad argument\n"
        "\n"
        "environment:\n"
        "  KX_PORTS_DIR  the ports directory the COM link is made in when --ports-dir\n"
        "                is not given (default ~/.config/kxcomm/ports)\n");
}

QList<SimControllerConfig> SimOptions::DemoControllers(const SimLineSettings& line, int count)
{
    QList<SimControllerConfig> list;
    const SimFamily fams[4] = {SimFamily::KXA, SimFamily::KXB, SimFamily::KXC, SimFamily::KX3};
    // 247 is the highest address a Modbus device can have, so a larger count is cut to it. A count
    // of zero or less gives an empty list.
    for (int i = 0; i < std::min(count, 247); ++i) {
        SimControllerConfig c;
        c.address = i + 1;
        // The families repeat every four controllers: i = 5 gives address 6 and fams[1], a KXB.
        c.family = fams[i % 4];
        c.line = line;
        list.append(c);
    }
    return list;
}

bool SimOptions::ParseControllerSpec(const QString& spec, SimControllerConfig* out, QString* error)
{
    // Puts the whole spec in front of the reason, so that with several --controller options the
    // message shows which one is wrong.
    auto fail = [&](const QString& why) {
        *error = QStringLiteral("--controller %1: %2").arg(spec, why);
        return false;
    };
    // The colon separates the parts, so no option value can contain one; that is why the three
    // keys are divided by slashes. "1:KXB:38400-8N1-RTU:fw=1.50" gives four parts.
    const QStringList parts = spec.split(u':');
    if (parts.size() < 2)
        return fail(QStringLiteral("expected ADDRESS:FAMILY[:LINE][:OPTION...]"));
    SimControllerConfig c;
    bool ok = false;
    // Text that is not a number clears ok. Address 0 is refused too: Modbus keeps it for
    // broadcasts, which no single device answers.
    c.address = parts[0].toInt(&ok);
    if (!ok || c.address < 1 || c.address > 247)
        return fail(QStringLiteral("the address must be 1..247"));
    if (!ParseSimFamily(parts[1], &c.family))
        return fail(QStringLiteral("the family must be KXA, KXB, KXC or KX3"));
    int i = 2;
    // The line setting is optional and recognised by its hyphen, in the third place only. Without
    // one, c.line keeps its defaults and this part is read as an option; a line setting placed
    // further back ends up as an unknown option.
    if (parts.size() > 2 && parts[2].contains(u'-')) {
        QString why;
        if (!SimLineSettings::Parse(parts[2], &c.line, &why))
            return fail(why);
        i = 3;
    }
    for (; i < parts.size(); ++i) {
        const QString opt = parts[i].trimmed();
        // The key is what stands before the first '=', in lower case, so FW=1.50 works. The value
        // keeps its case, so bootfault=Erase is refused. When an option is repeated the later
        // value wins, and an empty part, as after a trailing colon, fails as an unknown option.
        const QString key = opt.section(u'=', 0, 0).toLower();
        const QString val = opt.section(u'=', 1);
        if (key == u"legacy") {
            if (c.family != SimFamily::KXA)
                return fail(QStringLiteral("only a KXA answers identification the old way"));
            c.legacyIdentify = true;
        } else if (key == u"boot") {
            if (c.family != SimFamily::KXB)
                return fail(QStringLiteral("only a KXB can be started in its boot loader (a KXC is sent there)"));
            c.startInBootLoader = true;
        } else if (key == u"bootfault") {
            if (c.family != SimFamily::KXB && c.family != SimFamily::KXC)
                return fail(QStringLiteral("only a KXB or KXC has a boot loader"));
            if (val != u"option" && val != u"erase" && val != u"write" && val != u"verify")
                return fail(QStringLiteral("bootfault is option, erase, write or verify"));
            c.bootFault = val;
        } else if (key == u"fw") {
            // The minor part must be exactly two hex digits, so 1.5 is refused and 1.50 accepted.
            // The pattern is static so that it is built once, not for each option.
            static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.([0-9A-Fa-f]{2})$"));
            const auto m = re.match(val);
            if (!m.hasMatch() || m.captured(1).toInt() > 255)
                return fail(QStringLiteral("fw wants MAJOR.MINOR like 1.50"));
            // The major number is decimal and goes in the high byte, the minor is read as hex into
            // the low byte: 1.50 becomes 1 << 8 | 0x50 = 0x150. The limit of 255 above keeps the
            // major within its byte.
            c.firmwareVersion = m.captured(1).toInt() << 8 | m.captured(2).toInt(nullptr, 16);
        } else if (key == u"keys") {
            if (c.family != SimFamily::KXC)
                return fail(QStringLiteral("keys belong to a KXC"));
            const QStringList k = val.split(u'/');
            if (k.size() != 3)
                return fail(QStringLiteral("keys wants three keys like keys=1234/5678/9ABC"));
            for (int n = 0; n < 3; ++n) {
                bool hexOk = false;
                const uint v = k[n].toUInt(&hexOk, 16);
                // The length is tested as well as the value, so leading zeros must be written out:
                // 12 is refused, 0012 accepted.
                if (!hexOk || k[n].size() != 4 || v > 0xFFFF)
                    return fail(QStringLiteral("each key is four hexadecimal digits"));
                c.keys[size_t(n)] = uint16_t(v);
            }
        } else if (key == u"level") {
            const int l = val.toInt(&ok);
            if (!ok || (l != 8 && l != 4 && l != 2 && l != 1))
                return fail(QStringLiteral("level is 8, 4, 2 or 1"));
            c.securityLevel = l;
        } else if (key == u"keybits") {
            const int b = val.toInt(&ok);
            if (!ok || b < 0 || b > 7)
                return fail(QStringLiteral("keybits is 0..7"));
            c.keyBits = b;
        } else if (key == u"events") {
            const int e = val.toInt(&ok);
            if (!ok || e < 0 || e > 7)
                return fail(QStringLiteral("events is 0..7"));
            c.eventInputs = e;
        } else {
            return fail(QStringLiteral("unknown option '%1'").arg(opt));
        }
    }
    *out = c;
    return true;
}

bool SimOptions::Parse(const QStringList& args, SimOptions* out, QString* error)
{
    SimOptions o;
    // o.com starts at 3, so its value cannot tell an explicit --com 3 from the default. The
    // conflict checks after the loop need that difference.
    bool comGiven = false;
    auto fail = [&](const QString& why) {
        *error = why;
        return false;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // Moves i on to the value, so the loop's own ++i then steps past it. The next argument is
        // taken whatever it looks like: after --ports-dir, even --verbose becomes the directory.
        // At the end of the list it returns false and leaves *v alone.
        auto value = [&](QString* v) {
            if (i + 1 >= args.size())
                return false;
            *v = args[++i];
            return true;
        };
        QString v;
        if (a == u"--") {
            // The end of the options: kxsim takes no other arguments.
            if (i + 1 < args.size())
                return fail(QStringLiteral("unexpected argument '%1'").arg(args[i + 1]));
            // Leaves only the loop; the checks after it still run, so "--" by itself fails for
            // want of a controller.
            break;
        } else if (a == u"--version" || a == u"--help" || a == u"-h") {
            // Alone, they were answered already: anything beside them is a mistake.
            if (args.size() > 1)
                return fail(QStringLiteral("%1 takes no other arguments").arg(a));
            o.help = true;
        } else if (a == u"--demo") {
            o.demo = true;
        } else if (a == u"--demo-count") {
            // No ok flag is needed here: text that is not a number converts to 0, which the range
            // refuses. value() must stay first, since v is empty until it has run.
            if (!value(&v) || (o.demoCount = v.toInt()) < 1 || o.demoCount > 10)
                return fail(QStringLiteral("--demo-count needs a number from 1 to 10"));
            o.demo = true;
        } else if (a == u"--verbose") {
            o.verbose = true;
        } else if (a == u"--ports-dir") {
            if (!value(&o.portsDir))
                return fail(QStringLiteral("--ports-dir needs a directory"));
        } else if (a == u"--com") {
            bool ok = false;
            // The comma stores the number first and then tests ok, so conversion and check fit in
            // one condition. The operands run from left to right and stop at the first failure, so
            // their order matters.
            if (!value(&v) || (o.com = v.toInt(&ok), !ok) || o.com < 1 || o.com > 12)
                return fail(QStringLiteral("--com needs a port number 1..12"));
            comGiven = true;
        } else if (a == u"--serial-device") {
            if (!value(&o.serialDevice))
                return fail(QStringLiteral("--serial-device needs a device path"));
        } else if (a == u"--listen") {
            NetworkAddress address;
            QString why;
            // Port 0 (a free port the system picks) is allowed here.
            QString text;
            if (!value(&text))
                return fail(QStringLiteral("--listen needs tcp://HOST:PORT"));
            const bool anyPort = text.endsWith(QLatin1String(":0"));
            if (!NetworkAddress::Parse(anyPort ? text.left(text.size() - 1) + QLatin1Char('1') : text, &address, &why)
                || address.kind != NetworkAddress::Kind::Raw)
                return fail(QStringLiteral("--listen needs tcp://HOST:PORT%1").arg(why.isEmpty() ? QString()
                                                                                          : QStringLiteral(" (%1)").arg(why)));
            // Keeps the text as typed, so a port of 0 survives; the parsed address served only the
            // check.
            o.listen = text;
        } else if (a == u"--controller") {
            SimControllerConfig c;
            if (!value(&v))
                return fail(QStringLiteral("--controller needs a SPEC"));
            // The spec parser has already written *error, so this returns directly rather than
            // through fail, which would replace that text.
            if (!ParseControllerSpec(v, &c, error))
                return false;
            o.controllers.append(c);
        } else if (a == u"--wire-time") {
            if (!value(&v) || (v != u"on" && v != u"off"))
                return fail(QStringLiteral("--wire-time takes on or off"));
            o.wireTime = v == u"on";
        } else if (a == u"--turnaround") {
            bool ok = false;
            // Here 0 is a valid value, so ok is what tells a typed 0 from text that converts to 0.
            if (!value(&v) || (o.turnaroundMs = v.toInt(&ok), !ok) || o.turnaroundMs < 0 || o.turnaroundMs > 10000)
                return fail(QStringLiteral("--turnaround needs milliseconds 0..10000"));
        } else if (a == u"--faults") {
            if (!value(&o.faults))
                return fail(QStringLiteral("--faults needs a list"));
            // A throwaway injector, used only to find mistakes in the list while they can still be
            // reported as a bad argument. The options carry the text, not the parsed rules.
            FaultInjector check;
            QString why;
            if (!check.parse(o.faults, &why))
                return fail(QStringLiteral("--faults: ") + why);
        } else if (a == u"--seed") {
            bool ok = false;
            // The conversion is unsigned and 32 bits wide, so -1 and 4294967296 both clear ok and
            // are refused.
            if (!value(&v) || (o.seed = v.toUInt(&ok), !ok))
                return fail(QStringLiteral("--seed needs a whole number"));
        } else {
            return fail(QStringLiteral("unknown argument '%1'").arg(a));
        }
    }
    // Has to come before the checks below, or --help alone would fail for having no controller.
    if (o.help) {
        *out = o;
        return true;
    }
    if (o.demo) {
        if (!o.controllers.isEmpty())
            return fail(QStringLiteral("--demo brings its own controllers; leave out --controller"));
        // The empty braces stand for default line settings, 9600-7E1-ASCII. The list must be
        // filled before the next call, which works on it, and before the test for an empty list.
        o.controllers = DemoControllers({}, o.demoCount);
        DemoLiveliness::Apply(o.controllers);
    }
    if (o.controllers.isEmpty())
        return fail(QStringLiteral("no controller: give --controller SPEC or --demo"));
    // Tests comGiven rather than o.com, so the default port number does not count as a conflict
    // with --listen.
    if ((comGiven || !o.serialDevice.isEmpty()) && !o.listen.isEmpty())
        return fail(QStringLiteral("--listen excludes --com and --serial-device"));
    if (comGiven && !o.serialDevice.isEmpty())
        return fail(QStringLiteral("--com and --serial-device exclude each other"));
    // insert() reports false in second when the address is already there, so the first repeat ends
    // the parse: 1:KXA with 1:KXC is refused. Two devices at one address would both answer the
    // same request.
    std::set<int> seen;
    for (const SimControllerConfig& c : o.controllers)
        if (!seen.insert(c.address).second)
            return fail(QStringLiteral("two controllers at address %1").arg(c.address));
    *out = o;
    return true;
}

}  // namespace kx
