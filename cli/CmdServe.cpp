// kxctl serve: the line's one owner, shared with Modbus TCP clients.
#include "Commands.h"
#include "LineOptions.h"
#include "ServeOptions.h"
#include "codec/LinkTiming.h"
#include "line/LineEngine.h"
#include "serve/ModbusGateway.h"
#include "serial/PortMap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace kx::cli {

// Built on the first call rather than at program start, so code that adds an extension from a
// static initialiser finds the list ready whatever order the files initialise in. Callers get the
// one shared list by reference. The take, start and stop hooks are each tested before they are
// called, so an entry may leave one empty.
std::vector<ServeExtension>& ServeExtensions()
{
    static std::vector<ServeExtension> all;
    return all;
}

namespace {

// Reads the value after the option at i and leaves i on that value, so the caller's ++i goes on to
// the next option. A missing value and one out of range give the same message, such as
// "--max-clients needs a number from 1 to 1000".
bool Int(const QStringList& args, int& i, int min, int max, int* out, const char* what, QString* error)
{
    // Kept before i moves on, because the message names the option and not its value.
    const QString name = args[i];
    if (++i >= args.size() || !ParseInt(args[i], min, max, *out)) {
        *error = QStringLiteral("%1 needs %2 from %3 to %4").arg(name, QLatin1String(what)).arg(min).arg(max);
        return false;
    }
    return true;
}

void Log(const QString& text)
{
    std::fprintf(stderr, "kxctl serve: %s\n", qPrintable(text));
    std::fflush(stderr);
}

}  // namespace

// Fills a local ServeOptions and moves it to *out only at the end, so a failure leaves *out as it
// was and the reason in *error. An argument is tried as a line option first, then as a gateway
// option, then by the extensions; what none of them takes is an error.
bool ParseServeOptions(const QStringList& args, ServeOptions* out, QString* error)
{
    ServeOptions o;
    GatewayOptions& g = o.gateway;
    // Line options before the first --port are the first line's; after a
    // --port they belong to it, up to the next --port.
    LineArgs first;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        int n = 0;
        if (a == QLatin1String("--port")) {
            // The new line is added first and take() below then reads this same --port into it.
            // Only the first line starts from the options collected so far: with --settings X
            // --port 3 --port 4, X goes to port 3 alone.
            ServeLine line;
            if (o.lines.empty())
                line.line = first;
            o.lines.push_back(std::move(line));
        }
        // Looked up again on each pass, since push_back can move the lines in memory.
        LineArgs& target = o.lines.empty() ? first : o.lines.back().line;
        const LineArgs::Take taken = target.take(args, i, *error);
        if (taken == LineArgs::Take::Bad)
            return false;
        if (taken == LineArgs::Take::Taken)
            continue;
        if (a == QLatin1String("--listen")) {
            if (o.lines.empty()) {
                *error = QStringLiteral("--listen belongs to a line: give --port first");
                return false;
            }
            ServeLine& line = o.lines.back();
            if (++i >= args.size()) {
                *error = QStringLiteral("--listen needs HOST:PORT or :PORT");
                return false;
            }
            QString why;
            if (!GatewayOptions::ParseListen(args[i], &line.host, &line.port, &why)) {
                *error = QStringLiteral("--listen %1").arg(why);
                return false;
            }
            line.listenText = args[i];
            line.listenGiven = true;
        } else if (a == QLatin1String("--allow-writes")) {
            g.allowWrites = true;
        } else if (a == QLatin1String("--max-clients")) {
            if (!Int(args, i, 1, 1000, &g.maxClients, "a number", error))
                return false;
        } else if (a == QLatin1String("--idle-timeout")) {
            if (!Int(args, i, 1, 86400, &n, "seconds", error))
                return false;
            // At the upper bound of 86400 s this gives 86400000 ms, which still fits an int.
            g.idleTimeoutMs = n * 1000;
        } else if (a == QLatin1String("--probe-interval")) {
            if (!Int(args, i, 1, 3600, &n, "seconds", error))
                return false;
            g.probeIntervalMs = n * 1000;
        } else if (a == QLatin1String("--cache-ms")) {
            if (!Int(args, i, 1, 3600000, &g.cacheMs, "milliseconds", error))
                return false;
        } else if (a == QLatin1String("--poll")) {
            GatewayPoll p;
            QString why;
            if (++i >= args.size() || !GatewayPoll::Parse(args[i], &p, &why)) {
                *error = QStringLiteral("--poll needs ADDR:REG:COUNT%1").arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
                return false;
            }
            g.polls.push_back(p);
        } else {
            bool mine = false;
            // Extensions see only what the options above left over, so one cannot take over a
            // built-in name. The first to accept the argument ends the search.
            for (ServeExtension& e : ServeExtensions()) {
                if (!e.take)
                    continue;
                const LineArgs::Take t = e.take(args, i, *error);
                if (t == LineArgs::Take::Bad)
                    return false;
                if (t == LineArgs::Take::Taken) {
                    mine = true;
                    break;
                }
            }
            if (!mine) {
                *error = a.startsWith(QLatin1String("-")) ? QStringLiteral("unknown option %1").arg(a)
                                                          : QStringLiteral("unexpected argument %1").arg(a);
                return false;
            }
        }
    }
    if (o.lines.empty()) {
        *error = QStringLiteral("give the line to serve with --port N (or --port URL)");
        return false;
    }
    // --cache-ms accepts nothing below 1, so 0 here means it was not given.
    if (!g.polls.empty() && g.cacheMs == 0) {
        *error = QStringLiteral("--poll fills the cache: give --cache-ms M too");
        return false;
    }
    // Lines without --listen take 1502, 1503, ... on loopback in their order.
    for (size_t k = 0; k < o.lines.size(); ++k) {
        // The number follows the line's place among all lines, not among those without --listen:
        // if the second of three has its own address, the third still takes 1504.
        if (!o.lines[k].listenGiven) {
            o.lines[k].port = quint16(1502 + k);
            o.lines[k].listenText = QStringLiteral("127.0.0.1:%1").arg(o.lines[k].port);
        }
    }
    *out = std::move(o);
    return true;
}

// Opens the lines one by one with a gateway on each, starts the extensions on the full set and
// then sits in an event loop until interrupted. When a line or an extension fails to start, the
// lines opened before it are closed and the command returns ExitFailure.
int RunServe(const QStringList& args)
{
    ServeOptions opt;
    QString error;
    if (!ParseServeOptions(args, &opt, &error))
        return UsageError("serve", error);

    const PortMap map = PortMap::Discover();
    // Members are destroyed in reverse order, so the gateway goes before the port under it. Both
    // live on the heap, which keeps pointers to them valid when the vector grows and moves its
    // entries.
    struct Running {
        std::unique_ptr<SerialPort> port;
        std::unique_ptr<ModbusGateway> gateway;
        LineEngine* engine = nullptr;
        QString label;
        CommSettings settings;
    };
    std::vector<Running> lines;
    // For failed starts only. The gateway goes first because it was made on the engine that
    // closeNow() then shuts.
    auto closeAll = [&lines] {
        for (Running& r : lines) {
            r.gateway.reset();
            if (r.engine)
                r.engine->closeNow();
        }
    };
    for (ServeLine& sl : opt.lines) {
        CommSettings s;
        if (!sl.line.resolve("serve", map, &s)) {
            closeAll();
            return ExitFailure;
        }
        Running r;
        r.settings = s;
        r.port = sl.line.makePort(map);
        r.port->setPortNumber(s.PortNumber);
        r.port->setLineSettings({s.BaudRate, s.DataBits, s.StopBits, s.ParityCode});
        r.label = sl.line.url.isEmpty() ? QStringLiteral("COM%1").arg(s.PortNumber) : sl.line.url;
        if (r.port->modbusOnly()) {
            std::fprintf(stderr, "kxctl serve: %s is itself behind a Modbus TCP gateway: serve the line where it "
                                 "is attached\n", qPrintable(r.label));
            closeAll();
            return ExitFailure;
        }
        r.engine = &LineEngine::of(*r.port);
        if (!r.engine->open()) {
            std::fprintf(stderr, "kxctl serve: %s: %s\n", qPrintable(r.label), qPrintable(r.port->errorString()));
            closeAll();
            return ExitFailure;
        }
        // A copy per line: limits, polls and the write permission are common, host and port are
        // the line's own.
        GatewayOptions g = opt.gateway;
        g.host = sl.host;
        g.port = sl.port;
        const QString label = QStringLiteral("%1 %2").arg(r.label, s.LineText());
        r.gateway = std::make_unique<ModbusGateway>(*r.engine, s.RtuMode ? Framing::Rtu : Framing::Ascii, g, label);
        QObject::connect(r.gateway.get(), &ModbusGateway::logLine, [](const QString& t) { Log(t); });
        QString why;
        if (!r.gateway->listen(&why)) {
            std::fprintf(stderr, "kxctl serve: %s: %s\n", qPrintable(r.label), qPrintable(why));
            // This line is already open, so it must be in the list for closeAll() to reach it.
            lines.push_back(std::move(r));
            closeAll();
            return ExitFailure;
        }
        lines.push_back(std::move(r));
    }
    // These pointers are borrowed from lines, which is why the extensions are stopped below before
    // the gateways are.
    std::vector<ServedLine> served;
    for (Running& r : lines)
        served.push_back({r.label, r.settings, r.engine, r.gateway.get()});
    for (ServeExtension& e : ServeExtensions()) {
        QString why;
        if (e.start && !e.start(served, &why)) {
            std::fprintf(stderr, "kxctl serve: %s\n", qPrintable(why));
            closeAll();
            return ExitFailure;
        }
    }

    QEventLoop loop;
    InterruptGuard interrupt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (InterruptGuard::Interrupted())
            loop.quit();
    });
    watch.start(50);
    loop.exec();

    // Stop: no new requests, and each line closes once the request on its
    // wire has its answer or its time-out.
    Log(QStringLiteral("stopping"));
    for (ServeExtension& e : ServeExtensions())
        if (e.stop)
            e.stop();
    int open = 0;
    for (Running& r : lines) {
        r.gateway->stop();
        // Counted before close(), so a callback that runs within the call itself finds this line
        // already included.
        ++open;
        r.engine->close([&open, &loop] {
            if (--open == 0)
                loop.quit();
        });
    }
    if (open > 0)
        loop.exec();
    for (Running& r : lines)
        r.gateway.reset();
    Log(QStringLiteral("stopped"));
    return ExitOk;
}

}  // namespace kx::cli
