// The parameter buffer as a file and the download items built from it:
// the trailer and header text, the file checks, saving that never damages
// the previous file, and the family tables with their clamps and skips.
#include "monitor/params/DownloadPlan.h"
#include "monitor/params/ParamFile.h"
#include "monitor/link/SlotState.h"

#include "codec/Messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kx;

namespace {

// Fills the 256 data bytes with i * 7 + 3 modulo 256. Since 7 is odd, no two bytes are equal, so
// an item built from the wrong offset shows up as a wrong value. The trailer goes in last, behind
// the data, with the version packed as major in the high byte and minor in the low one.
ParamImage Image(int model, int major, int minor)
{
    ParamImage b{};
    for (int i = 0; i < 256; ++i)
        b[i] = uint8_t(i * 7 + 3);
    ParamFile::SetTrailer(b, FamilyFromLetter(model), major << 8 | minor);
    return b;
}

// An image whose words stay inside what a controller takes (every value box
// and every list's first two choices), so that it loads.
ParamImage Loadable(int model, int major, int minor)
{
    ParamImage b = Image(model, major, minor);
    // Stops before index 256, so the trailer bytes stay as SetTrailer left them.
    for (int i = 0; i < 256; ++i)
        b[i] &= 0x01;
    return b;
}

// Stores w high byte first at byte index i, the order of the images other than KX3: 7FFFH at 24
// puts 7FH in byte 24 and FFH in byte 25.
void SetWord(ParamImage& b, int i, int w)
{
    b[i] = uint8_t(w >> 8);
    b[i + 1] = uint8_t(w);
}

// Takes a word index, not a byte index, and stores the low byte first: word 40 fills bytes 80 and
// 81. Mixing this up with SetWord changes both the place and the byte order.
void SetKx3Word(ParamImage& b, int n, int w)
{
    b[2 * n] = uint8_t(w);
    b[2 * n + 1] = uint8_t(w >> 8);
}

// Keeps the order and any repeated registers, so tests can check both positions and how often a
// register is sent.
std::vector<int> Registers(const std::vector<DownloadItem>& items)
{
    std::vector<int> r;
    for (const DownloadItem& i : items)
        r.push_back(i.reg);
    return r;
}

// Returns the first item for the register, or null when the plan has none. The pointer refers into
// the given vector and must not outlive it.
const DownloadItem* Find(const std::vector<DownloadItem>& items, int reg)
{
    for (const DownloadItem& i : items)
        if (i.reg == reg)
            return &i;
    return nullptr;
}

}  // namespace

// Pins the four bytes behind the data: family letter, major, minor and a sum. With a zeroed image
// the sum is 42H + 01H + 50H = 93H. The header prints the minor byte by its hex digits, so 50H
// reads as 50 and not 80.
TEST(ParamFile, TrailerAndHeader)
{
    ParamImage b{};
    ParamFile::SetTrailer(b, Family::KXB, 0x0150);
    EXPECT_EQ(b[256], 'B');
    EXPECT_EQ(b[257], 1);
    EXPECT_EQ(b[258], 0x50);
    EXPECT_EQ(b[259], 0x93);
    EXPECT_TRUE(ParamFile::TrailerOk(b));
    EXPECT_EQ(ParamFile::HeaderText(b), QStringLiteral("KXB V1.50"));
}

TEST(ParamFile, BytesAreCheckedBeforeTheyReplaceTheBuffer)
{
    ParamImage good{};
    ParamFile::SetTrailer(good, Family::KXC, 2 << 8 | 0x13);
    QByteArray badSum = ParamFile::ToBytes(good);
    // Only the sum byte is changed, so the length is still right and the sum is the one reason
    // left to refuse it.
    badSum[259] = char(badSum[259] + 1);
    const struct {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"exact", ParamFile::ToBytes(good), true},
        {"259 bytes", ParamFile::ToBytes(good).left(259), false},
        {"261 bytes", ParamFile::ToBytes(good) + '\0', false},
        {"empty", QByteArray(), false},
        {"bad sum", badSum, false},
    };
    for (const auto& c : cases) {
        // The target starts as a filled image of another family, so even a partial overwrite by a
        // refused file would differ from the copy taken before.
        ParamImage target = Image('A', 1, 0);
        const ParamImage before = target;
        QString error;
        EXPECT_EQ(ParamFile::FromBytes(c.bytes, target, &error), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(target, good) << c.name;
        } else {
            EXPECT_EQ(error, msg::MsgFileContentError) << c.name;
            EXPECT_EQ(target, before) << c.name;
        }
    }
}

// A value a controller cannot hold in a value box's register (SV 7FFFH) is
// refused at load with the item named; registers outside the page's boxes
// and the family-free checks of another model are left to the download.
TEST(ParamFile, ValuesOutsideTheDisplayDigitsAreRefused)
{
    // All other words stay zero, which leaves the SV as the only value that can be refused.
    ParamImage kxb{};
    ParamFile::SetTrailer(kxb, Family::KXB, 0x0150);
    SetWord(kxb, 24, 0x7FFF);  // SV, written to 4701H
    ParamImage target = Image('A', 1, 0);
    const ParamImage before = target;
    QString error;
    EXPECT_FALSE(ParamFile::FromBytes(ParamFile::ToBytes(kxb), target, &error));
    EXPECT_TRUE(error.startsWith(msg::MsgFileContentError + QLatin1Char(' '))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("(register 4701H) holds 32767 (7FFFH)"))) << error.toStdString();
    EXPECT_EQ(target, before);

    // The edges load; a KX3 word of its own (not a page box) may hold any word.
    SetWord(kxb, 24, 19999);
    EXPECT_TRUE(ParamFile::FromBytes(ParamFile::ToBytes(kxb), target, &error)) << error.toStdString();
    // Stored as B1E1H and read back as a signed word; taken as unsigned it would be 45537 and far
    // outside the digits.
    SetWord(kxb, 24, uint16_t(-19999));
    EXPECT_TRUE(ParamFile::FromBytes(ParamFile::ToBytes(kxb), target, &error)) << error.toStdString();
    ParamImage kx3{};
    ParamFile::SetTrailer(kx3, Family::KX3, 0x0100);
    SetKx3Word(kx3, 40, 0x7FFF);
    EXPECT_TRUE(ParamFile::CheckValues(kx3, Family::KX3).isEmpty());
    // The same buffer checked for another family names that family's item.
    ParamImage forKxc{};
    // No trailer is set here: CheckValues goes by the family passed to it, and byte 24 stands for
    // 4701H in a KXC image too.
    SetWord(forKxc, 24, 0x8000);
    EXPECT_TRUE(ParamFile::CheckValues(forKxc, Family::KXC).contains(QLatin1String("(register 4701H) holds -32768 (8000H)")));
}

// Each value is checked against the control the page has for it: a value
// box takes five display digits, a list only the words its items write.
// KX3 words count by the page register they stand for, so its SV at 1001H
// is a value box like the others' 4701H.
TEST(ParamFile, ValuesBeyondTheirBoxOrListAreRefusedNamingThem)
{
    struct Case {
        const char* name;
        int model;
        int at;     // byte (word for a KX3) index
        int value;
        const char* refused;  // empty: the file loads
    };
    // Most rows sit on either side of a limit: 19 loads and 20 is refused for the KX3 input, 17
    // and 18 do the same for the KXB. The lock rows cross over: Not SV is 2 on a KX3 and 11 on a
    // KXB, and each family refuses the other's number.
    const Case cases[] = {
        {"KX3 SV beyond the digits", 'G', 0, 0x7FFF, "Word 0 (register 1001H) holds 32767 (7FFFH); a controller takes"},
        {"KX3 SV at the edge", 'G', 0, 19999, ""},
        {"KX3 input past InputG", 'G', 3, 20, "Word 3 (register 1004H) holds 20 (0014H); its list offers"},
        {"KX3 last input", 'G', 3, 19, ""},
        {"KX3 lock as the others write it", 'G', 9, 11, "Word 9 (register 100AH) holds 11"},
        {"KX3 lock Not SV", 'G', 9, 2, ""},
        {"KX3 negative alarm mode", 'G', 10, 0xFFFF, "Word 10 (register 100BH) holds -1 (FFFFH)"},
        {"KX3 event mode past its list", 'G', 88, 5, "Word 88 (register 111CH) holds 5"},
        {"KXB input past InputB", 'B', 14, 18, "Item 1 (register 4718H) holds 18 (0012H); its list offers"},
        {"KXB last input", 'B', 14, 17, ""},
        {"KXB lock Not SV", 'B', 13, 11, ""},
        {"KXB lock as a KX3 writes it", 'B', 13, 2, "Item 7 (register 471EH) holds 2 (0002H); its list offers 0,1,11."},
        {"KXB alarm mode past its list", 'B', 16, 14, "Item 9 (register 4720H) holds 14"},
        {"KXA control method past its list", 'A', 13, 4, "Item 2 (register 4711H) holds 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamImage image{};
        ParamFile::SetTrailer(image, FamilyFromLetter(c.model), c.model == 'A' ? 0x0300 : 0x0150);
        if (c.model == 'G')
            SetKx3Word(image, c.at, c.value);
        else
            image[c.at] = uint8_t(c.value);
        // The other families' cases set a single byte, so their values must stay below 256; a KX3
        // case sets a whole word and can hold FFFFH for -1.
        ParamImage loaded{};
        QString error;
        const bool ok = ParamFile::FromBytes(ParamFile::ToBytes(image), loaded, &error);
        if (*c.refused == 0) {
            EXPECT_TRUE(ok) << error.toStdString();
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.startsWith(msg::MsgFileContentError)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.refused))) << error.toStdString();
    }
}

TEST(ParamFile, LoadReportsWhatWentWrong)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.par"));
    const QString shortFile = dir.filePath(QStringLiteral("short.par"));
    ParamImage kx3{};
    ParamFile::SetTrailer(kx3, Family::KX3, 1 << 8 | 0x02);
    // Must succeed before the table runs, since its first row loads this file.
    ASSERT_TRUE(ParamFile::Save(good, kx3));
    QFile f(shortFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(259, 'x'));
    // Closing flushes the buffered bytes; without it Load could find a shorter file than the 259
    // bytes meant here, one less than a whole image.
    f.close();

    // Separates a file that opens but has the wrong content from a path that can't be opened at
    // all; a folder counts as the latter. A good load leaves both texts empty.
    const struct {
        QString path;
        bool ok;
        QString text, caption;
    } cases[] = {
        {good, true, {}, {}},
        {shortFile, false, msg::MsgFileContentError, msg::CapFileError},
        {dir.filePath(QStringLiteral("missing.par")), false, msg::MsgFileOpenError, msg::CapFileError},
        {dir.path(), false, msg::MsgFileOpenError, msg::CapFileError},
    };
    for (const auto& c : cases) {
        ParamImage b{};
        QString text, caption;
        EXPECT_EQ(ParamFile::Load(c.path, b, &text, &caption), c.ok) << qPrintable(c.path);
        EXPECT_EQ(text, c.text) << qPrintable(c.path);
        EXPECT_EQ(caption, c.caption) << qPrintable(c.path);
    }
}

TEST(ParamFile, FailedSaveKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.par"));
    // Loadable rather than Image, because the file is read back below and Load also checks the
    // values.
    const ParamImage first = Loadable('B', 1, 0x50);
    ASSERT_TRUE(ParamFile::Save(path, first));
    EXPECT_EQ(QFileInfo(path).size(), 260);

    // A path that is a folder is refused.
    QString reason;
    EXPECT_FALSE(ParamFile::Save(dir.path(), first, &reason));
    EXPECT_FALSE(reason.isEmpty());

    // A read-only folder: nothing can be created beside the file (root may
    // write anyway, so only check what is checkable).
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    // A different family and version, so the comparison with the first image would notice if this
    // save had replaced the file. The result is kept instead of asserted, so that the folder's
    // mode is restored whatever happened.
    const bool refused = !ParamFile::Save(path, Loadable('C', 2, 0));
    // Gives write permission back so that QTemporaryDir can delete the folder's content at the
    // end.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ParamImage back{};
    ASSERT_TRUE(ParamFile::Load(path, back));
    if (geteuid() != 0) {
        EXPECT_TRUE(refused);
        EXPECT_EQ(back, first);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST(DownloadPlan, KxbRangeClampsWhenBit4IsSet)
{
    ParamImage b = Image('B', 1, 0x50);
    // Family, controller version and option bits, in that order; the plan is built for this
    // controller and not only from the image's own trailer.
    DownloadPlan::Target t{Family::KXB, 0x0150, 0};
    const struct {
        int b12, high, low;  // image values
        int sentHigh, sentLow;
    } cases[] = {
        {0x10, 12000, 0xFC00, 9999, 0xFC19},
        {0x10, 5000, 0xFFF6, 5000, 0xFFF6},
        {0x00, 12000, 0xFC00, 12000, 0xFC00},
    };
    // With 10H set in byte 12 the range is held to -999..9999: 12000 becomes 9999, and FC00H
    // (-1024) becomes FC19H (-999). Values already inside, such as 5000 and FFF6H (-10), pass
    // unchanged, and without the bit nothing is clamped.
    for (const auto& c : cases) {
        b[12] = uint8_t(c.b12);
        SetWord(b, 20, c.high);
        SetWord(b, 22, c.low);
        EXPECT_EQ(DownloadPlan::Build(b, t, 13).reg, 0x4704);
        EXPECT_EQ(DownloadPlan::Build(b, t, 13).value, c.sentHigh) << c.high;
        EXPECT_EQ(DownloadPlan::Build(b, t, 14).reg, 0x4705);
        EXPECT_EQ(DownloadPlan::Build(b, t, 14).value, c.sentLow) << c.low;
    }
    const auto items = DownloadPlan::Items(b, t);
    ASSERT_EQ(items.size(), 99u);
    // Byte 12 is still 0 from the last case above, so the value is 1: bit 7 is masked off and bit
    // 0 is forced on.
    EXPECT_EQ(items[0].value, (b[12] & 0x7F) | 1);
    EXPECT_EQ(items[38].reg, 0x474C);
    // A stream item carries its byte index in the high half and the data in the low half. Byte 124
    // holds 67H, so 7C67H is sent.
    EXPECT_EQ(items[38].value, 124 << 8 | b[124]);
    EXPECT_TRUE(items[38].stream);
    EXPECT_EQ(items[58].value, 180 << 8 | b[180]);
    EXPECT_EQ(items[97].value, 219 << 8 | b[219]);
    EXPECT_EQ(items[98].reg, 0x4726);
    // Items 38 to 97 are the 60 stream items; the ordinary 4726H follows them as the last one.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const DownloadItem& i) { return i.stream; }), 60);
}

TEST(DownloadPlan, KxcSecondOutputItemsAndKxaLockItem)
{
    ParamImage c = Image('C', 2, 0);
    // Byte 15 decides whether the two second-output items are appended: 1 gives 25 items, 2 gives
    // 27 with the extra pair at the end.
    c[15] = 1;
    EXPECT_EQ(DownloadPlan::Items(c, {Family::KXC, 0x0200, 0}).size(), 25u);
    c[15] = 2;
    const auto all = DownloadPlan::Items(c, {Family::KXC, 0x0200, 0});
    ASSERT_EQ(all.size(), 27u);
    EXPECT_EQ(all[25].reg, 0x4702);
    EXPECT_EQ(all[26].reg, 0x4703);
    EXPECT_EQ(all[26].value, c[102] << 8 | c[103]);

    // The lock item needs both a buffer of major 3 and a controller from version 3.20 on. Major 2
    // fails on the first count, controller 3.19 on the second.
    const struct {
        int bufferMajor, controllerVersion;
        bool lockWritten;
    } kxa[] = {{2, 0x0320, false}, {3, 0x0320, true}, {3, 0x0319, false}, {3, 0x0400, true}};
    for (const auto& k : kxa) {
        const ParamImage a = Image('A', k.bufferMajor, 0x20);
        const auto items = DownloadPlan::Items(a, {Family::KXA, k.controllerVersion, 0});
        EXPECT_EQ(Find(items, 0x4731) != nullptr, k.lockWritten) << k.bufferMajor << " " << k.controllerVersion;
        EXPECT_EQ(items.size(), k.lockWritten ? 21u : 20u);
        // 471AH closes the list with or without the lock item, and sends only bit 0 of byte 10: 73
        // gives 1.
        EXPECT_EQ(items.back().reg, 0x471A);
        EXPECT_EQ(items.back().value, a[10] & 1);
    }
}

TEST(DownloadPlan, Kx3SkipRules)
{
    ParamImage g{};
    ParamFile::SetTrailer(g, Family::KX3, 0x0102);
    // Word n holds 10 + n, so a value in the plan can be traced to its word; the words that steer
    // the skipping are set by hand below.
    for (int n = 0; n < 108; ++n)
        SetKx3Word(g, n, 10 + n);
    SetKx3Word(g, 0, 50);    // SV within the range words 1 and 2
    SetKx3Word(g, 1, 100);
    SetKx3Word(g, 2, 0);
    SetKx3Word(g, 3, 1);
    SetKx3Word(g, 4, 2);
    SetKx3Word(g, 92, 0);
    const DownloadPlan::Target t{Family::KX3, 0x0102, 0};
    const auto base = DownloadPlan::Items(g, t);
    // Always skipped: 23..26, 29, 34, 41..46, 48..56, 81..87, 101..103.
    EXPECT_EQ(base.size(), 108u - 4 - 2 - 6 - 9 - 7 - 3);
    const auto regs = Registers(base);
    EXPECT_EQ(regs[0], 0x1004);
    // 103AH is word 57's register (1001H + 57), but it is also sent early, right after word 3.
    EXPECT_EQ(regs[1], 0x103A);
    EXPECT_EQ(std::count(regs.begin(), regs.end(), 0x1005), 0) << "word 4 is never written";
    // Word 63 sits at 1100H + 3 and goes out with its low two bits only: 73 & 3 = 1.
    EXPECT_EQ(Find(base, 0x1103)->value, (10 + 63) & 3);

    ParamImage w92 = g;
    // A 2 in word 92 drops the SV and the early 103AH, while word 57's own item stays in its
    // place.
    SetKx3Word(w92, 92, 2);
    const auto r92 = Registers(DownloadPlan::Items(w92, t));
    EXPECT_EQ(std::count(r92.begin(), r92.end(), 0x1001), 0);
    EXPECT_EQ(std::count(r92.begin(), r92.end(), 0x103A), 1) << "only the later item 57";
    EXPECT_NE(r92[0], 0x103A);

    ParamImage w93 = g;
    // Word 93 is register 1121H. Out of range it is left out of the plan, not clamped as the KXB
    // range is: 1500 and -1000 vanish, -999 is sent.
    SetKx3Word(w93, 93, 1500);
    EXPECT_EQ(Find(DownloadPlan::Items(w93, t), 0x1121), nullptr);
    SetKx3Word(w93, 93, -1000 & 0xFFFF);
    EXPECT_EQ(Find(DownloadPlan::Items(w93, t), 0x1121), nullptr);
    SetKx3Word(w93, 93, -999 & 0xFFFF);
    EXPECT_EQ(Find(DownloadPlan::Items(w93, t), 0x1121)->value, -999 & 0xFFFF);

    ParamImage w3 = g;  // W[92] = 3 without option bit 1 skips item 92
    SetKx3Word(w3, 92, 3);
    EXPECT_EQ(Find(DownloadPlan::Items(w3, t), 0x1100 + 32), nullptr);
    // The third field 2 is option bit 1, which brings word 92's register 1120H back.
    EXPECT_NE(Find(DownloadPlan::Items(w3, {Family::KX3, 0x0102, 2}), 0x1100 + 32), nullptr);
}
