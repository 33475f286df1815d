#include "LineOptions.h"
#include "Commands.h"

#include "Operands.h"
#include "TracingPort.h"

#include "codec/SettingsFile.h"
#include "comset/DetectionPresets.h"
#include "serial/LinePort.h"
#include "serial/NetworkAddress.h"
#include "serial/PortLabel.h"
#include "sim/SimLineSettings.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>

namespace kx::cli {

namespace {
// The handler does nothing but set this flag, because very little is allowed inside a signal
// handler; event loops read it from their timers.
volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

bool TakeValue(QStringList& args, const char* name, QString& value)
{
    const int i = int(args.indexOf(QLatin1String(name)));
    if (i < 0 || i > OptionsEnd(args))
        return true;
    if (i + 1 >= args.size())
        return false;
    value = args[i + 1];
    args.remove(i, 2);
    return true;
}

// `out` is written only on success, so a rejected text leaves the caller's default in place. The
// explicit base 10 reads "010" as ten and rejects "0x10".
bool ParseInt(const QString& text, int min, int max, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

CommSettings SettingsFor(int word, int port, const PortMap& map, QString* problem)
{
    CommSettings settings;
    if (word >= 0) {
        settings.CommSettingsWord = word;
    } else if (SettingsFile::Read(SettingsFile::PathIn(), settings.CommSettingsWord)
               == SettingsFile::ReadResult::Missing) {
        // The program's own default when nothing was ever saved.
        settings.CommSettingsWord = map.flags().firstExisting() * 256 + CommSettings::DefaultLineBits;
    } else if (port <= 0 && problem && !map.flags()[settings.CommSettingsWord >> 8]) {
        *problem = QStringLiteral("%1 names COM%2, which this computer does not offer; give --port N "
                                  "(kxctl ports lists the ports) or --settings WORD, or pick a port in the "
                                  "program's PC port dialog")
                       .arg(SettingsFile::PathIn())
                       .arg(settings.CommSettingsWord >> 8);
    }
    // The low byte keeps the line bits while the high byte gets the new COM number: word 0x01AB
    // with port 3 becomes 0x03AB.
    if (port > 0)
        settings.CommSettingsWord = (settings.CommSettingsWord & 0xFF) | (port << 8);
    settings.UnpackSettingsWord();
    return settings;
}

const char* const LineOptionsHelp =
    "Line options of the commands that talk to controllers:\n"
    "  --port N         COM number 1..12 (mapped to a device through $KX_PORTS_DIR)\n"
    "  --port URL       a network line: tcp://HOST:PORT (raw, the server's line\n"
    "                   settings), rfc2217://HOST:PORT (line settings set here)\n"
    "                   or modbus-tcp://HOST:PORT (a Modbus TCP gateway such as\n"
    "                   kxctl serve: Modbus requests only)\n"
    "  --line LINE      baud, character and framing written as kxsim writes them:\n"
    "                   9600-7E1-ASCII, 38400-8N1-RTU (baud-DataParityStop-FRAMING,\n"
    "                   parity N, E or O)\n"
    "  --settings WORD  the same as one packed settings word, as SETKX.$$$ holds it\n"
    "                   (COM number in its high byte; --port replaces it)\n"
    "  --reply-timeout MS\n"
    "                   wait MS (10..60000, rounded up to 55 ms ticks) for each\n"
    "                   reply to begin instead of each job's own time-out (about\n"
    "                   1 s for most ASCII requests): with controllers that answer\n"
    "                   within 50 ms, 150 makes a lost reply cost 165 ms. Broadcasts\n"
    "                   and a firmware update's erasing and writing keep their waits;\n"
    "                   $KX_REPLY_TIMEOUT_MS gives the default\n"
    "  --trace          every frame sent and received on stderr, one line each:\n"
    "                   time, direction, station, bytes, what it means, checksum\n"
    "  --trace-file FILE  the same lines into FILE instead\n"
    "Give --line or --settings, not both; without either the settings saved in\n"
    "SETKX.$$$ of the working directory are used (9600-7E1-ASCII on the first\n"
    "port found when there is none). --line keeps the COM number of those\n"
    "settings unless --port gives one. (kxctl scan takes a search pattern\n"
    "instead: see its summary.) A port whose device goes away during a\n"
    "command ends it with status 3.\n";

LineArgs::Take LineArgs::take(const QStringList& args, int& i, QString& error)
{
    const QString& a = args[i];
    auto value = [&]() -> const QString* { return ++i < args.size() ? &args[i] : nullptr; };
    if (a == QLatin1String("--port")) {
        const QString* v = value();
        if (v && NetworkAddress::LooksLikeUrl(*v)) {
            NetworkAddress address;
            QString why;
            if (!NetworkAddress::Parse(*v, &address, &why)) {
                error = QStringLiteral("--port %1: %2").arg(*v, why);
                return Take::Bad;
            }
            url = address.toString();
            port = -1;
        } else if (!v || !ParseInt(*v, 1, 12, port)) {
            error = QStringLiteral("--port needs a COM number from 1 to 12, or a network line "
                                   "tcp://HOST:PORT, rfc2217://HOST:PORT or modbus-tcp://HOST:PORT");
            return Take::Bad;
        } else {
            url.clear();
        }
    } else if (a == QLatin1String("--settings")) {
        const QString* v = value();
        if (!v || !ParseInt(*v, 0, 0xFFFF, word)) {
            error = QStringLiteral("--settings needs a settings word from 0 to 65535");
            return Take::Bad;
        }
        if (!line.isEmpty()) {
            error = QStringLiteral("give --settings or --line, not both");
            return Take::Bad;
        }
    } else if (a == QLatin1String("--line")) {
        const QString* v = value();
        QString why;
        SimLineSettings parsed;
        DetectionPresets pattern;
        const bool ok = v && (openLine ? DetectionPresets::Parse(*v, true, &pattern, &why)
                                       : SimLineSettings::Parse(*v, &parsed, &why));
        if (!ok) {
            error = openLine ? QStringLiteral("--line needs a line such as 9600-7E1-ASCII, each setting of it "
                                              "or * for open (*-***-*, 9600-7E1-*, *-8N1-RTU)")
                             : QStringLiteral("--line needs a line such as 9600-7E1-ASCII or 38400-8N1-RTU");
            if (v && !why.isEmpty())
                error += QStringLiteral(" (%1)").arg(why);
            return Take::Bad;
        }
        if (word >= 0) {
            error = QStringLiteral("give --settings or --line, not both");
            return Take::Bad;
        }
        line = *v;
    } else if (a == QLatin1String("--reply-timeout")) {
        const QString* v = value();
        if (!v || !ParseInt(*v, SerialPort::MinReplyTimeoutMs, SerialPort::MaxReplyTimeoutMs, replyTimeoutMs)) {
            error = QStringLiteral("--reply-timeout needs milliseconds from 10 to 60000");
            return Take::Bad;
        }
    } else if (a == QLatin1String("--trace")) {
        trace = true;
    } else if (a == QLatin1String("--trace-file")) {
        const QString* v = value();
        if (!v || v->isEmpty()) {
            error = QStringLiteral("--trace-file needs a file name");
            return Take::Bad;
        }
        FILE* f = std::fopen(QFile::encodeName(*v).constData(), "w");
        if (!f) {
            error = QStringLiteral("--trace-file: cannot write %1: %2").arg(*v, QString::fromLocal8Bit(std::strerror(errno)));
            return Take::Bad;
        }
        traceFile.reset(f, [](FILE* file) { std::fclose(file); });
    } else {
        return Take::NotMine;
    }
    return Take::Taken;
}

namespace {
// The COM number a network line given by URL goes by: the one the ports
// directory gives it, else 0 (the line is then named by its URL alone).
int ComForUrl(const QString& url, const PortMap& map)
{
    // Compares whole strings with the toString() form that take() stored; an entry spelled
    // differently is no match.
    for (const auto& [n, dev] : map.entries())
        if (dev == url)
            return n;
    return 0;
}
}  // namespace

CommSettings LineArgs::settings(const PortMap& map, QString* problem) const
{
    CommSettings s;
    // A positive port keeps SettingsFor() from checking the saved COM number, which has no bearing
    // on a URL. That 1 is then overwritten with the URL's own number, or 0.
    if (!url.isEmpty()) {
        // Only the line bits of the saved word matter; the port is the URL.
        s = SettingsFor(word, 1, map, nullptr);
        s.CommSettingsWord = (s.CommSettingsWord & 0xFF) | (ComForUrl(url, map) << 8);
        s.UnpackSettingsWord();
    } else {
        s = SettingsFor(word, port, map, problem);
    }
    SimLineSettings parsed;
    if (!line.isEmpty() && SimLineSettings::Parse(line, &parsed)) {
        // Relies on PortNumber having been unpacked above; the replaced word is then unpacked in
        // its turn.
        s = parsed.programSettings(s.PortNumber);
        s.UnpackSettingsWord();
    }
    return s;
}

bool LineArgs::resolve(const char* command, const PortMap& map, CommSettings* out) const
{
    QString problem;
    *out = settings(map, &problem);
    if (problem.isEmpty())
        return true;
    ErrorExit(command, problem, ExitFailure);
    return false;
}

std::unique_ptr<SerialPort> LineArgs::makePort(const PortMap& map) const
{
    const QString direct = url;
    auto real = std::make_unique<LinePort>([map, direct](int com) {
        if (!direct.isEmpty() && (com == 0 || map.deviceFor(com) == direct))
            return direct;
        return map.deviceFor(com);
    });
    std::unique_ptr<SerialPort> port;
    if (traceFile)
        port = std::make_unique<TracingPort>(std::move(real), traceFile);
    else if (trace)
        port = std::make_unique<TracingPort>(std::move(real), stderr);
    else
        port = std::move(real);
    // On the port the links are given: each reads it there.
    port->setReplyTimeoutMs(replyTimeoutMs);
    return port;
}

QString LineArgs::lineName(const PortMap& map, int com) const
{
    // The same choice as makePort()'s resolver.
    const QString device = !url.isEmpty() && (com == 0 || map.deviceFor(com) == url) ? url : map.deviceFor(com);
    if (com <= 0)
        return device;
    return device.isEmpty() ? QStringLiteral("COM%1").arg(com) : QStringLiteral("COM%1 (%2)").arg(com).arg(device);
}

InterruptGuard::InterruptGuard()
{
    // Cleared before the handlers go in, since clearing afterwards could wipe out a signal that
    // arrived in between. All guards share the flag, so this also drops an interrupt left from an
    // earlier one.
    g_interrupted = 0;
    m_oldInt = std::signal(SIGINT, OnInterrupt);
    m_oldTerm = std::signal(SIGTERM, OnInterrupt);
}

// Puts back the handlers found at construction, so nested guards must end in reverse order. The
// flag keeps its value until another guard starts.
InterruptGuard::~InterruptGuard()
{
    std::signal(SIGINT, m_oldInt);
    std::signal(SIGTERM, m_oldTerm);
}

bool InterruptGuard::Interrupted() { return g_interrupted != 0; }

}  // namespace kx::cli
