/*
 * Checks the recording file from both ends: what a run through the engine leaves on disk, and what
 * opening makes of sound, cut, foreign and overwritten files. The first test drives a simulated
 * bus through the rig and compares the written bytes with fixed ones. The second builds its files
 * from the header and record encoders, so it tests reading without an engine. Both rest on the
 * same layout, a 12-byte header followed by 25-byte records that end in 'Z'. The last test covers
 * the texts shown for values, counters and slots.
 */
#include "RecorderRig.h"
#include "recorder/RecordFile.h"
#include "recorder/RecorderText.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {
// Opening for writing truncates, so a path can be used again for the next content. The bytes reach
// the disk when f is destroyed on return. A failed ASSERT leaves only this helper, not the test
// that called it.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

TEST(RecordFile, TwoSlotRunWritesHeaderAndRecordBytes)
{
    QTemporaryDir dir;
    RecordWriter writer;
    RecorderRig rig;
    const QString path = dir.filePath("two.rec");
    RecordHeader header;
    header.addresses = {3, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    header.sampleTime = 0;
    ASSERT_TRUE(writer.create(path, header));
    rig.engine.setRecordWriter(&writer);
    // Slot 0 reads 215 and slot 2 reads -5, a positive and a negative value to follow into the
    // file.
    rig.responder = [&](int address, int) { return std::optional<QByteArray>(rig.reply(address, address == 3 ? 215 : -5)); };
    ASSERT_TRUE(rig.start({3, 0, 9, 0, 0, 0, 0, 0, 0, 0}, 0));
    // rig.start() has already taken the first sample, so this one tick makes it two records.
    rig.tick();
    rig.engine.stop();
    EXPECT_FALSE(writer.isOpen());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 12 + 2 * 25);
    // Ten address bytes, one per slot with 0 for an unused one, come before the sample time in
    // byte 10.
    EXPECT_EQ(bytes.left(12), QByteArray::fromHex("030009000000000000000000"));
    // One time serves for both records because the manual clock moves in settle() only while a
    // request waits for the line.
    const QTime t = QDateTime::fromMSecsSinceEpoch(rig.clock.nowMs()).time();
    for (int r = 0; r < 2; ++r) {
        const QByteArray rec = bytes.mid(12 + 25 * r, 25);
        // Ten slots of two bytes, high byte first: 00d7 is 215, the unused slot 1 holds 0, and
        // fffb is -5 in two's complement.
        EXPECT_EQ(rec.left(20), QByteArray::fromHex("00d70000fffb000000000000000000000000000000").left(20));
        EXPECT_EQ(uint8_t(rec[20]), t.hour());
        EXPECT_EQ(uint8_t(rec[21]), t.minute());
        EXPECT_EQ(uint8_t(rec[22]), t.second());
        // One byte holds only the low eight bits of the milliseconds: 300 ms would be stored as
        // 44.
        EXPECT_EQ(uint8_t(rec[23]), t.msec() & 0xFF);
        EXPECT_EQ(rec[24], 'Z');
    }
}

TEST(RecordFile, OpeningCountsRecordsUpToTheFirstThatDoesNotEndAsARecordMust)
{
    QTemporaryDir dir;
    RecordHeader h;
    h.addresses[0] = 1;
    SampleRecordData r;
    r.values[0] = 123;
    const QByteArray head = RecordFile::HeaderBytes(h);
    const QByteArray rec = RecordFile::RecordBytes(r);
    const QByteArray good = head + rec + rec;
    // Headers this program never writes are still headers.
    QByteArray oddHead = head;
    oddHead[1] = char(250);  // no station has this address
    oddHead[10] = char(200); // sample time beyond 99 s
    oddHead[11] = char(7);
    // Its last byte is 0x55 and not 'Z', which is what makes it a bad record.
    QByteArray garbage(25, '\x55');
    // firstBad counts from 0 and is -1 when no whole record is bad; a cut tail alone does not set
    // it. unread is everything after the last good record, even good records behind a bad one:
    // garbage, a record and three bytes give 25 + 25 + 3 = 53. The text file has 40 bytes, so 28
    // follow the header.
    struct Case { const char* name; QByteArray bytes; bool opens; qint64 records; qint64 firstBad; qint64 unread; };
    const Case cases[] = {
        {"two records", good, true, 2, -1, 0},
        {"cut in the second record", good.left(12 + 25 + 7), true, 1, -1, 7},
        {"only a header", head, true, 0, -1, 0},
        {"unusual header", oddHead + rec, true, 1, -1, 0},
        {"first record not ending in Z", head + garbage + rec, true, 0, 0, 50},
        {"garbage after good records", good + garbage + rec + QByteArray(3, 'x'), true, 2, 2, 53},
        {"zeros after a record", head + rec + QByteArray(25 * 5000, '\0'), true, 1, 1, 25 * 5000},
        {"text file", QByteArray("hello, this is not a record file at all\n"), true, 0, 0, 28},
        {"empty", QByteArray(), false, 0, -1, 0},
        {"shorter than a header", good.left(5), false, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("f.rec");
        WriteFile(path, c.bytes);
        RecordFile file;
        EXPECT_EQ(file.open(path), c.opens) << file.errorText().toStdString();
        if (!c.opens) {
            EXPECT_FALSE(file.errorText().isEmpty());
            EXPECT_EQ(file.recordCount(), 0);
            continue;
        }
        // The header must come back byte for byte, also with values no run would produce.
        EXPECT_EQ(RecordFile::HeaderBytes(file.header()), c.bytes.left(12));
        EXPECT_EQ(file.recordCount(), c.records);
        EXPECT_EQ(file.firstBadRecord(), c.firstBad);
        EXPECT_EQ(file.unreadBytes(), c.unread);
        EXPECT_EQ(file.notice().isEmpty(), c.unread == 0) << file.notice().toStdString();
        // The notice counts records from 1, so firstBad 2 is reported as record 3.
        if (c.firstBad >= 0)
            EXPECT_TRUE(file.notice().contains(QStringLiteral("record %1 does not end").arg(c.firstBad + 1)))
                << file.notice().toStdString();
        std::vector<SampleRecordData> out;
        // Asking for more records than there are is no error; the read hands over those that
        // exist.
        ASSERT_TRUE(file.read(0, 100, out));
        EXPECT_EQ(qint64(out.size()), c.records);
        ASSERT_TRUE(file.read(c.records, 100, out));  // past the end: nothing
        EXPECT_TRUE(out.empty());
    }
    RecordFile missing;
    EXPECT_FALSE(missing.open(dir.filePath("none.rec")));

    // A file that is overwritten after it was opened: the read says so
    // instead of handing over what is no record.
    const QString path = dir.filePath("changing.rec");
    WriteFile(path, good);
    RecordFile file;
    ASSERT_TRUE(file.open(path));
    // The new content has the same length, 12 + 25 + 25, so only the end mark of the second record
    // gives the change away.
    WriteFile(path, head + rec + garbage);
    std::vector<SampleRecordData> out;
    EXPECT_FALSE(file.read(0, 2, out));
    EXPECT_TRUE(file.errorText().contains(QStringLiteral("changed"))) << file.errorText().toStdString();
}

TEST(RecorderText, ValuesCountersAndCaptions)
{
    EXPECT_EQ(rec::TenthsText(215), QString("21.5"));
    // The sign needs its own care here: -5 divided by 10 is 0 in whole numbers, which has lost the
    // minus.
    EXPECT_EQ(rec::TenthsText(-5), QString("-0.5"));
    EXPECT_EQ(rec::TenthsText(-200), QString("-20.0"));
    EXPECT_EQ(rec::TenthsText(0), QString("0.0"));
    EXPECT_EQ(rec::CounterText(1), QString(" 0000001"));
    // Zeros pad the number to seven digits, but a longer one is not cut.
    EXPECT_EQ(rec::CounterText(12345678), QString(" 12345678"));
    // Slots count from 0 in the code and from 1 in what the user reads.
    EXPECT_EQ(rec::SlotCaption(9), QString("Device 10"));
    // Exactly one blank after the slot number, whether or not the text brings its own.
    EXPECT_EQ(rec::SlotErrorText(0, 2), QString("DEVICE  1 illegal address  !!!"));
    // A code without a text of its own gets this general one.
    EXPECT_EQ(rec::SlotErrorText(0, 99), QString("DEVICE  1 Unknow Error   !!!"));
    EXPECT_EQ(rec::SlotErrorText(3, 15), QString("DEVICE  4 Received data time out error"));
    EXPECT_EQ(rec::SlotErrorText(9, 30), QString("DEVICE  10 Received data does not match"));
}
