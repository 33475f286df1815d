/*
 * Turns the MQTT arguments of the command line into MqttOptions, and those into the agent's
 * options. The caller offers each argument to take(), which stores what it recognises. check()
 * then judges the combination, which needs the whole line to have been read because options come
 * in any order. agentOptions() comes last and needs a parsed broker URL; it is the step that reads
 * the password and fills in the defaults. The period and the polled addresses are not part of its
 * result: MqttService takes them from MqttOptions itself.
 */
#include "serve/mqtt/MqttOptions.h"

#include "monitor/link/MonitorTypes.h"
#include "serve/mqtt/MqttPassword.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <unistd.h>

namespace kx::mqtt {

// The numbers are typed into the text: 60 is periodSeconds, 32 is MaxPolledPerLine, and 1883 and
// 8883 are the ports of BrokerUrl, so a change there needs one here.
const char* const MqttOptionsHelp =
    "Publishing to MQTT:\n"
    "  --mqtt URL              mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883, TLS)\n"
    "  --mqtt-ca FILE          the CA certificate that signed the broker's (mqtts; else the system's)\n"
    "  --mqtt-user NAME        the login; its password comes from --mqtt-password-file FILE\n"
    "                          (first line; warned about when others can read it) or from\n"
    "                          KX_MQTT_PASSWORD, never from the command line\n"
    "  --mqtt-prefix PREFIX    the topics' first levels (default kx/HOSTNAME)\n"
    "  --mqtt-period SECONDS   a state is published on change and at least this often (60)\n"
    "  --mqtt-writes           take set/... messages (off by default)\n"
    "  --ha-discovery          publish discovery configs for PV, SV and alarms under homeassistant/\n"
    "  --ha-discovery-remove   remove those configs again\n"
    "  --poll-addresses LIST   the controllers polled on each line: 1-4, 1,3,7 (up to 32: each four\n"
    "                          are one monitor cycle, in turn on the line); without it each line is\n"
    "                          swept 1-247 by identification (67H) and those that answer are polled\n"
    "Topics (LINE is the COM name, COM3; retained unless said):\n"
    "  PREFIX/status                     online; offline as the last will\n"
    "  PREFIX/LINE/ADDRESS/state         JSON: slot, address, online, model, version, pv, sv\n"
    "                                    (numbers as the monitor shows them; pv_text/sv_text when\n"
    "                                    it shows a text), unit, decimals, outputs {out1, out2},\n"
    "                                    alarms {alm1..}, status {run, autotune, out1, out2,\n"
    "                                    program}, time (ISO 8601 UTC, milliseconds)\n"
    "  PREFIX/LINE/ADDRESS/availability  online, or offline when it stops answering\n"
    "  PREFIX/LINE/ADDRESS/set/WHAT      with --mqtt-writes: sv, run (run/stop), alm1_high,\n"
    "                                    alm1_low .. alm3_low; values as the monitor shows them\n"
    "  PREFIX/LINE/ADDRESS/result        not retained: what, asked, ok, written, read_back or reason\n";

// Expands a list such as "1-3,2,9" to 1, 2, 3, 9: in the order written, duplicates dropped. One
// bad part fails the whole list.
std::optional<QList<int>> MqttOptions::ParseAddresses(const QString& text, int max, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<QList<int>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QList<int> out;
    for (const QString& part : text.split(u',')) {
        const QStringList ends = part.trimmed().split(u'-');
        bool ok1 = false, ok2 = false;
        const int first = ends.value(0).toInt(&ok1);
        const int last = ends.size() == 2 ? ends[1].toInt(&ok2) : first;
        // A lone address has last equal to first, so the range tests serve both forms. "5-" fails
        // on its empty end, "-5" on its empty start and "4-2" because it runs backwards.
        if (!ok1 || (ends.size() == 2 && !ok2) || ends.size() > 2 || first < 1 || last > 247 || last < first)
            return fail(QStringLiteral("'%1' is not a station address from 1 to 247 or a range of them").arg(part));
        for (int a = first; a <= last; ++a) {
            if (out.contains(a))
                continue;
            // Tested after the duplicate check, so a repeated address does not count against max:
            // with max 2, "1,2,1" passes and "1-3" fails at 3.
            if (out.size() >= max)
                return fail(QStringLiteral("at most %1 controllers are polled on a line").arg(max));
            out << a;
        }
    }
    return out;
}

// On Taken, i stands on the last argument used and the next option is at i + 1: "--mqtt-period 30"
// at i = 0 leaves i = 1. NotMine leaves i and error untouched.
MqttOptions::Take MqttOptions::take(const QStringList& args, int& i, QString& error)
{
    // Bound to the element before value() moves i, so messages still name the option and not its
    // value.
    const QString& a = args[i];
    // Claims by prefix, so a misspelt "--mqtt-perid" comes back as Bad from the end of this
    // method, not as NotMine.
    if (!a.startsWith(QLatin1String("--mqtt")) && !a.startsWith(QLatin1String("--ha-discovery"))
        && a != QLatin1String("--poll-addresses"))
        return Take::NotMine;
    auto value = [&](QString& out) {
        // A following word with "--" is the next option, not a value. A single dash passes: "-5"
        // reaches the period's range test and fails there.
        if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--"))) {
            error = QStringLiteral("%1 needs a value").arg(a);
            return false;
        }
        out = args[++i];
        return true;
    };
    QString v;
    if (a == QLatin1String("--mqtt")) {
        if (!value(v))
            return Take::Bad;
        url = BrokerUrl::Parse(v, &error);
        return url ? Take::Taken : Take::Bad;
    }
    if (a == QLatin1String("--mqtt-ca"))
        return value(caFile) ? Take::Taken : Take::Bad;
    if (a == QLatin1String("--mqtt-user"))
        return value(user) ? Take::Taken : Take::Bad;
    if (a == QLatin1String("--mqtt-password-file"))
        return value(passwordFile) ? Take::Taken : Take::Bad;
    if (a == QLatin1String("--mqtt-password")) {
        error = QStringLiteral("the password is never taken from the command line (ps shows it): use "
                               "--mqtt-password-file FILE or KX_MQTT_PASSWORD");
        return Take::Bad;
    }
    if (a == QLatin1String("--mqtt-prefix")) {
        if (!value(prefix))
            return Take::Bad;
        // + and # are wildcards in MQTT and not allowed in a topic that is published to. An empty
        // prefix is refused because agentOptions() reads empty as not given and uses the default.
        if (prefix.isEmpty() || prefix.contains(u'+') || prefix.contains(u'#') || prefix.startsWith(u'/')) {
            error = QStringLiteral("--mqtt-prefix takes topic levels without +, # or a leading /");
            return Take::Bad;
        }
        return Take::Taken;
    }
    if (a == QLatin1String("--mqtt-period")) {
        if (!value(v))
            return Take::Bad;
        bool ok = false;
        periodSeconds = v.toInt(&ok);
        // The upper limit also keeps the conversion to milliseconds in MqttService within an int:
        // 86400 * 1000 = 86400000.
        if (!ok || periodSeconds < 1 || periodSeconds > 86400) {
            error = QStringLiteral("--mqtt-period needs a number of seconds from 1 to 86400");
            return Take::Bad;
        }
        return Take::Taken;
    }
    if (a == QLatin1String("--mqtt-writes")) {
        writes = true;
        return Take::Taken;
    }
    if (a == QLatin1String("--ha-discovery")) {
        discovery = true;
        return Take::Taken;
    }
    if (a == QLatin1String("--ha-discovery-remove")) {
        discoveryRemove = true;
        return Take::Taken;
    }
    if (a == QLatin1String("--poll-addresses")) {
        if (!value(v))
            return Take::Bad;
        const auto list = ParseAddresses(v, MaxPolledPerLine, &error);
        if (!list) {
            error = QStringLiteral("--poll-addresses: ") + error;
            return Take::Bad;
        }
        addresses = *list;
        return Take::Taken;
    }
    error = QStringLiteral("unknown option %1").arg(a);
    return Take::Bad;
}

QString MqttOptions::check() const
{
    if (!url) {
        if (!caFile.isEmpty() || !user.isEmpty() || !passwordFile.isEmpty() || writes || discovery
            || discoveryRemove || !prefix.isEmpty())
            return QStringLiteral("the MQTT options need --mqtt URL");
        return {};
    }
    if (!caFile.isEmpty() && !url->tls)
        return QStringLiteral("--mqtt-ca needs an mqtts:// broker");
    if (!caFile.isEmpty() && !QFileInfo(caFile).isReadable())
        return QStringLiteral("the CA file %1 cannot be read").arg(caFile);
    // agentOptions() reads a password only for a user, so the file alone would be ignored without
    // a word.
    if (!passwordFile.isEmpty() && user.isEmpty())
        return QStringLiteral("--mqtt-password-file needs --mqtt-user");
    if (discovery && discoveryRemove)
        return QStringLiteral("--ha-discovery and --ha-discovery-remove exclude each other");
    return {};
}

std::optional<MqttAgent::Options> MqttOptions::agentOptions(QString* error, QString* warning) const
{
    MqttAgent::Options o;
    // Undefined without a URL, so enabled() must hold before this is called.
    o.client.url = *url;
    o.client.caFile = caFile;
    o.client.user = user;
    if (!user.isEmpty()) {
        const PasswordSource p = ReadPassword(passwordFile);
        if (!p.error.isEmpty()) {
            if (error)
                *error = p.error;
            return std::nullopt;
        }
        if (warning)
            *warning = p.warning;
        o.client.password = p.password;
    }
    // A broker drops the older connection when a second one comes with the same client ID; host
    // name and process ID keep two running instances apart.
    o.client.clientId = QStringLiteral("kxctl-%1-%2").arg(QHostInfo::localHostName()).arg(::getpid());
    o.prefix = prefix.isEmpty() ? MqttAgent::DefaultPrefix() : prefix;
    o.writes = writes;
    o.discovery = discovery;
    o.discoveryRemove = discoveryRemove;
    return o;
}

}  // namespace kx::mqtt
