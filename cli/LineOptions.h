// What every kxctl command that talks to a controller shares: number
// arguments, the line settings from --settings/--port or SETKX.$$$, and a
// flag for Ctrl+C.
#pragma once

#include "codec/CommSettings.h"
#include "serial/PortMap.h"

#include <QString>
#include <QStringList>

namespace kx::cli {

// A decimal integer from min to max.
bool ParseInt(const QString& text, int min, int max, int& out);

// Removes "--name VALUE" from `args` into `value`. False when the name is
// there without a value.
bool TakeValue(QStringList& args, const char* name, QString& value);

// The settings word a command uses: `word` when given (>= 0), else the one in
// SETKX.$$$ of the working directory, else the program's default for the
// first port found; `port` (> 0) replaces its COM number. Returned unpacked.
CommSettings SettingsFor(int word, int port, const PortMap& map);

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
