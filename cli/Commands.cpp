/*
 * Holds the table of kxctl subcommands and the shared ways a command reports to the user. Each
 * table entry ties a name and its help texts to the function that runs it, and UsageError looks
 * its usage line up in that same table, so help and error output cannot drift apart. The reporting
 * functions have two forms, plain text or one JSON object, chosen by JsonWanted() at the time of
 * the call. Both forms go to stderr, which leaves stdout to a command's results. UsageError and
 * ErrorExit hand back an exit code for the caller to return, while Notice reports and lets the
 * command go on.
 */
#include "Commands.h"
#include "JsonOutput.h"
#include "LineOptions.h"

#include <cstdio>
#include <cstring>

namespace kx::cli {

// The order of the fields in an entry is name, arguments, description, function. The name has to
// match, letter for letter, what the command's own code passes to UsageError, or its errors come
// out without the usage line. The --mqtt command reports as "serve" too and so shows that entry's
// usage.
const std::vector<Command>& Commands()
{
    // KXCTL_LINE_USAGE is joined to its neighbours by the compiler, so it has to stay a plain
    // string literal, and the spaces around it belong to the literals beside it. Exit codes and
    // defaults in these texts are typed by hand: the 1502 of serve, for one, is set in
    // ParseServeOptions and has to be changed in both places.
    static const std::vector<Command> table = {
        {"ports", "", "list the COM numbers found and the device behind each", RunPorts},
        {"compose", "[--rtu] [--user-cmd FC] ADDRESS COMMAND FUNCADDR [DATALEN] [DATA...]",
         "print a request frame and its checksum as the tester composes them "
         "(COMMAND: read, write, write-multi, read-bits, write-bit, user)",
         RunCompose},
        {"send", KXCTL_LINE_USAGE " FRAME",
         "send a frame text as the tester does and print the reply "
         "(exit 0 reply, 1 time-out, 2 port or argument error)",
         RunSend},
        {"monitor", "--address A[,A...] [--cycles N] " KXCTL_LINE_USAGE,
         "poll up to four controllers and print each slot's PV and SV after every poll cycle "
         "(exit 0, 3 when every controller stopped answering, 2 port or argument error)",
         RunMonitor},
        {"params", "--address A [--timeout S] " KXCTL_LINE_USAGE,
         "read one controller's parameter page and print it as \"name = text\" lines "
         "(exit 0, 1 no complete page read, 2 port or argument error)",
         RunParams},
        {"set", "--address A [--timeout S] " KXCTL_LINE_USAGE " NAME TEXT",
         "apply TEXT to the page control NAME as the monitor's page would, and print its text read back "
         "(exit 0, 1 refused, not permitted or no reply, 2 port or argument error)",
         RunSet},
        {"scan", "[--range FIRST-LAST | --range 01H~10H] " KXCTL_LINE_USAGE,
         "search for controllers as Auto Detect does; here each of LINE's settings may be * for open "
         "(9600-7E1-*, *-8N1-RTU), and without --line or --settings everything is open (*-***-*); "
         "--settings WORD searches at that word's line only; prints \"01H 9600,7,E,1,ASCII\" per controller "
         "found, then the completion text (exit 0 found, 1 none found, 2 port or argument error, "
         "3 the port was lost)",
         RunScan},
        {"set-line", "--address OLD [--new-address NEW] [--new-line LINE] [--sync] " KXCTL_LINE_USAGE,
         "give a KXC a new station address and line settings as SET KXC does; --line or --settings give "
         "the ones it has now; --sync then sets every KXC of the line alike "
         "(exit 0 success, 1 time-out or data error, 2 port or argument error, 3 the port was lost)",
         RunSetLine},
        {"upload", "--address A --out FILE [--timeout S] " KXCTL_LINE_USAGE,
         "upload a controller's parameters into a .par file "
         "(exit 0, 1 the upload could not complete, 2 port or argument error)",
         RunUpload},
        {"download", "--address A [--broadcast] [--yes] [--timeout S] " KXCTL_LINE_USAGE " FILE",
         "write a .par file to the controller at A, or with --broadcast to every controller of the line "
         "with A's family rules; --yes answers the questions "
         "(exit 0 every item written, 1 refused file, declined, not permitted or not completed, 2 port or argument error)",
         RunDownload},
        {"par", "show FILE | diff " KXCTL_LINE_USAGE " A B",
         "show a .par file's header and download items as REGISTER = VALUE, or compare two sources "
         "(each a .par file or @ADDRESS) as REGISTER: A -> B (exit 0 same, 1 different, 2 error)",
         RunPar},
        {"menu", "read --address A --out FILE | write --address A FILE | show FILE | "
                 "set --address A CODE [--level Operation|Regulation|\"Initial setting\"] [--hide Hide|Show] "
                 KXCTL_LINE_USAGE,
         "read, write, show or set a KX3's menu item levels and visibility (.m$s files) "
         "(exit 0, 1 refused file, not a KX3 or not completed, 2 port or argument error)",
         RunMenu},
        {"ramp",
         "read --address A --out FILE | write --address A FILE | show FILE | plot FILE --out PICTURE.png "
         "[--width W --height H]  (read/write also [--timeout S] " KXCTL_LINE_USAGE ")",
         "read a controller's ramp/soak program into a program file (*.r$s), write a file to it, "
         "print a file as text, or draw its curve as a PNG (exit 0, 1 refused or no reply, 2 port or argument error)",
         RunRamp},
        {"record", "--address A[,A...] [--period SECONDS] [--samples N] [--out FILE.rec] " KXCTL_LINE_USAGE,
         "sample the PV of up to ten controllers as the recorder does (one address per slot, 0 an empty slot; period 0.5 or 1..99 s, default 1), print a "
         "line per sample and write the record file with --out (an older file of that name is replaced only "
         "once the first record is in); Ctrl+C ends it with the file complete; a summary per controller ends "
         "it on stderr (exit 0, 1 the record file could not be written, 3 every controller dropped, 2 port or argument error)",
         RunRecord},
        {"rec", "export FILE.rec [--out FILE.csv] | plot FILE.rec --out PICTURE.png [--from N] [--count M]",
         "turn a record file into CSV (times HH:MM:SS.mmm with the millisecond byte the file holds), or draw its "
         "chart into a PNG; records are read up to the first that does not end as a record must, and what was "
         "left unread is named (exit 0, 1 no record could be read or not written, 2 argument error)",
         RunRec},
        {"fw", "info FILE [--code NNNN|-] [--code-fd N] | update [--address A] FILE [--code NNNN|-] [--code-fd N] " KXCTL_LINE_USAGE,
         "check a firmware file and print its model, version and checksum or why it is refused; or update a KXB "
         "in its boot loader or a KXC at address A (default 1) with it, printing each status "
         "(exit 0 success, 1 file refused or update failed, 2 port or argument error)",
         RunFw},
        {"serve",
         "--port N [--settings WORD | --line LINE] [--reply-timeout MS] [--trace | --trace-file FILE] [--listen HOST:PORT] "
         "[--port ... --listen ...] [--allow-writes] [--max-clients N] [--idle-timeout S] [--probe-interval S] "
         "[--cache-ms M --poll ADDR:REG:COUNT ...] "
         "[--mqtt URL [--mqtt-ca FILE] [--mqtt-user NAME [--mqtt-password-file FILE]] [--mqtt-prefix PREFIX] "
         "[--mqtt-period S] [--mqtt-writes] [--ha-discovery | --ha-discovery-remove] [--poll-addresses LIST]]",
         "own each line given and serve it as a Modbus TCP gateway (unit id = station address) on its --listen "
         "address (default 127.0.0.1:1502, then 1503, ...; another host only when given): clients take turns "
         "on the line, one request each; a station that misses two time-outs in a row gets exception 0BH at "
         "once until a probe every --probe-interval (5 s) finds it back; addresses 0 (reads) and above 247 get "
         "0AH; writes (05, 06, 0F, 10) get 01H unless --allow-writes, broadcast writes get no reply; other "
         "functions than 01-06, 0F, 10 and 67H get 01H; --cache-ms answers reads inside a --poll block from "
         "the gateway's own last read of it (with --mqtt, inside a block the monitor read) when younger than M ms; at most --max-clients (8) connections "
         "and 16 queued requests each, idle ones closed after --idle-timeout (60 s). One log line per event "
         "on stderr; with --mqtt, the monitor's cycle polls each line's controllers (--poll-addresses, or "
         "those that answer identification at 1-247) in turn with the gateway's clients and publishes their state to the broker (topics below); "
         "SIGTERM or SIGINT stops it once the request on the wire is answered (exit 0, 2 port or "
         "argument error)",
         RunServe},
    };
    // The table is built once and lives until the program ends, so callers may keep the reference
    // or pointers to its entries.
    return table;
}

namespace {
// Puts the command in front of a message: "set" and "NAME and TEXT are required" become "kxctl
// set: NAME and TEXT are required".
QString Prefixed(const char* name, const QString& message)
{
    // Both values go into one arg() call, which fills the places in a single pass. With two
    // chained calls, a "%2" inside the first value would be taken for a place to fill.
    return QStringLiteral("kxctl %1: %2").arg(QLatin1String(name), message);
}
}  // namespace

// For wrong arguments: prints the message with the command's usage and returns ExitFailure
// whatever the mode, so a command can end with "return UsageError(...)". A name that is not in the
// table is no error here; the usage is then left out.
int UsageError(const char* name, const QString& message)
{
    // Stays empty unless a name matches. The search compares text, not pointers, and runs through
    // the whole table, so with two entries of one name the later would win.
    QString usage;
    for (const Command& c : Commands())
        if (std::strcmp(c.name, name) == 0)
            usage = QStringLiteral("kxctl %1 %2").arg(QLatin1String(c.name), QLatin1String(c.usage));
    if (JsonWanted()) {
        // The exit code is repeated inside the object, so a reader of stderr has it without asking
        // for the process status.
        QJsonObject o{{QStringLiteral("error"), Prefixed(name, message)}, {QStringLiteral("exit"), int(ExitFailure)}};
        // The key is absent rather than empty when there is no usage, so a reader has to test for
        // it.
        if (!usage.isEmpty())
            o.insert(QStringLiteral("usage"), usage);
        PrintJsonTo(stderr, o);
        return ExitFailure;
    }
    // Plain form, in two lines: the prefixed message, then "usage: kxctl set --address A ..." for
    // the set command. The texts are passed as arguments to "%s" and not as the format, so a
    // percent sign in what the user typed prints as it is.
    std::fprintf(stderr, "%s\n", qPrintable(Prefixed(name, message)));
    if (!usage.isEmpty())
        std::fprintf(stderr, "usage: %s\n", qPrintable(usage));
    return ExitFailure;
}

// For failures after the arguments were accepted, so no usage is shown. The caller picks the code
// and gets it back unchanged: record passes ExitAllLost when no controller answers any more, and
// that becomes its exit status.
int ErrorExit(const char* name, const QString& message, int code)
{
    // The same "error" and "exit" keys as in UsageError, so one reader can handle both.
    if (JsonWanted())
        PrintJsonTo(stderr, {{QStringLiteral("error"), Prefixed(name, message)}, {QStringLiteral("exit"), code}});
    else
        std::fprintf(stderr, "%s\n", qPrintable(Prefixed(name, message)));
    return code;
}

// Reports something without ending the command, so there is no exit code in it. The event word and
// the extra numbers appear only in the JSON form; whatever a terminal user needs to know has to be
// in the message itself.
void Notice(const char* name, const char* event, const QString& message, const QList<std::pair<QString, int>>& extra)
{
    if (!JsonWanted()) {
        // A null name is allowed and prints the message without the "kxctl NAME:" prefix.
        std::fprintf(stderr, "%s\n", qPrintable(name ? Prefixed(name, message) : message));
        return;
    }
    // The message goes in without the prefix here, and the command's name is not part of the
    // object.
    QJsonObject o{{QStringLiteral("event"), QLatin1String(event)}, {QStringLiteral("message"), message}};
    // insert() replaces a key that exists, so an extra called "event" or "message" would overwrite
    // the one set above.
    for (const auto& [key, value] : extra)
        o.insert(key, value);
    PrintJsonTo(stderr, o);
}

}  // namespace kx::cli
