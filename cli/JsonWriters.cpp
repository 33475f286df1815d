// The JSON writers of kxctl --json, one per command, each holding what the
// command's text printer prints.
#include "JsonOutput.h"

#include "fwupdate/FirmwareFile.h"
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
bool g_json = false;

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

bool TakeJsonOption(QStringList& args)
{
    const qsizetype end = args.indexOf(QStringLiteral("--"));
    const qsizetype at = args.indexOf(QStringLiteral("--json"));
    if (at < 0 || (end >= 0 && at > end))
        return false;
    args.removeAt(at);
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
    return (command == QLatin1String("menu") && action == QLatin1String("show"))
        || (command == QLatin1String("ramp") && action == QLatin1String("show"))
        || (command == QLatin1String("fw") && action == QLatin1String("info"))
        || (command == QLatin1String("rec") && action == QLatin1String("export")
            && !args.contains(QStringLiteral("--out")));
}

void PrintJson(const QJsonObject& object)
{
    Write(object);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonValue NumberOrText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+(\\.\\d+)?\\s*$"));
    if (number.match(text).hasMatch())
        return text.trimmed().toDouble();
    return text;
}

void PrintPortsJson(const PortMap& map)
{
    QJsonArray ports;
    const ComPortFlags flags = map.flags();
    for (int n = 1; n <= 12; ++n)
        if (flags[n])
            ports.append(QJsonObject{{QStringLiteral("com"), n},
                                     {QStringLiteral("device"), PortLabel::DeviceFor(map, n)}});
    PrintJson({{QStringLiteral("ports"), ports}});
}

void PrintParamsJson(int address, const QStringList& lines)
{
    QJsonArray params;
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QStringLiteral(" = "));
        params.append(QJsonObject{{QStringLiteral("name"), line.left(eq)},
                                  {QStringLiteral("value"), NumberOrText(line.mid(eq + 3))}});
    }
    PrintJson({{QStringLiteral("address"), address}, {QStringLiteral("parameters"), params}});
}

QJsonObject MonitorSlotJson(int slot, int address, const QString& model, const QString& pv, const QString& sv)
{
    return {{QStringLiteral("slot"), slot},
            {QStringLiteral("address"), address},
            {QStringLiteral("model"), model},
            {QStringLiteral("pv"), NumberOrText(pv)},
            {QStringLiteral("sv"), NumberOrText(sv)}};
}

QJsonObject ScanFoundJson(int address, const QString& addressText, const QString& protocolText)
{
    // " 9600,7,E,1,ASCII"
    const QStringList p = protocolText.trimmed().split(u',');
    QJsonObject o{{QStringLiteral("address"), address}, {QStringLiteral("address_text"), addressText},
                  {QStringLiteral("line"), protocolText.trimmed()}};
    if (p.size() == 5) {
        o.insert(QStringLiteral("baud"), p[0].toInt());
        o.insert(QStringLiteral("data_bits"), p[1].toInt());
        o.insert(QStringLiteral("parity"), p[2]);
        o.insert(QStringLiteral("stop_bits"), p[3].toInt());
        o.insert(QStringLiteral("framing"), p[4]);
    }
    return o;
}

void PrintScanJson(const QJsonArray& found, const QString& status, const QString& lost)
{
    QJsonObject o{{QStringLiteral("found"), found}, {QStringLiteral("count"), found.size()}};
    if (!status.isEmpty())
        o.insert(QStringLiteral("status"), status);
    if (!lost.isEmpty())
        o.insert(QStringLiteral("port_lost"), lost);
    PrintJson(o);
}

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
            steps.append(QJsonObject{{QStringLiteral("step"), s},
                                     {QStringLiteral("sv"), NumberOrText(ramp::SvText(p.StepSV[k]))},
                                     {QStringLiteral("time"), ramp::TimeText(p.StepTime[k])},
                                     {QStringLiteral("minutes"), p.StepTime[k]}});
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
            slotList.append(QJsonObject{{QStringLiteral("slot"), rec::SlotCaption(i)},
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
                    values.append(NumberOrText(rec::TenthsText(records[r].values[i])));
            }
            if (first + qint64(r) > 0)
                std::fputc(',', stdout);
            Write({{QStringLiteral("sample"), first + qint64(r)},
                   {QStringLiteral("time"), RecordExport::TimeText(records[r])},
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
    QJsonObject o{{QStringLiteral("model"), file.modelText},
                  {QStringLiteral("version"), file.versionText},
                  {QStringLiteral("ok"), file.ok()}};
    if (file.ok())
        o.insert(QStringLiteral("checksum"), file.checksumText);
    else
        o.insert(QStringLiteral("error"), file.error);
    PrintJson(o);
}

void PrintParShowJson(const QString& header, int model, const QList<std::pair<QString, int>>& items)
{
    QJsonArray list;
    for (const auto& [reg, value] : items)
        list.append(QJsonObject{{QStringLiteral("register"), reg}, {QStringLiteral("value"), value}});
    PrintJson({{QStringLiteral("header"), header},
               {QStringLiteral("model"), QString(QChar(model))},
               {QStringLiteral("items"), list}});
}

void PrintParDiffJson(const QString& familyA, const QString& familyB, bool byBytes,
                      const QList<ParDifference>& differences)
{
    QJsonArray list;
    for (const ParDifference& d : differences) {
        QJsonObject o;
        if (byBytes)
            o.insert(QStringLiteral("byte"), d.key.toInt());
        else
            o.insert(QStringLiteral("register"), d.key);
        // null: the file's family does not write that item.
        o.insert(QStringLiteral("a"), d.a ? QJsonValue(*d.a) : QJsonValue());
        o.insert(QStringLiteral("b"), d.b ? QJsonValue(*d.b) : QJsonValue());
        list.append(o);
    }
    PrintJson({{QStringLiteral("same"), differences.isEmpty()},
               {QStringLiteral("family_a"), familyA},
               {QStringLiteral("family_b"), familyB},
               {QStringLiteral("compared"), byBytes ? QStringLiteral("bytes") : QStringLiteral("items")},
               {QStringLiteral("differences"), list}});
}

}  // namespace kx::cli
