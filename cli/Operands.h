// What every kxctl command does alike with its operands: "--" ends the
// options (a file may then be called "-x.par"), an input file that cannot be
// opened is named with the system's reason before anything else happens, and
// "--out -" sends what would be written to a file to standard output.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace kx::cli {

inline const QString EndOfOptionsMark = QStringLiteral("--");

// In an option loop at args[i]: when it is "--", appends every argument after
// it to `operands`, moves i past the end and returns true.
bool TakeEndOfOptions(const QStringList& args, int& i, QStringList& operands);
// The index of "--" in args, or args.size() when there is none: options are
// only looked for before it.
int OptionsEnd(const QStringList& args);
// Removes the first "--" of a command that takes no options.
QStringList WithoutEndOfOptions(QStringList args);

// ExitOk when `path` can be opened for reading; otherwise prints
// "kxctl COMMAND: PATH: reason" (the system's text, "No such file or
// directory") on stderr, as JSON with --json, and returns ExitFailure, the status of a bad argument.
int CheckInputFile(const char* command, const QString& path);

// "--out -": the bytes go to standard output.
inline bool IsStdout(const QString& out) { return out == QLatin1String("-"); }
// Writes `bytes` to stdout and flushes; false with `why` when it fails.
bool WriteStdout(const QByteArray& bytes, QString* why);
// Where a command's report line goes: stdout, unless stdout carries the
// file itself.
inline FILE* ReportStream(const QString& out) { return IsStdout(out) ? stderr : stdout; }

}  // namespace kx::cli
