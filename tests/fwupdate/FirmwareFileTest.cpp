// Loading and checking firmware files, the code window's digits rule and the
// file maker.
#include "codec/Messages.h"
#include "fwupdate/FirmwareFile.h"
#include "sim/BootLoader.h"
#include "sim/FirmwareMaker.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

QByteArray Bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// N = 1, one record of two data bytes 0x12 0x34 with header 00 00; checksum 0x0046.
QByteArray PlainSixteen()
{
    return Bytes({0x00, 0x01, 0x00, 0x46, 11, 1, 0, 10, 0, 0,  //
                  0x02, 0x00, 0x00, 0x12, 0x34, 0xB8});
}

}  // namespace

TEST(FirmwareFile, SixteenBytePlainFile)
{
    const QByteArray file = PlainSixteen();
    ASSERT_EQ(file.size(), 16);
    EXPECT_FALSE(FirmwareFile::IsProtected(file));
    const FirmwareFile::Loaded f = FirmwareFile::FromBytes(file);
    ASSERT_TRUE(f.ok()) << f.error.toStdString();
    EXPECT_EQ(f.modelText, "KXB");
    EXPECT_FALSE(f.image.FirmwareIsKxc);
    EXPECT_EQ(f.versionText, "V1.0A");
    EXPECT_EQ(f.checksumText, "00 46");
    ASSERT_EQ(f.image.recordCount(), 1);
    EXPECT_EQ(f.image.records[0], file.mid(10));
    EXPECT_EQ(f.image.versionWord(), 0x010A);
    EXPECT_EQ(FirmwareFile::ToBytes(f.image), file);
}

TEST(FirmwareFile, ProtectedFileIsUnscrambledByHalves)
{
    // N = 3: record 0 carries the first two digits (12), records 1 and 2 the
    // last two (34).
    FirmwareImage img;
    img.modelCode = FirmwareImage::ModelKxc;
    img.major = 2;
    img.minor1 = 1;
    img.minor2 = 5;
    img.records = {FirmwareImage::MakeRecord(0, 0, Bytes({1, 2})), FirmwareImage::MakeRecord(0, 2, Bytes({3})),
                   FirmwareImage::MakeRecord(0, 3, Bytes({0xF0, 0xFF}))};
    img.fileChecksum = img.dataChecksum();
    const QByteArray file = FirmwareFile::ToBytes(img, 1234);
    EXPECT_EQ(uint8_t(file[8]), 1);
    // Byte 0 of a record stays plain; the others are stored plus the amount.
    EXPECT_EQ(file.mid(10, 6), Bytes({2, 12, 12, 13, 14, uint8_t(0x100 - 5) + 12}));
    EXPECT_EQ(file.mid(16, 5), Bytes({1, 34, 2 + 34, 3 + 34, uint8_t(0x100 - 6) + 34}));
    EXPECT_EQ(uint8_t(file[21 + 3]), uint8_t(0xF0 + 34));  // wraps modulo 256

    const FirmwareFile::Loaded good = FirmwareFile::FromBytes(file, 1234);
    ASSERT_TRUE(good.ok()) << good.error.toStdString();
    EXPECT_EQ(good.modelText, "KXC");
    EXPECT_TRUE(good.image.FirmwareIsKxc);
    EXPECT_EQ(good.versionText, "V2.15");
    EXPECT_EQ(good.image.records, img.records);
    // A wrong code breaks the record sums, and since the right one opens the
    // file, the refusal says the code was wrong.
    for (int wrong : {1235, 0}) {
        const FirmwareFile::Loaded f = FirmwareFile::FromBytes(file, wrong);
        EXPECT_TRUE(f.wrongCode);
        EXPECT_EQ(f.error, FirmwareFile::MsgWrongCode());
        EXPECT_TRUE(f.error.startsWith(msg::MsgFileDataError));
        EXPECT_TRUE(f.image.records.empty());
    }
    // A damaged protected file that no code opens is the file's fault.
    QByteArray damaged = file;
    damaged[12] = char(damaged[12] + 1);
    const FirmwareFile::Loaded d = FirmwareFile::FromBytes(damaged, 1234);
    EXPECT_FALSE(d.wrongCode);
    EXPECT_EQ(d.error, msg::MsgFileDataError);
}

// Record lengths whose length plus three is a multiple of 8 let several
// amounts satisfy a record's sum; with equal halves the checksum can balance
// out too. Such a file opened with 2026 instead of 1234 passed the sums and
// was flashed with every record wrong.
TEST(FirmwareFile, AWrongCodeThatSatisfiesEverySumIsRefusedByTheAddressSequence)
{
    FirmwareMaker m;
    m.model = FirmwareImage::ModelKxb;
    m.minor2 = 0xA;  // V1.0A
    m.records = 10;
    m.dataBytes = 29;
    m.code = 1234;
    m.seed = 3;
    const FirmwareImage img = m.make();
    const QByteArray file = FirmwareFile::ToBytes(img, m.code);
    ASSERT_TRUE(FirmwareFile::SumsHold(file, 2026));  // what made it pass before
    const FirmwareFile::Loaded wrong = FirmwareFile::FromBytes(file, 2026);
    EXPECT_TRUE(wrong.wrongCode);
    EXPECT_EQ(wrong.error, FirmwareFile::MsgWrongCode());
    EXPECT_TRUE(wrong.checksumText.isEmpty());
    const FirmwareFile::Loaded right = FirmwareFile::FromBytes(file, 1234);
    ASSERT_TRUE(right.ok()) << right.error.toStdString();
    EXPECT_EQ(right.image.records, img.records);
}

// Every code but the file's own is refused, for files whose record lengths
// make the sums weakest, including files whose addresses wrap past 0xFFFF
// and a file of one record (whose first two digits play no part).
TEST(FirmwareFile, NoOtherCodeOpensAFileEvenWhereTheSumsAllowIt)
{
    const struct { int records, dataBytes, code; quint32 seed; } cases[] = {
        {10, 29, 1234, 3}, {2, 29, 4711, 1}, {40, 13, 5050, 2}, {64, 5, 9901, 4},
        {33, 21, 1000, 5}, {24, 1, 6464, 6}, {2300, 29, 3232, 7}, {1, 29, 1234, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " records of " << c.dataBytes);
        FirmwareMaker m;
        m.minor2 = 0xA;
        m.records = c.records;
        m.dataBytes = c.dataBytes;
        m.code = c.code;
        m.seed = c.seed;
        const QByteArray file = FirmwareFile::ToBytes(m.make(), m.code);
        int passedSums = 0;
        for (int code = 0; code <= 9999; ++code) {
            if (!FirmwareFile::SumsHold(file, code))
                continue;
            const FirmwareFile::Loaded f = FirmwareFile::FromBytes(file, code);
            // A one-record file has no first half: 34, 134, ... 9934 all are its code.
            const bool same = c.records == 1 ? code % 100 == c.code % 100 : code == c.code;
            if (same) {
                EXPECT_TRUE(f.ok()) << code;
                continue;
            }
            ++passedSums;
            EXPECT_FALSE(f.ok()) << code;
            EXPECT_TRUE(f.wrongCode) << code;
        }
        if (c.records == 10)
            EXPECT_GT(passedSums, 0);
    }
}

// Four records of five bytes at 0, 5, 10, 15 with five data bytes below 64:
// 6565 shifts both halves by 64 from 0101, which keeps every record sum, the
// checksum and the address sequence. The file cannot tell which code is
// right, so neither is taken.
TEST(FirmwareFile, AFileThatTwoCodesExplainAlikeIsRefusedForBoth)
{
    FirmwareImage img;
    QByteArray data(20, char(0x80));
    for (int i : {0, 4, 7, 12, 19})
        data[i] = 0x10;
    for (int r = 0; r < 4; ++r)
        img.records.push_back(FirmwareImage::MakeRecord(0, uint8_t(5 * r), data.mid(5 * r, 5)));
    img.fileChecksum = img.dataChecksum();
    const QByteArray file = FirmwareFile::ToBytes(img, 101);
    ASSERT_TRUE(FirmwareFile::SumsHold(file, 101));
    ASSERT_TRUE(FirmwareFile::SumsHold(file, 6565));
    for (int code : {101, 6565}) {
        const FirmwareFile::Loaded f = FirmwareFile::FromBytes(file, code);
        EXPECT_EQ(f.error, FirmwareFile::MsgCodeUnconfirmed()) << code;
        EXPECT_TRUE(f.image.records.empty());
    }
}

TEST(FirmwareFile, CodeIsTheDigitsOfTheTextInTheirOrder)
{
    const struct { const char* text; int code; } cases[] = {
        {"  1234", 1234}, {"  12 34", 1234}, {"  1 2 3", 123}, {"  0042", 42}, {"  ____", 0}, {"", 0}, {"  9999", 9999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareFile::CodeFromText(QString::fromLatin1(c.text)), c.code) << c.text;
}

TEST(FirmwareFile, RefusedFilesGetTheirText)
{
    const QByteArray good = PlainSixteen();
    auto with = [&](int index, int value) {
        QByteArray b = good;
        b[index] = char(value);
        return b;
    };
    QByteArray tooLong = Bytes({0x00, 0x01, 0x00, 0x00, 11, 1, 0, 0, 0, 0, 32, 0, 0});
    tooLong.append(QByteArray(32, 0)).append(char(uint8_t(-32)));
    QByteArray tooMany = Bytes({0x14, 0x00, 0x00, 0x00, 11, 1, 0, 0, 0, 0});  // 5120 records
    for (int i = 0; i < 5120; ++i)
        tooMany.append(Bytes({0, 0, 0, 0}));
    const struct {
        const char* what;
        QByteArray file;
        QString error;
        const char* model;
    } cases[] = {
        {"empty", QByteArray(), msg::MsgFileDataError, "UnKnow"},
        {"shorter than its header", good.left(9), msg::MsgFileDataError, "KXB"},
        {"no records", Bytes({0, 0, 0, 0, 12, 1, 0, 0, 0, 0}), msg::MsgFileDataError, "KXC"},
        {"last record cut short", good.left(15), msg::MsgFileDataError, "KXB"},
        {"record count past the end", with(1, 2), msg::MsgFileDataError, "KXB"},
        {"record sum", with(13, 0x13), msg::MsgFileDataError, "KXB"},
        {"file checksum", with(3, 0x47), msg::MsgProgramChecksum, "KXB"},
        {"model 13", with(4, 13), msg::MsgFileDataError, "UnKnow"},
        {"32 data bytes", tooLong, msg::MsgFileDataError, "KXB"},
        {"5120 records", tooMany, msg::MsgFileDataError, "KXB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FirmwareFile::Loaded f = FirmwareFile::FromBytes(c.file);
        EXPECT_EQ(f.error, c.error);
        EXPECT_EQ(f.modelText, QString::fromLatin1(c.model));
        EXPECT_TRUE(f.checksumText.isEmpty());
        EXPECT_TRUE(f.image.records.empty());
    }
}

TEST(FirmwareFile, MakerWritesTheLargestImageThatLoadsBackWithItsStamp)
{
    FirmwareMaker m;
    m.model = FirmwareImage::ModelKxc;
    ASSERT_TRUE(FirmwareMaker::ParseVersion("3.1F", &m.major, &m.minor1, &m.minor2));
    m.records = FirmwareImage::MaxRecords;
    m.dataBytes = FirmwareImage::MaxDataBytes;
    m.code = 4711;
    const FirmwareImage img = m.make();
    const QByteArray file = FirmwareFile::ToBytes(img, m.code);
    EXPECT_EQ(file.size(), 10 + 5119 * 35);
    const FirmwareFile::Loaded f = FirmwareFile::FromBytes(file, 4711);
    ASSERT_TRUE(f.ok()) << f.error.toStdString();
    EXPECT_EQ(f.versionText, "V3.1F");
    EXPECT_EQ(f.image.records, img.records);
    EXPECT_EQ(f.image.records[0].mid(3, 5), BootLoader::VersionStamp(12, 0x031F));
    // The same seed gives the same file; another seed another one.
    EXPECT_EQ(FirmwareFile::ToBytes(m.make(), m.code), file);
    m.seed = 2;
    EXPECT_NE(FirmwareFile::ToBytes(m.make(), m.code), file);

    FirmwareMaker parsed;
    QString error;
    EXPECT_TRUE(FirmwareMaker::Parse({"out.kxf", "--model", "kxb", "--version", "1.0A", "--records", "3",
                                      "--data-bytes", "2", "--code", "0042", "--seed", "9"},
                                     &parsed, &error))
        << error.toStdString();
    EXPECT_EQ(parsed.code, 42);
    EXPECT_EQ(parsed.dataBytes, 2);
    for (const QStringList& bad : {QStringList {"--model", "KXB", "--version", "1.0A", "--records", "3"},
                                   QStringList {"o", "--model", "KXA", "--version", "1.0A", "--records", "3"},
                                   QStringList {"o", "--model", "KXB", "--version", "1.A", "--records", "3"},
                                   QStringList {"o", "--model", "KXB", "--version", "1.0A", "--records", "5120"},
                                   QStringList {"o", "--model", "KXB", "--version", "1.0A", "--records", "1", "--data-bytes", "32"},
                                   QStringList {"o", "--model", "KXB", "--version", "1.0A", "--records", "1", "--code", "123"}})
        EXPECT_FALSE(FirmwareMaker::Parse(bad, &parsed, &error)) << bad.join(' ').toStdString();
}
