// The tapped port: what it hands the observer, and that it only forwards
// while nobody listens.
#include "serial/FakeSerialPort.h"
#include "serial/TrafficTap.h"
#include "support/PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using namespace kx;

// Keeps a copy of each record in arrival order, so a test can check the whole exchange afterwards.
struct Recorder : TrafficObserver {
    void traffic(const FrameRecord& r) override { seen.push_back(r); }
    std::vector<FrameRecord> seen;
};

// Member order matters: tap is built from clock, and port from fake and tap, so those must be
// declared first.
struct TapFixture : ::testing::Test {
    void SetUp() override
    {
        kx::test::EnsureCoreApp();
        fake.open();
        tap.setOffsetMs(0);
    }
    ManualClock clock;
    FakeSerialPort fake;
    TrafficTap tap{clock};
    TappedPort port{fake, tap, TrafficLink::Second};
    Recorder rec;
};

TEST_F(TapFixture, ForwardsOnlyWhileNobodyListens)
{
    port.putBlock("abc");
    fake.inject("xyz");
    EXPECT_EQ(port.read(), QByteArray("xyz"));
    port.noteReplyError(QStringLiteral("late"));
    EXPECT_EQ(fake.written, QList<QByteArray>{"abc"});
    // Nothing was gathered meanwhile: a listener that comes later starts clean.
    tap.setObserver(&rec);
    port.putBlock("next");
    // Exactly one record: had "abc", "xyz" or the verdict been stored, they would show up here
    // ahead of "next".
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].bytes, QByteArray("next"));
}

TEST_F(TapFixture, OneChunkPerReplyWithTheLinksVerdict)
{
    tap.setObserver(&rec);
    port.putBlock("Q1");
    clock.advance(5);
    fake.inject("R1a");
    // The result is dropped; the call is there to carry the injected bytes through the tapped
    // port.
    port.read();
    clock.advance(3);
    fake.inject("R1b");
    port.read();
    clock.advance(10);
    port.putBlock("Q2");            // the link moved on: R1 is whole
    clock.advance(100);
    port.noteReplyError(QStringLiteral("Received Data Timeout !"));  // Q2 got nothing
    fake.inject("late");
    port.read();
    port.close();                   // what came late is not lost

    ASSERT_EQ(rec.seen.size(), 5u);
    const auto& s = rec.seen;
    EXPECT_EQ(s[0].bytes, QByteArray("Q1"));
    EXPECT_EQ(s[0].direction, FrameDirection::ToControllers);
    EXPECT_EQ(s[0].link, TrafficLink::Second);
    EXPECT_EQ(s[1].bytes, QByteArray("R1aR1b"));
    EXPECT_EQ(s[1].direction, FrameDirection::FromControllers);
    // The pieces were read 5 and 5 + 3 = 8 ms after Q1; the 10 ms until Q2 closes the chunk do not
    // count.
    EXPECT_EQ(s[1].atMs - s[0].atMs, 8);  // the time of its last byte
    EXPECT_TRUE(s[1].error.isEmpty());
    EXPECT_EQ(s[2].bytes, QByteArray("Q2"));
    EXPECT_TRUE(s[3].bytes.isEmpty());
    EXPECT_EQ(s[3].error, QStringLiteral("Received Data Timeout !"));
    // With no reply bytes to date it by, the verdict carries the time it was given, Q2 + 100.
    EXPECT_EQ(s[3].atMs - s[2].atMs, 100);
    EXPECT_EQ(s[4].bytes, QByteArray("late"));
}

// The family a sender names travels with its block and the reply to it only.
TEST_F(TapFixture, TheNamedFamilyGoesWithThatExchangeOnly)
{
    tap.setObserver(&rec);
    port.noteRequestFamily(Family::KXA);
    port.putBlock("Q1");
    fake.inject("R1");
    port.read();
    port.putBlock("Q2");
    fake.inject("R2");
    port.read();
    port.flushReply();
    ASSERT_EQ(rec.seen.size(), 4u);
    EXPECT_EQ(rec.seen[0].model, Family::KXA);
    EXPECT_EQ(rec.seen[1].model, Family::KXA);
    EXPECT_EQ(rec.seen[2].model, Family::None);
    EXPECT_EQ(rec.seen[3].model, Family::None);
}

TEST_F(TapFixture, AQuietLineListsTheReplyAndAVerdictAfterwardsJoinsIt)
{
    tap.setObserver(&rec);
    port.setQuietFlushMs(5);
    port.putBlock("Q");
    fake.inject("R");
    port.read();
    QElapsedTimer t;
    t.start();
    // Waits in real time, since the manual clock stands still here; the 2 s limit makes a missing
    // flush fail instead of hang.
    while (rec.seen.size() < 2 && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[1].bytes, QByteArray("R"));
    // "R" is already listed, so the verdict must come as a record of its own, without repeating
    // the bytes.
    port.noteReplyError(QStringLiteral("Received checksum error !!!"));
    ASSERT_EQ(rec.seen.size(), 3u);
    EXPECT_TRUE(rec.seen[2].lateVerdict);
    EXPECT_TRUE(rec.seen[2].bytes.isEmpty());
}

}  // namespace

// A device that never stops sending: no entry grows past the longest frame,
// and what follows the cut is listed as noise until the link sends again.
TEST_F(TapFixture, ALineThatKeepsSendingIsCutAtTheLongestFrame)
{
    tap.setObserver(&rec);
    port.putBlock("Q");
    for (int i = 0; i < 100; ++i) {
        fake.inject(QByteArray(37, 'x'));
        port.read();
    }
    port.putBlock("Q");
    qsizetype total = 0;
    std::vector<QString> reasons;
    for (const FrameRecord& r : rec.seen) {
        if (r.direction != FrameDirection::FromControllers)
            continue;
        EXPECT_LE(r.bytes.size(), TappedPort::MaxChunk);
        total += r.bytes.size();
        reasons.push_back(r.unframedReason);
    }
    EXPECT_EQ(total, 3700);
    ASSERT_GE(reasons.size(), 7u);
    EXPECT_EQ(reasons.front(), QString());  // the first entry may hold a reply
    EXPECT_EQ(reasons.back(), "noise");
}

// Bytes the line's engine dropped get a row of their own, named as it named
// them, between what came before and after them.
TEST_F(TapFixture, DroppedBytesAreListedAsLateOrNoise)
{
    tap.setObserver(&rec);
    port.putBlock("Q");
    fake.inject("\xFF#:0103020190\r\n\x13");
    port.read();
    port.noteDropped("\xFF#", ReplyOutcome::Noise);
    port.noteDropped("\x13", ReplyOutcome::Late);
    port.putBlock("Q");
    std::vector<std::pair<QByteArray, QString>> rows;
    for (const FrameRecord& r : rec.seen)
        if (r.direction == FrameDirection::FromControllers)
            rows.push_back({r.bytes, r.unframedReason});
    const std::vector<std::pair<QByteArray, QString>> want = {
        {"\xFF#", "noise"}, {":0103020190\r\n", ""}, {"\x13", "late"}};
    EXPECT_EQ(rows, want);
}
