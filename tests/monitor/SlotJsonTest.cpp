// The state object every consumer of a slot reads (kxctl --json monitor, the
// network publishers) and the page's numbers of a parameter buffer.
#include "monitor/link/SlotJson.h"
#include "monitor/link/SlotState.h"
#include "monitor/params/ParamShown.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kx;

namespace {

QString Compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

TEST(SlotJson, ShownTextsBecomeNumbersOrNullBesideTheText)
{
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"60.0", R"({"sv":60})"},
        {" 25.3 ", R"({"sv":25.3})"},
        {"- 5.0", R"({"sv":-5})"},  // the monitor's own way of writing a negative value
        {"-12", R"({"sv":-12})"},
        {"124", R"({"sv":124})"},
        {"00-00", R"({"sv":null,"sv_text":"00-00"})"},  // a program's pattern and step
        {"Waiting...", R"({"sv":null,"sv_text":"Waiting..."})"},
        {"1.2.3", R"({"sv":null,"sv_text":"1.2.3"})"},
        {"", R"({"sv":null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QJsonObject o;
        InsertShown(o, QStringLiteral("sv"), QString::fromUtf8(c.text));
        EXPECT_EQ(Compact(o), QString::fromUtf8(c.json));
    }
}

TEST(SlotJson, ModelIsTheFamilyNameOrNull)
{
    const std::pair<int, QJsonValue> cases[] = {
        {'A', QStringLiteral("KXA")}, {'B', QStringLiteral("KXB")}, {'C', QStringLiteral("KXC")},
        {'G', QStringLiteral("KX3")}, {0, QJsonValue()},            {0xFF, QJsonValue()},
        {'D', QJsonValue()},
    };
    for (const auto& [model, name] : cases) {
        SCOPED_TRACE(model);
        EXPECT_EQ(FamilyJson(FamilyFromLetter(model)), name);
    }
}

TEST(SlotJson, OnlineAndOfflineSlotsHaveTheSameKeys)
{
    SlotState b;
    b.slotFamily = Family::KXB;
    b.pvText = QStringLiteral("24.9");
    b.svText = QStringLiteral("00-00");
    EXPECT_EQ(Compact(SlotStateJson(2, 7, true, b)),
              QStringLiteral(R"({"address":7,"model":"KXB","online":true,"pv":24.9,"slot":2,"sv":null,"sv_text":"00-00"})"));
    // What a slot that stopped answering last showed is not its state now;
    // its family still is.
    EXPECT_EQ(Compact(SlotStateJson(3, 9, false, b)),
              QStringLiteral(R"({"address":9,"model":"KXB","online":false,"pv":null,"slot":3,"sv":null})"));
    EXPECT_EQ(Compact(SlotStateJson(4, 12, false, SlotState{})),
              QStringLiteral(R"({"address":12,"model":null,"online":false,"pv":null,"slot":4,"sv":null})"));
}

TEST(SlotJson, TimesCarryMillisecondsAndTheUtcOffset)
{
    const QDate day(2027, 1, 4);
    const QTime at(17, 40, 1, 25);
    const std::pair<int, const char*> cases[] = {
        {0, "2027-01-04T17:40:01.025+00:00"},
        {5 * 3600 + 1800, "2027-01-04T17:40:01.025+05:30"},
        {-3 * 3600, "2027-01-04T17:40:01.025-03:00"},
    };
    for (const auto& [offset, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsoTimeMs(QDateTime(day, at, QTimeZone(offset))), QString::fromUtf8(text));
    }
}

TEST(ParamShown, BufferItemsScaleAsThePageShowsThem)
{
    struct Case {
        int model;
        DownloadItem item;
        std::optional<int> decimals;
        std::optional<double> value;
    };
    const Case cases[] = {
        {'A', {0, 0x4701, 600}, 1, 60.0},             // SV at the controller's 0.1 degree
        {'A', {0, 0x4701, 0xFFF6}, 1, -1.0},          // a negative word
        {'A', {0, 0x4701, 600}, 255, 60.0},           // tenths shown rounded
        {'A', {0, 0x4710, 3}, 1, 3.0},                // a list choice is itself
        {'G', {0, 0x1001, 150}, 2, 1.5},              // KX3 word 0 holds the SV
        {'G', {0, 0x1001, 1235}, 255, 124.0},
        {'G', {0, 0x1018, 1234}, 1, 1234.0},          // a KX3 word of its own
        {'B', {0, 0x4701, 1000}, std::nullopt, std::nullopt},  // follows a point the buffer lacks
        {'B', {0, 0x474C, 5 << 8 | 7, true}, std::nullopt, 7.0},  // a stream byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << char(c.model) << " " << std::hex << c.item.reg << " " << c.item.value);
        EXPECT_EQ(ParamShown::Value(FamilyFromLetter(c.model), c.item, c.decimals), c.value);
    }
}

TEST(ParamShown, TheBufferSaysTheControllersDecimalsWhereItHoldsThem)
{
    ParamImage a{};
    a[256] = 'A';
    a[12] = 1;  // input type with a 0.1 degree sensor
    EXPECT_EQ(ParamShown::Decimals(a, Family::KXA), 1);
    a[12] = 2;
    EXPECT_EQ(ParamShown::Decimals(a, Family::KXA), 255);

    ParamImage g{};
    g[256] = 'G';
    g[42] = 1;  // word 21: unit C
    EXPECT_EQ(ParamShown::Decimals(g, Family::KX3), 255);  // no point: tenths shown rounded
    g[42] = 2;  // EU
    g[44] = 2;  // word 22: two decimals
    EXPECT_EQ(ParamShown::Decimals(g, Family::KX3), 2);

    EXPECT_EQ(ParamShown::Decimals(ParamImage{}, Family::KXC), 1);
    EXPECT_EQ(ParamShown::Decimals(ParamImage{}, Family::KXB), std::nullopt);
}
