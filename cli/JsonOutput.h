// kxctl --json: the commands that print results print them as JSON instead,
// for scripts. Each command's writer sits in JsonWriters.cpp beside the others
// and takes what its text printer prints; exit codes are the same either way.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <utility>

#include "codec/Family.h"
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
// The same on another stream (errors and events go to stderr).
void PrintJsonTo(FILE* stream, const QJsonObject& object);
// The keys mean the same in every command: "model" is the family name
// ("KXA", "KXB", "KXC", "KX3") or null; "address" a number; "pv", "sv" and
// "value" numbers in the units the controller shows, or null with "pv_text",
// "sv_text", "value_text" beside them when it shows a text; "raw" a register
// word as the controller or file holds it. The slot writer the monitor and
// the network services share is monitor/link/SlotJson.h.

// The writers, one per command.
void PrintPortsJson(const PortMap& map);
void PrintParamsJson(int address, const QStringList& nameEqualsTextLines);
// status: the closing line, empty when the search did not end.
void PrintScanJson(const QJsonArray& found, const QString& status);
QJsonObject ScanFoundJson(int address, const QString& addressText, const QString& protocolText);
void PrintMenuJson(const int* level, const int* hide);
void PrintRampJson(const RampSoakProgram& p, const RampLayout& layout, const QString& layoutName);
void PrintFwInfoJson(const FirmwareFile::Loaded& file);
// One item of a parameter buffer: the register word (or byte) and the number
// the page shows for it; nullopt when the buffer does not say how the
// controller scales it.
struct ParValue {
    int raw = 0;
    std::optional<double> value;
};
void PrintParShowJson(const QString& header, Family model, const QList<std::pair<QString, ParValue>>& items);
struct ParDifference {
    QString key;  // register text, or the byte's index
    std::optional<ParValue> a, b;  // nullopt: not written by that side's family
};
void PrintParDiffJson(Family modelA, Family modelB, bool byBytes,
                      const QList<ParDifference>& differences);
// Streams the samples (a record file may be long): false with error set when
// the file cannot be read.
bool PrintRecordJson(RecordFile& file, QString& error);

}  // namespace kx::cli
