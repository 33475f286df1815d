// kxctl's subcommands. A new subcommand is a RunXxx function in a file of its
// own plus one row in the table of Commands.cpp.
#pragma once

#include <QList>
#include <QStringList>
#include <utility>
#include <vector>

namespace kx::cli {

// Exit status of every subcommand.
enum ExitCode {
    ExitOk = 0,
    ExitNoReply = 1,  // the controller did not answer
    ExitFailure = 2,  // bad arguments, or the port could not be opened
    ExitAllLost = 3,  // monitor: every controller stopped answering; any command: the port's device went away
};

struct Command {
    const char* name;
    const char* usage;    // arguments, e.g. "[--rtu] ADDRESS COMMAND ..."
    const char* summary;  // one line for --help
    int (*run)(const QStringList& args);  // args after the subcommand's name
};

const std::vector<Command>& Commands();

// Prints "kxctl NAME: message" and the subcommand's usage on stderr; returns ExitFailure.
// Under --json the same as one object: {"error": ..., "usage": ..., "exit": 2}.
int UsageError(const char* name, const QString& message);

// Prints "kxctl NAME: message" on stderr (under --json {"error": ..., "exit": code})
// and returns `code`: what a command says when it ends on an error.
int ErrorExit(const char* name, const QString& message, int code);

// An event on stderr that does not end the command: "kxctl NAME: text" (the
// bare text when name is null), or under --json
// {"event": event, "message": text, ...extra}.
void Notice(const char* name, const char* event, const QString& message,
            const QList<std::pair<QString, int>>& extra = {});

int RunPorts(const QStringList& args);
int RunCompose(const QStringList& args);
int RunSend(const QStringList& args);
int RunMonitor(const QStringList& args);
int RunParams(const QStringList& args);
int RunSet(const QStringList& args);
int RunScan(const QStringList& args);
int RunSetLine(const QStringList& args);
int RunUpload(const QStringList& args);
int RunDownload(const QStringList& args);
int RunPar(const QStringList& args);
int RunMenu(const QStringList& args);
int RunRamp(const QStringList& args);
int RunRecord(const QStringList& args);
int RunRec(const QStringList& args);
int RunFw(const QStringList& args);
int RunServe(const QStringList& args);

}  // namespace kx::cli
