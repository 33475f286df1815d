// kxctl --json: the commands that print results print them as JSON instead,
// for scripts. Each command's writer sits in JsonWriters.cpp beside the others
// and takes what its text printer prints; exit codes are the same either way.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>
#include <utility>

#include "fwupdate/FirmwareFile.h"

class QIODevice;

namespace kx {
class PortMap;
class RecordFile;
struct RampLayout;
struct RampSoakProgram;
}  // namespace kx

namespace kx::cli {

// Set once by main when --json is given.
bool JsonWanted();
void SetJsonWanted(bool wanted);
// Takes --json out of a command line (before a "--"); true when it was there.
bool TakeJsonOption(QStringList& args);

// Whether the command (and its action) prints JSON: a script asking JSON of
// a command that prints text gets an argument error, not text it cannot read.
bool JsonOffered(const QString& command, const QStringList& args);

// One JSON document on one line of stdout, flushed (monitor prints one per cycle).
void PrintJson(const QJsonObject& object);
// A text the controller's page or slot shows, as a number when it is one
// ("25.0" -> 25, "-3" -> -3), else as the text ("OPEN", "K type").
QJsonValue NumberOrText(const QString& text);

// The writers, one per command.
void PrintPortsJson(const PortMap& map);
void PrintParamsJson(int address, const QStringList& nameEqualsTextLines);
QJsonObject MonitorSlotJson(int slot, int address, const QString& model, const QString& pv, const QString& sv);
void PrintScanJson(const QJsonArray& found, const QString& status, const QString& lost);
QJsonObject ScanFoundJson(int address, const QString& addressText, const QString& protocolText);
void PrintMenuJson(const int* level, const int* hide);
void PrintRampJson(const RampSoakProgram& p, const RampLayout& layout, const QString& layoutName);
void PrintFwInfoJson(const FirmwareFile::Loaded& file);
void PrintParShowJson(const QString& header, int model, const QList<std::pair<QString, int>>& items);
struct ParDifference {
    QString key;  // register text, or the byte's index
    std::optional<int> a, b;  // nullopt: not written by that side's family
};
void PrintParDiffJson(const QString& familyA, const QString& familyB, bool byBytes,
                      const QList<ParDifference>& differences);
// Streams the samples (a record file may be long): false with error set when
// the file cannot be read.
bool PrintRecordJson(RecordFile& file, QString& error);

}  // namespace kx::cli
