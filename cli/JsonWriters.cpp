// The JSON writers of kxctl --json, one per command, each holding what the
// command's text printer prints.
#include "JsonOutput.h"

#include "codec/FrameDecoder.h"
#include "fwupdate/FirmwareFile.h"
#include "monitor/link/SlotJson.h"
#include "monitor/link/SlotState.h"
#include "menuset/MenuItems.h"
#include "monitor/link/RampLayout.h"
#include "ramp/RampSoakProgram.h"
#include "ramp/RampTexts.h"
#include "recorder/RecordExport.h"
#include "recorder/RecordFile.h"
#include "recorder/RecorderText.h"
#include "serial/PortLabel.h"
#include "serial/PortMap.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace kx::cli {

namespace {
// Written through SetJsonWanted and read through JsonWanted; there is no locking, so set it before
// other threads could read it.
bool g_json = false;

// Adds no newline, so PrintRecordJson can place objects inside an array it is still writing.
// Compact output escapes control characters, so the text has no embedded zero byte that would cut
// fputs short.
void Write(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
}
}  // namespace

bool JsonWanted()
{
    return g_json;
}

void SetJsonWanted(bool wanted)
{
    g_json = wanted;
}

// Removes the option so that the subcommand's own parser does not meet it. For example, "ports
// --json" leaves "ports" and returns true, while in "x -- --json" the option stands after the
// separator, stays in the list and gives false.
bool TakeJsonOption(QStringList& args)
{
    const qsizetype end = args.indexOf(QStringLiteral("--"));
    const qsizetype at = args.indexOf(QStringLiteral("--json"));
    if (at < 0 || (end >= 0 && at > end))
        return false;
    args.removeAt(at);
    // Removes further copies; the result is ignored because one has already been found. The
    // positions are looked up afresh, since the removal shifted them.
    TakeJsonOption(args);  // given twice is given
    return true;
}

bool JsonOffered(const QString& command, const QStringList& args)
{
    static const QStringList whole{QStringLiteral("ports"), QStringLiteral("params"), QStringLiteral("monitor"),
                                   QStringLiteral("scan"), QStringLiteral("par")};
    if (whole.contains(command))
        return true;
    const QString action = args.value(0);
    const qsizetype out = args.indexOf(QStringLiteral("--out"));
    const bool toStdout = out < 0 || args.value(out + 1) == QLatin1String("-");
    return (command == QLatin1String("menu") && action == QLatin1String("show"))
        || (command == QLatin1String("ramp") && action == QLatin1String("show"))
        || (command == QLatin1String("fw") && action == QLatin1String("info"))
        || (command == QLatin1String("rec") && action == QLatin1String("export")
            && toStdout);
}

void PrintJson(const QJsonObject& object)
{
    PrintJsonTo(stdout, object);
}

void PrintJsonTo(FILE* stream, const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void PrintPortsJson(const PortMap& map)
{
    QJsonArray ports, rejected;
    const ComPortFlags flags = map.flags();
    for (int n = 1; n <= 12; ++n) {
        if (flags[n])
            ports.append(QJsonObject{{QStringLiteral("com"), n},
                                     {QStringLiteral("device"), PortLabel::DeviceFor(map, n)}});
        else if (const auto it = map.invalidEntries().find(n); it != map.invalidEntries().end())
            rejected.append(QJsonObject{{QStringLiteral("com"), n}, {QStringLiteral("reason"), it->second}});
    }
    PrintJson({{QStringLiteral("ports"), ports}, {QStringLiteral("rejected"), rejected}});
}

void PrintParamsJson(int address, const QStringList& lines)
{
    QJsonArray params;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QStringLiteral(" = "));
        QJsonObject o{{QStringLiteral("name"), line.left(eq)}};
        InsertShown(o, QStringLiteral("value"), line.mid(eq + 3));
        params.append(o);
    }
    PrintJson({{QStringLiteral("address"), address}, {QStringLiteral("parameters"), params}});
}

QJsonObject ScanFoundJson(int address, const QString& addressText, const QString& protocolText)
{
    // " 9600,7,E,1,ASCII"
    const QStringList p = protocolText.trimmed().split(u',');
    QJsonObject o{{QStringLiteral("address"), address}, {QStringLiteral("address_text"), addressText},
                  {QStringLiteral("line"), protocolText.trimmed()}};
    // The separate fields are added only when there are exactly five parts; "line" is present
    // either way. The sample above gives baud 9600, data_bits 7, parity "E", stop_bits 1 and
    // framing "ASCII".
    if (p.size() == 5) {
        o.insert(QStringLiteral("baud"), p[0].toInt());
        o.insert(QStringLiteral("data_bits"), p[1].toInt());
        o.insert(QStringLiteral("parity"), p[2]);
        o.insert(QStringLiteral("stop_bits"), p[3].toInt());
        o.insert(QStringLiteral("framing"), p[4]);
    }
    return o;
}

void PrintScanJson(const QJsonArray& found, const QString& status)
{
    // A search cut short (the port was lost) has no status line: null, and
    // the reason is the error on stderr.
    PrintJson({{QStringLiteral("found"), found},
               {QStringLiteral("count"), found.size()},
               {QStringLiteral("complete"), !status.isEmpty()},
               {QStringLiteral("status"), status.isEmpty() ? QJsonValue() : QJsonValue(status)}});
}

// Both arrays must hold MenuItems::Count entries, as they are read in parallel by item index.
void PrintMenuJson(const int* level, const int* hide)
{
    QJsonArray items;
    for (int i = 0; i < MenuItems::Count; ++i) {
        QJsonObject item{{QStringLiteral("code"), MenuItems::CodeOf(i)},
                         {QStringLiteral("label"), MenuItems::Label(i)},
                         {QStringLiteral("level"), level[i]},
                         {QStringLiteral("hide"), hide[i]}};
        // The names the text shows, where the value has one.
        if (const QString t = MenuItems::LevelText(level[i]); !t.isEmpty())
            item.insert(QStringLiteral("level_text"), t);
        if (const QString t = MenuItems::HideText(hide[i]); !t.isEmpty())
            item.insert(QStringLiteral("hide_text"), t);
        items.append(item);
    }
    PrintJson({{QStringLiteral("items"), items}});
}

void PrintRampJson(const RampSoakProgram& p, const RampLayout& layout, const QString& layoutName)
{
    const std::vector<int> chain = p.Chain(layout);
    QJsonObject o{{QStringLiteral("layout"), layoutName},
                  {QStringLiteral("patterns_count"), layout.patterns()},
                  {QStringLiteral("start_pattern"), p.StartPattern}};
    if (layout.sixteen)
        o.insert(QStringLiteral("start_step"), p.StartStep);
    QJsonArray patterns;
    for (int pat = 0; pat < layout.patterns(); ++pat) {
        QJsonArray steps;
        for (int s = 0; s <= p.stepMaxOf(pat, layout); ++s) {
            const int k = layout.entry(pat, s);
            // The step's length: "duration" as the program shows it, "minutes" its number.
            QJsonObject step{{QStringLiteral("step"), s},
                             {QStringLiteral("duration"), ramp::TimeText(p.StepTime[k])},
                             {QStringLiteral("minutes"), p.StepTime[k]}};
            InsertShown(step, QStringLiteral("sv"), ramp::SvText(p.StepSV[k]));
            steps.append(step);
        }
        patterns.append(QJsonObject{
            {QStringLiteral("pattern"), pat},
            {QStringLiteral("step_max"), p.StepMax[pat]},
            {QStringLiteral("loop_count"), p.LoopCount[pat]},
            {QStringLiteral("link"), ramp::LinkText(p.LinkPattern[pat], layout)},
            {QStringLiteral("reached"), std::find(chain.begin(), chain.end(), pat) != chain.end()},
            {QStringLiteral("steps"), steps}});
    }
    o.insert(QStringLiteral("patterns"), patterns);
    PrintJson(o);
}

bool PrintRecordJson(RecordFile& file, QString& error)
{
    const RecordHeader& h = file.header();
    QJsonArray slotList;
    for (int i = 0; i < rec::SlotCount; ++i)
        if (h.addresses[i] != 0)
            slotList.append(QJsonObject{{QStringLiteral("slot"), i + 1},
                                     {QStringLiteral("address"), h.addresses[i]}});
    QJsonObject head{{QStringLiteral("slots"), slotList},
                     {QStringLiteral("period_seconds"), h.sampleTime == 0 ? 0.5 : double(h.sampleTime)}};
    // {"slots":...,"period_seconds":...,"samples":[ ... ]}, one sample at a time.
    QByteArray start = QJsonDocument(head).toJson(QJsonDocument::Compact);
    start.chop(1);
    std::fputs(start.constData(), stdout);
    std::fputs(",\"samples\":[", stdout);
    constexpr qint64 Block = 4096;
    std::vector<SampleRecordData> records;
    for (qint64 first = 0; first < file.recordCount(); first += Block) {
        if (!file.read(first, Block, records)) {
            // Left unclosed: a reader fails on it rather than taking part of
            // the record for all of it.
            error = file.errorText();
            std::fflush(stdout);
            return false;
        }
        for (size_t r = 0; r < records.size(); ++r) {
            QJsonArray values;
            for (int i = 0; i < rec::SlotCount; ++i) {
                if (h.addresses[i] == 0)
                    continue;
                // A dropped slot has no value, as its empty CSV field.
                if (records[r].values[i] == RecordFile::DroppedMarker)
                    values.append(QJsonValue::Null);
                else
                    values.append(ShownNumber(rec::TenthsText(records[r].values[i])));
            }
            if (first + qint64(r) > 0)
                std::fputc(',', stdout);
            // A record holds the time of day only: "time" is kept for full
            // timestamps (the monitor's), so this is "time_of_day".
            Write({{QStringLiteral("sample"), first + qint64(r)},
                   {QStringLiteral("time_of_day"), RecordExport::TimeText(records[r])},
                   {QStringLiteral("values"), values}});
        }
    }
    std::fputs("]}\n", stdout);
    std::fflush(stdout);
    return true;
}

}  // namespace kx::cli

namespace kx::cli {

void PrintFwInfoJson(const FirmwareFile::Loaded& file)
{
    // The file names its family by name; any other text is no family.
    const QJsonValue model = file.modelText == FrameDecoder::FamilyName(Family::KXB)
                                     || file.modelText == FrameDecoder::FamilyName(Family::KXC)
                                 ? QJsonValue(file.modelText)
                                 : QJsonValue(QJsonValue::Null);
    QJsonObject o{{QStringLiteral("model"), model},
                  {QStringLiteral("version"), file.versionText},
                  {QStringLiteral("ok"), file.ok()}};
    if (file.ok())
        o.insert(QStringLiteral("checksum"), file.checksumText);
    else
        o.insert(QStringLiteral("error"), file.error);
    PrintJson(o);
}

namespace {
// "value" as the page shows it, "raw" beside it where the word differs (or
// the value is not known: null).
QJsonObject ParValueJson(const ParValue& v)
{
    QJsonObject o{{QStringLiteral("value"), v.value ? QJsonValue(*v.value) : QJsonValue()}};
    if (!v.value || *v.value != double(v.raw))
        o.insert(QStringLiteral("raw"), v.raw);
    return o;
}
}  // namespace

void PrintParShowJson(const QString& header, Family model, const QList<std::pair<QString, ParValue>>& items)
{
    QJsonArray list;
    for (const auto& [reg, v] : items) {
        QJsonObject o = ParValueJson(v);
        o.insert(QStringLiteral("register"), reg);
        list.append(o);
    }
    PrintJson({{QStringLiteral("header"), header},
               {QStringLiteral("model"), FamilyJson(model)},
               {QStringLiteral("items"), list}});
}

void PrintParDiffJson(Family modelA, Family modelB, bool byBytes,
                      const QList<ParDifference>& differences)
{
    QJsonArray list;
    for (const ParDifference& d : differences) {
        QJsonObject o;
        if (byBytes)
            o.insert(QStringLiteral("byte"), d.key.toInt());
        else
            o.insert(QStringLiteral("register"), d.key);
        // null: that side's family does not write the item.
        o.insert(QStringLiteral("a"), d.a ? QJsonValue(ParValueJson(*d.a)) : QJsonValue());
        o.insert(QStringLiteral("b"), d.b ? QJsonValue(ParValueJson(*d.b)) : QJsonValue());
        list.append(o);
    }
    PrintJson({{QStringLiteral("same"), differences.isEmpty()},
               {QStringLiteral("model_a"), FamilyJson(modelA)},
               {QStringLiteral("model_b"), FamilyJson(modelB)},
               {QStringLiteral("compared"), byBytes ? QStringLiteral("bytes") : QStringLiteral("items")},
               {QStringLiteral("differences"), list}});
}

}  // namespace kx::cli
