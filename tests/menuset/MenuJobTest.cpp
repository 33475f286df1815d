// The KX3 menu attribute jobs through the real engine on the fake port:
// the requests of a single read and change, the code sequence of the bulk
// jobs, the item codes and the menu file.
#include "menuset/MenuFile.h"
#include "menuset/MenuJob.h"

#include "monitor/MonitorRig.h"

#include "codec/Messages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// A KX3 (model 'G') at address 1 in slot 0, with the menu job hooked into its link. rig stands
// before job because members are built in declaration order and job takes rig.link.
struct MenuRig {
    MonitorRig rig;
    MenuJob job{rig.link};

    // Waits for the first poll cycle and then empties the request log, so a test's indexes count
    // from its own requests. The checks are EXPECT_TRUE because an ASSERT macro returns from its
    // function, which a constructor does not allow.
    MenuRig()
    {
        rig.bus[1].model = 'G';
        rig.link.setMenuHooks(&job);
        rig.link.SetSlotAddress(0, 1);
        EXPECT_TRUE(rig.link.ConnectSlot(0));
        EXPECT_TRUE(rig.runUntil([&] { return rig.view.cycles >= 1; }));
        rig.requests.clear();
    }
    // Picks out the two menu registers in sending order and drops the polling between them, so
    // tests can check by index. Repeats after a refusal stay in the list.
    QList<Request> menuRequests() const
    {
        QList<Request> out;
        for (const Request& r : rig.requests)
            if (r.reg == 0x112A || r.reg == 0x112B)
                out << r;
        return out;
    }
};

}  // namespace

TEST(MenuItems, CodesIndexesAndTypedNumbers)
{
    // The 93 indexes run through three groups without a gap: 26 items from 101, 35 from 201 and 32
    // from 301. Code 235 is therefore index 26 + 34 = 60, in group 1, row 35. The cases sit on
    // both sides of each group border.
    const struct {
        int index, code, group, row;
    } cases[] = {{0, 101, 0, 1}, {25, 126, 0, 26}, {26, 201, 1, 1}, {60, 235, 1, 35}, {61, 301, 2, 1}, {92, 332, 2, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(MenuItems::CodeOf(c.index), c.code);
        EXPECT_EQ(MenuItems::IndexOf(c.code), c.index);
        EXPECT_EQ(MenuItems::Group(c.index), c.group);
        EXPECT_EQ(MenuItems::Row(c.index), c.row);
    }
    // Besides codes just outside a group, this covers text that a lenient number parser could let
    // through: a letter O in place of a zero, a leading zero and a sign. All of them give -1.
    for (const char* bad : {"127", "200", "236", "333", "", "abc", "1O1", "0101", "-101", "100"})
        EXPECT_EQ(MenuItems::ParseCode(QString::fromLatin1(bad)), -1) << bad;
    for (int good : {126, 201, 235, 301, 332})
        EXPECT_EQ(MenuItems::ParseCode(QString::number(good)), good);
    // The arguments are group and row, and -1 means the table editor must not open. Group 1, row
    // 33 gives index 26 + 32 = 58, while group 2, row 32 is a real item (index 92) that still
    // cannot be edited.
    EXPECT_EQ(MenuItems::EditableIndex(1, 34), -1);  // rows 34, 35 of P2 are not edited in the table
    EXPECT_EQ(MenuItems::EditableIndex(1, 33), 58);
    EXPECT_EQ(MenuItems::EditableIndex(2, 32), -1);
    EXPECT_EQ(MenuItems::Label(18), "OUT1");
    EXPECT_EQ(MenuItems::Label(92), "PRTY");
}

TEST(MenuJob, ReadOneSelectsThenReadsLevelAndHide)
{
    MenuRig m;
    // This is the level the read should bring back. The select command goes to 0x112A, so it does
    // not overwrite this value.
    m.rig.bus[1].regs[0x112B] = 2;
    // The fake keeps the select word in 0x112A; a KX3 answers the attribute.
    m.rig.tamper = [&](const Request& r, QByteArray& reply) {
        // The function test matters: the select write goes to the same register, and its reply
        // must stay as the fake made it.
        if (r.function == 0x03 && r.reg == 0x112A)
            reply = m.rig.frame(MonitorRig::words(1, 0x03, {1}));
    };
    // Zero is a valid level and hide value, so -1 marks "not read yet". Waiting for hide is enough
    // because it is read after the level.
    int level = -1, hide = -1;
    m.job.onLevelRead = [&](int v) { level = v; };
    m.job.onHideRead = [&](int v) { hide = v; };
    ASSERT_TRUE(m.job.StartReadOne(105));
    ASSERT_TRUE(m.rig.runUntil([&] { return hide >= 0; }));
    const auto r = m.menuRequests();
    // A fatal check, since r[2] is used below.
    ASSERT_GE(r.size(), 3);
    EXPECT_EQ(r[0].function, 0x06);
    EXPECT_EQ(r[0].reg, 0x112A);
    // The select command is 0x2000 plus the item code: 105 is 0x69, which gives 0x2069.
    EXPECT_EQ(r[0].value, 0x2069);
    EXPECT_EQ(r[1].function, 0x03);
    EXPECT_EQ(r[1].reg, 0x112B);
    EXPECT_EQ(r[2].function, 0x03);
    EXPECT_EQ(r[2].reg, 0x112A);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(hide, 1);
    EXPECT_FALSE(m.rig.state.menuReadOne);
}

TEST(MenuJob, ChangesWriteAttributeAndCode)
{
    MenuRig m;
    ASSERT_TRUE(m.job.ChangeLevel(210, 2));
    // Waiting for the first write to be reported before asking for the second fixes the order of
    // r[0] and r[1].
    ASSERT_TRUE(m.rig.runUntil([&] { return !m.rig.view.writes.isEmpty(); }));
    ASSERT_TRUE(m.job.ChangeHide(210, 1));
    ASSERT_TRUE(m.rig.runUntil([&] { return m.rig.view.writes.size() == 2; }));
    const auto r = m.menuRequests();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].reg, 0x112B);
    // The new value sits in the top four bits and the item code in the lower twelve: level 2 for
    // code 210 (0xD2) is 0x20D2. Hide 1 is built the same way, 0x10D2, but goes to 0x112A.
    EXPECT_EQ(r[0].value, 0x20D2);
    EXPECT_EQ(r[1].reg, 0x112A);
    EXPECT_EQ(r[1].value, 0x10D2);
    // Both calls are turned down at once by their return value: item 210 does not take level 3,
    // and 127 is not an item code.
    EXPECT_FALSE(m.job.ChangeLevel(210, 3));
    EXPECT_FALSE(m.job.ChangeHide(127, 0));
}

TEST(MenuJob, ReadAllAndWriteAllRunTheCodesInOrderAndSurviveExceptions)
{
    MenuRig m;
    // Refusals now and then: the job repeats the request and is never dropped.
    int n = 0;
    m.rig.tamper = [&](const Request& r, QByteArray& reply) {
        // n counts menu requests only, because the register test comes first. Every seventh gets
        // an exception reply (function code with 0x80 set, then code 3). The repeat is number 8, 8
        // % 7 is 1, so no request is refused twice in a row. The hook stays in place for the write
        // job below.
        if ((r.reg == 0x112A || r.reg == 0x112B) && ++n % 7 == 0)
            reply = m.rig.frame(QByteArray().append(char(1)).append(char(0x80 | r.function)).append(char(3)));
    };
    QList<int> rows;
    QList<int> progress;
    bool readDone = false, writeDone = false;
    m.job.onRowRead = [&](int i) { rows << i; };
    m.job.onProgress = [&](int done, int) { progress << done; };
    m.job.onReadAllDone = [&] { readDone = true; };
    m.job.onWriteAllDone = [&] { writeDone = true; };
    ASSERT_TRUE(m.job.StartReadAll());
    EXPECT_FALSE(m.job.StartReadAll()) << "a second start is ignored";
    const bool finished = m.rig.runUntil([&] { return readDone; }, 20000);
    ASSERT_TRUE(finished) << rows.size() << " rows, errors: " << m.rig.view.errors.size() << " "
                          << qPrintable(m.rig.view.errors.value(0)) << " connected " << m.rig.state.connectedCount;
    // One row per item even though some requests were sent twice: a repeat must not report its row
    // again.
    ASSERT_EQ(rows.size(), 93);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 92);
    EXPECT_EQ(progress.back(), 93);

    QList<int> selected;
    // Select commands are the writes with 2 in the top four bits, and the lower twelve bits are
    // the code. Skipping codes already listed removes the repeats after refusals, so position
    // equals item index.
    for (const Request& r : m.menuRequests())
        if (r.function == 0x06 && (r.value & 0xF000) == 0x2000 && !selected.contains(r.value & 0xFFF))
            selected << (r.value & 0xFFF);
    ASSERT_EQ(selected.size(), 93);
    EXPECT_EQ(selected[25], 126);
    EXPECT_EQ(selected[26], 201);
    EXPECT_EQ(selected[60], 235);
    EXPECT_EQ(selected[61], 301);
    EXPECT_EQ(selected[92], 332);

    // Without this the select writes of the read job would be counted among the writes checked
    // below.
    m.rig.requests.clear();
    // Item 0 gets values that differ from the rest, so its two words show that each register takes
    // its value from the right table.
    m.job.levels().fill(1);
    m.job.hides().fill(0);
    m.job.levels()[0] = 2;
    m.job.hides()[0] = 1;
    ASSERT_TRUE(m.job.StartWriteAll());
    ASSERT_TRUE(m.rig.runUntil([&] { return writeDone; }, 20000));
    QList<Request> accepted;  // the last write of each register and code
    // A repeat has the same register and value as the request before it, so dropping equal
    // neighbours leaves one entry per write: 93 items times 2 is 186.
    for (const Request& r : m.menuRequests())
        if (accepted.isEmpty() || accepted.last().reg != r.reg || accepted.last().value != r.value)
            accepted << r;
    ASSERT_EQ(accepted.size(), 186);
    EXPECT_EQ(accepted[0].reg, 0x112A);
    EXPECT_EQ(accepted[0].value, 0x1000 + 101);
    EXPECT_EQ(accepted[1].reg, 0x112B);
    EXPECT_EQ(accepted[1].value, 0x2000 + 101);
    // Each item sends its hide word and then its level word, so item i is at 2i and 2i + 1. Index
    // 26 (code 201) is at 52 and 53: hide 0 leaves the bare code, level 1 adds 0x1000.
    EXPECT_EQ(accepted[52].value, 201);
    EXPECT_EQ(accepted[53].value, 0x1000 + 201);
    EXPECT_EQ(accepted[185].value, 0x1000 + 332);
}

TEST(MenuFile, BytesSignatureAndRefusals)
{
    MenuTable level{}, hide{};
    level[0] = 2;
    hide[0] = 1;
    level[92] = 1;
    const QByteArray bytes = MenuFile::ToBytes(level, hide);
    // Two bytes per item, level before hide, make 186, and the four signature bytes follow. The
    // level of the last item, index 92, is therefore byte 184.
    ASSERT_EQ(bytes.size(), 190);
    EXPECT_EQ(uint8_t(bytes[0]), 0x02);
    EXPECT_EQ(uint8_t(bytes[1]), 0x01);
    EXPECT_EQ(uint8_t(bytes[184]), 0x01);
    EXPECT_EQ(bytes.mid(186).toHex(), "55aa1234");

    MenuTable l2{}, h2{};
    ASSERT_TRUE(MenuFile::FromBytes(bytes, l2, h2));
    EXPECT_EQ(l2, level);
    EXPECT_EQ(h2, hide);

    QByteArray noSig = bytes;
    noSig[189] = 0;
    // A wrong last signature byte, one byte too few and one too many are refused with the plain
    // message, and the caller's tables stay as they were.
    for (const QByteArray& bad : {noSig, bytes.left(189), bytes + 'x'}) {
        MenuTable l3{}, h3{};
        QString error;
        EXPECT_FALSE(MenuFile::FromBytes(bad, l3, h3, &error));
        EXPECT_EQ(error, msg::MsgFileContentError);
        EXPECT_EQ(l3, MenuTable{});
    }

    // A level or hide value no item takes would be written as another
    // value (16 as 0, hide 2 as the select command): refused, item named.
    const struct { int byte, value; const char* named; } spoiled[] = {
        {2 * 4, 16, "The menu item 105 (SP) has level 16"},
        {2 * 30 + 1, 2, "The menu item 205 (Px) has hide value 2"},
        {2 * 92, 3, "The menu item 332 (PRTY) has level 3"},
    };
    // Byte 2i is the level of item i and byte 2i + 1 its hide value, so byte 61 is the hide value
    // of index 30, code 205. Level 16 would be 16 * 0x1000 = 0x10000, which does not fit a 16-bit
    // register.
    for (const auto& c : spoiled) {
        QByteArray bad = bytes;
        bad[c.byte] = char(c.value);
        MenuTable l3{}, h3{};
        QString error;
        EXPECT_FALSE(MenuFile::FromBytes(bad, l3, h3, &error));
        EXPECT_TRUE(error.startsWith(msg::MsgFileContentError + QLatin1Char(' '))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.named))) << error.toStdString();
        // The source bytes hold a valid level 2 for item 0, so a loader that copied items before
        // finding the bad one would fail here.
        EXPECT_EQ(l3, MenuTable{});
        EXPECT_EQ(h3, MenuTable{});
    }
    MenuTable tooHigh = level;
    tooHigh[7] = 16;
    EXPECT_TRUE(MenuFile::CheckTables(tooHigh, hide).contains(QLatin1String("108 (AL1L) has level 16")));
    EXPECT_TRUE(MenuFile::CheckTables(level, hide).isEmpty());

    QTemporaryDir dir;
    QString text, caption;
    // A directory cannot be opened as a file, which gives the file error caption rather than the
    // one for bad contents.
    EXPECT_FALSE(MenuFile::Load(dir.path(), l2, h2, &text, &caption));
    EXPECT_EQ(caption, msg::CapFileError);
    const QString path = dir.filePath(QStringLiteral("m.m$s"));
    ASSERT_TRUE(MenuFile::Save(path, level, hide));
    MenuTable l4{}, h4{};
    ASSERT_TRUE(MenuFile::Load(path, l4, h4));
    EXPECT_EQ(l4, level);
}

TEST(MenuJob, WriteAllEndsWhenAnotherControllerIsSelectedAndNeverFollows)
{
    MenuRig m;
    m.rig.bus[2].model = 'B';
    m.rig.link.SetSlotAddress(1, 2);
    ASSERT_TRUE(m.rig.link.ConnectSlot(1));
    ASSERT_TRUE(m.rig.runUntil([&] { return m.rig.state.slotIdentified[1]; }, 3000));
    QList<JobReport> ends;
    m.job.onEnded = [&](const JobReport& r) { ends << r; };
    ASSERT_TRUE(m.job.StartWriteAll());
    // Lets the job get well into the table, so that the switch falls in the middle of it.
    ASSERT_TRUE(m.rig.runUntil([&] { return m.rig.writesTo(1) >= 20; }, 5000));
    m.rig.link.SelectSlot(1);
    const int from = int(m.rig.requests.size());
    // The condition is never true, so the engine runs for the whole time limit and any stray write
    // gets its chance to appear.
    m.rig.runUntil([] { return false; }, 300);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_TRUE(ends[0].text.startsWith(QLatin1String("Menu write stopped: ")));
    EXPECT_TRUE(ends[0].text.endsWith(QLatin1String("Another controller was selected."))) << ends[0].text.toStdString();
    EXPECT_EQ(m.rig.writesTo(2, from) + m.rig.writesTo(1, from), 0);
}

TEST(MenuJob, RefusedAttributeWriteEndsTheWriteAll)
{
    MenuRig m;
    // Unlike the occasional refusals above, this register refuses every write, so repeating cannot
    // help and the job has to give up.
    m.rig.bus[1].refused.insert(0x112B);
    QList<JobReport> ends;
    m.job.onEnded = [&](const JobReport& r) { ends << r; };
    m.job.levels().fill(1);
    ASSERT_TRUE(m.job.StartWriteAll());
    ASSERT_TRUE(m.rig.runUntil([&] { return !ends.isEmpty(); }, 5000));
    // The hide word of item 101 goes to the other register and is accepted. The refused one is its
    // level 1, shown in decimal as 4096 + 101 = 4197.
    EXPECT_TRUE(ends[0].text.endsWith(QStringLiteral("Register 112BH refused %1 (exception 03).").arg(0x1000 + 101)))
        << ends[0].text.toStdString();
    EXPECT_LE(m.rig.writesTo(1), 5);
}

// Tables that never went through the file's check (a read cut short, an
// edit, another program's tables) are checked before the first write: a
// level of 3 would reach the controller as another item's code.
TEST(MenuJob, WriteAllOfTablesAControllerRefusesWritesNothing)
{
    MenuRig m;
    m.job.levels().fill(1);
    // Index 30 is code 205, the fifth item of the second group.
    m.job.levels()[30] = 3;
    EXPECT_FALSE(m.job.StartWriteAll());
    EXPECT_TRUE(m.job.refusal().contains(QLatin1String("menu item 205"))) << m.job.refusal().toStdString();
    EXPECT_TRUE(m.job.refusal().contains(QLatin1String("level 3"))) << m.job.refusal().toStdString();
    EXPECT_FALSE(m.rig.state.job.running());
    m.rig.runUntil([] { return false; }, 300);
    EXPECT_EQ(m.rig.writesTo(1), 0);
    // With the value put right the same job starts, and a successful start clears the earlier
    // refusal text.
    m.job.levels()[30] = 2;
    EXPECT_TRUE(m.job.StartWriteAll());
    EXPECT_TRUE(m.job.refusal().isEmpty());
}

TEST(MenuJob, AReadAllThatStopsHalfWayLeavesTheTablesAsTheyWere)
{
    MenuRig m;
    m.job.levels().fill(2);  // a whole table, from a file or an earlier read
    m.job.hides().fill(1);
    // These are copies: levels() and hides() give access to the job's own tables, which the read
    // is about to change.
    const MenuTable levels = m.job.levels(), hides = m.job.hides();
    QList<int> rows;
    m.job.onRowRead = [&](int i) { rows << i; };
    ASSERT_TRUE(m.job.StartReadAll());
    ASSERT_TRUE(m.rig.runUntil([&] { return rows.size() >= 10; }, 20000));
    // Guards the test itself: if the read had not yet touched the tables, the comparison after the
    // cancel would prove nothing.
    ASSERT_NE(m.job.levels(), levels) << "the read has changed some items";
    m.rig.link.CancelJob();
    ASSERT_TRUE(m.rig.runUntil([&] { return !m.rig.state.job.running(); }, 3000));
    EXPECT_EQ(m.job.levels(), levels);
    EXPECT_EQ(m.job.hides(), hides);
    // ... and every row is shown again from them.
    ASSERT_GE(rows.size(), 93 + 10);
    // At least 10 rows came from the read, and the last 93 are the redisplay, which has to run
    // from index 0 to 92.
    EXPECT_EQ(rows.mid(rows.size() - 93).first(), 0);
    EXPECT_EQ(rows.last(), 92);
}
