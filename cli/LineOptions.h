// What every kxctl command that talks to a controller shares: number
// arguments, the line options (--port, --settings or --line, --trace), the
// port they give, and a flag for Ctrl+C.
#pragma once

#include "codec/CommSettings.h"
#include "serial/PortMap.h"
#include "serial/SerialPort.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace kx::cli {

// A decimal integer from min to max.
bool ParseInt(const QString& text, int min, int max, int& out);

// Removes "--name VALUE" from `args` into `value`. False when the name is
// there without a value.
bool TakeValue(QStringList& args, const char* name, QString& value);

// The settings word a command uses: `word` when given (>= 0), else the one in
// SETKX.$$$ of the working directory, else the program's default for the
// first port found; `port` (> 0) replaces its COM number. Returned unpacked.
// When the COM number comes from SETKX.$$$ and this computer does not offer
// it, `problem` (if given) receives a text that says so and how to fix it.
CommSettings SettingsFor(int word, int port, const PortMap& map, QString* problem = nullptr);

// Usage text of the line options, for a command's usage line.
#define KXCTL_LINE_USAGE \
    "[--port N] [--settings WORD | --line LINE] [--reply-timeout MS] [--trace | --trace-file FILE]"

// The line options of a command.
struct LineArgs {
    int port = -1;      // --port N: COM number 1..12
    QString url;        // --port tcp://, rfc2217:// or modbus-tcp://HOST:PORT: a network line
    int word = -1;      // --settings WORD: the packed settings word
    QString line;       // --line LINE: "9600-7E1-ASCII", "38400-8N1-RTU"
    // --reply-timeout MS: how long every link waits for a reply to begin
    // (0: each link's own time-out, about 1 s for most requests; the
    // default comes from KX_REPLY_TIMEOUT_MS).
    int replyTimeoutMs = SerialPort::ReplyTimeoutFromEnvironment();
    bool trace = false; // --trace: every frame on stderr
    // --trace-file FILE: the same lines into FILE (opened, and so created,
    // when the option is taken, so that a path that cannot be written is an
    // argument error before anything is sent).
    std::shared_ptr<FILE> traceFile;
    // Set by a command whose --line is a search pattern (kxctl scan): each
    // of its five settings may then be '*' for open, "*-***-*" all open.
    bool openLine = false;

    enum class Take { NotMine, Taken, Bad };
    // Takes args[i] (and its value, advancing i) when it is a line option.
    // Bad: `error` says what is wrong with it.
    Take take(const QStringList& args, int& i, QString& error);

    // The settings these options give (see SettingsFor); --line replaces the
    // line bits of the word and keeps its COM number (a pattern with open
    // settings replaces nothing).
    CommSettings settings(const PortMap& map, QString* problem = nullptr) const;
    // The same for a command that cannot go on without a usable port: on a
    // problem it prints "kxctl COMMAND: problem" on stderr and returns false.
    bool resolve(const char* command, const PortMap& map, CommSettings* out) const;
    // The port to talk through: the real one (local device or network line),
    // logging each frame on stderr with --trace, into the file with --trace-file,
    // with the --reply-timeout set on it.
    std::unique_ptr<SerialPort> makePort(const PortMap& map) const;
    // The line as the port's own messages name it: "COM10 (tcp://10.0.0.5:4002)",
    // "COM3 (/dev/ttyUSB0)", or "COM3" when nothing stands behind the number.
    QString lineName(const PortMap& map, int com) const;
};

// What --help says about the line options.
extern const char* const LineOptionsHelp;

// Catches SIGINT and SIGTERM until the guard goes; Interrupted() tells.
class InterruptGuard {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
    static bool Interrupted();

private:
    void (*m_oldInt)(int);
    void (*m_oldTerm)(int);
};

}  // namespace kx::cli
