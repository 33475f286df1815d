// An upload from one simulated controller followed by a download to another
// reproduces the parameters. The download sequences below are the program's
// item tables, written out independently of the simulator's image layout.
#include "SimTestClient.h"

#include "codec/KxConstants.h"

#include <gtest/gtest.h>
#include <array>
#include <set>

using namespace kx;
using namespace kx::test;

namespace {

// One register write of a download. With unlock set, download() writes the unlock word just before
// it.
struct Item {
    int reg;
    int value;
    bool unlock = false;
};

using Image = std::array<uint8_t, 256>;

// Joins two image bytes, high byte first: 05 DC gives 1500. The result is 0 to 65535; negative
// values stay in their 16-bit form, which is how they are written back.
int Word(const Image& b, int i) { return b[i] << 8 | b[i + 1]; }

std::vector<Item> KxaItems(const Image& b)
{
    // Bit 0 of the option word is forced on here; its real value follows as the last item, through
    // 0x471A.
    std::vector<Item> v = {{0x470F, (b[10] & 0x0F) | 1}, {0x4710, b[12]}, {0x4711, b[13]}, {0x4712, b[28]},
                           {0x4713, b[30]}, {0x470E, b[29]}, {0x4715, b[14]}, {0x4716, b[15]}};
    // Registers 0x4701 to 0x4705 come from bytes 0 to 9. The second loop goes on at 0x4706 with
    // byte 16, as bytes 10 to 15 hold single-byte values.
    for (int p = 8; p <= 12; ++p)
        v.push_back({0x4701 + (p - 8), Word(b, 2 * (p - 8))});
    const int words[6] = {16, 18, 20, 22, 24, 26};
    for (int p = 13; p <= 18; ++p)
        v.push_back({0x4701 + (p - 8), Word(b, words[p - 13])});
    v.push_back({0x4731, b[11]});  // major 3 buffer to a 3.20 controller
    v.push_back({0x471A, b[10] & 1});
    return v;
}

std::vector<Item> KxbItems(const Image& b)
{
    // Bit 7 is masked out and bit 0 forced on, so 0x4717 may differ from the source; the real bit
    // 0 is written last, through 0x4726.
    std::vector<Item> v = {{0x4717, (b[12] & 0x7F) | 1}};
    // Entry i feeds register 0x4718 + i, so the order is that of the registers, not of the image:
    // 0x471B, for instance, takes byte 48.
    const int bytes[11] = {14, 15, 19, 48, 49, 50, 13, 51, 16, 17, 18};
    for (int i = 0; i < 11; ++i)
        v.push_back({0x4718 + i, b[bytes[i]]});
    v.push_back({0x4701, Word(b, 24)});
    v.push_back({0x4704, Word(b, 20)});
    v.push_back({0x4705, Word(b, 22)});
    for (int i = 0; i < 6; ++i)
        v.push_back({0x4706 + i, Word(b, 2 * i)});
    // Not in rising order: 0x4711 and 0x4712 take the words at 40 and 42, 0x4713 and 0x4714 those
    // at 36 and 38.
    const int pid[9] = {26, 28, 30, 32, 34, 40, 42, 36, 38};
    for (int i = 0; i < 9; ++i)
        v.push_back({0x470C + i, Word(b, pid[i])});
    // Byte 14 is the value of 0x4718. From 13 up the setting has its own byte 52; below that it is
    // bit 4 of the option byte.
    v.push_back({0x1017, b[14] >= 13 ? b[52] : ((b[12] & 0x10) ? 1 : 0)});
    // The word at 179 has an odd index: 0x101C covers bytes 179 and 180, and byte 180 goes out
    // once more, with the same value, in the second byte loop.
    const int w[7] = {100, 104, 106, 108, 179, 110, 112};
    for (int i = 0; i < 7; ++i)
        v.push_back({0x1018 + i, Word(b, w[i])});
    // Bytes sent one at a time carry their index in the high half: index 130 with 0x55 is written
    // as 0x8255.
    for (int k = 124; k <= 143; ++k)
        v.push_back({0x474C, k << 8 | b[k], true});
    for (int k = 180; k <= 219; ++k)
        v.push_back({0x474C, k << 8 | b[k], true});
    v.push_back({0x4726, b[12] & 1});
    return v;
}

std::vector<Item> KxcItems(const Image& b)
{
    std::vector<Item> v = {{0x4717, (b[12] & 0x7F) | 1}};
    const int bytes[5] = {14, 15, 54, 48, 49};
    for (int i = 0; i < 5; ++i)
        v.push_back({0x4718 + i, b[bytes[i]]});
    v.push_back({0x471F, b[55]});
    v.push_back({0x4720, b[16]});
    v.push_back({0x4721, b[17]});
    v.push_back({0x4701, Word(b, 24)});
    const int w[6] = {20, 22, 0, 2, 4, 6};
    for (int i = 0; i < 6; ++i)
        v.push_back({0x4704 + i, Word(b, w[i])});
    const int pid[9] = {26, 28, 30, 32, 34, 40, 42, 36, 38};
    for (int i = 0; i < 9; ++i)
        v.push_back({0x470C + i, Word(b, pid[i])});
    // Byte 15 is the value of 0x4719. Only when it is 2 do the two extra words go out, which makes
    // 27 items instead of 25.
    if (b[15] == 2) {
        v.push_back({0x4702, Word(b, 100)});
        v.push_back({0x4703, Word(b, 102)});
    }
    return v;
}

// Turns the 108 words into writes, each to the register it was read from: words 0 to 59 belong to
// 0x1001 up, 60 to 107 to 0x1100 up. Only the order differs, and some words are left out.
std::vector<Item> Kx3Items(const std::array<int16_t, 108>& W)
{
    std::vector<Item> v;
    for (int p = 0; p < 108; ++p) {
        // Changing p inside the body skips words: the index landed on is written in the same pass.
        // At 23, p becomes 27, so 23 to 26 are not sent.
        if (p == 1 && (W[92] >= 2 || W[3] >= 15)) p = 2;
        else if (p == 4 && (W[0] > W[1] || W[0] < W[2] || W[92] >= 2)) p = 5;
        else if (p == 17 && W[4] != 2) p = 19;
        else if (p == 23) p = 27;
        else if (p == 29 || p == 34) p += 1;
        else if (p == 41) p = 47;
        else if (p == 48) p = 57;
        else if (p == 57 && W[3] >= 15) p = 58;
        else if (p == 59 && W[59] == 0) p = 60;
        else if (p == 81) p = 88;
        else if (p == 101) p = 104;
        else if ((p == 93 || p == 94) && (W[p] > 999 || W[p] < -999)) p += 1;
        int reg, value = uint16_t(W[p]);
        // The first five positions are reordered so that word 0, the SV, follows words 1 and 2,
        // its upper and lower limit. The chain above leaves it out if it lies outside them.
        if (p == 0) reg = 0x1004, value = uint16_t(W[3]);
        else if (p == 1) reg = 0x103A, value = uint16_t(W[57]);
        else if (p == 2) reg = 0x1002, value = uint16_t(W[1]);
        else if (p == 3) reg = 0x1003, value = uint16_t(W[2]);
        else if (p == 4) reg = 0x1001, value = uint16_t(W[0]);
        else if (p <= 57) reg = 0x1001 + p;
        else if (p == 58) reg = 0x103C, value = uint16_t(W[59]);
        else if (p == 59) reg = 0x103B, value = uint16_t(W[58]);
        else reg = 0x1100 + (p - 60), value = p == 63 ? (W[p] & 3) : value;
        v.push_back({reg, value});
    }
    return v;
}

struct TransferBus : ::testing::Test {
    SimBus bus;
    SimTestClient m {bus, Line("9600-7E1-ASCII")};
    void SetUp() override { bus.setWireTime(false); }

    // Reads one register 256 times; each answer holds a byte index in its high half and the byte
    // in its low half. It uses EXPECT throughout because the ASSERT macros need a function
    // returning void.
    Image upload(int addr, int reg, bool unlock)
    {
        Image img {};
        if (unlock)
            EXPECT_EQ(m.write(addr, reg == 0x472F ? 0x471B : 0x472A, UnlockWord), 0);
        std::set<int> seen;
        for (int i = 0; i < 256; ++i) {
            const auto w = m.readWord(addr, reg);
            EXPECT_TRUE(w);
            // The index decides the place, so reading may start anywhere: 0x8255 puts 0x55 at 130.
            img[size_t(*w >> 8)] = uint8_t(*w);
            seen.insert(*w >> 8);
        }
        // 256 different indexes in 256 reads means that each byte came exactly once and no zero in
        // img is a gap.
        EXPECT_EQ(seen.size(), 256u);
        return img;
    }

    void download(int addr, const std::vector<Item>& items, int unlockReg = 0x472A)
    {
        for (const Item& it : items) {
            // The unlock is repeated before each such item, not sent once for the whole download.
            if (it.unlock)
                ASSERT_EQ(m.write(addr, unlockReg, UnlockWord), 0);
            ASSERT_EQ(m.write(addr, it.reg, it.value), 0) << std::hex << it.reg << " <- " << it.value;
        }
    }

    void set(int addr, std::initializer_list<std::pair<int, int>> regs)
    {
        for (auto [r, v] : regs)
            ASSERT_EQ(m.write(addr, r, v), 0) << std::hex << r;
    }
};

TEST_F(TransferBus, KxbImageRoundTrips)
{
    bus.addController(Unit(1, SimFamily::KXB));
    bus.addController(Unit(2, SimFamily::KXB));
    set(1, {{0x4701, 1500}, {0x4705, 0xFE0C}, {0x4706, 80}, {0x470B, 0xFFF6}, {0x470C, 123}, {0x470D, 300},
            {0x4718, 3}, {0x4719, 1}, {0x471A, 2}, {0x471B, 15}, {0x471E, 11}, {0x471F, 2}, {0x4722, 7},
            {0x4711, 250}, {0x4712, 0xFFEC}, {0x1018, 1234}, {0x101C, 0x0203}});
    // One byte from each range that KxbItems sends byte by byte, 124 to 143 and 180 to 219.
    for (auto [k, val] : {std::pair{130, 0x55}, {200, 0x66}}) {
        ASSERT_EQ(m.write(1, 0x472A, UnlockWord), 0);
        ASSERT_EQ(m.write(1, 0x474C, k << 8 | val), 0);
    }
    const Image src = upload(1, 0x474C, false);
    EXPECT_EQ(src[130], 0x55);
    EXPECT_EQ(Word(src, 24), 1500);
    download(2, KxbItems(src));
    const Image dst = upload(2, 0x474C, false);
    // 0x474C is left out because it is the stream, not a setting, and 0x4717 because KxbItems
    // alters two of its bits.
    for (const Item& it : KxbItems(src))
        if (it.reg != 0x474C && it.reg != 0x4717)
            EXPECT_EQ(bus.find(2)->peek(uint16_t(it.reg)).value(), bus.find(1)->peek(uint16_t(it.reg)).value())
                << std::hex << it.reg;
    // Bytes 130 and 200 travelled singly, 12 is the option byte put together from two writes, and
    // 179 and 180 hold the word at the odd index.
    for (int k : {130, 200, 12, 13, 14, 179, 180})
        EXPECT_EQ(dst[k], src[k]) << k;
}

TEST_F(TransferBus, KxbByteWriteNeedsTheUnlock)
{
    bus.addController(Unit(1, SimFamily::KXB));
    EXPECT_EQ(m.write(1, 0x474C, 130 << 8 | 0x55), 4);
    // A byte that stands for a register changes the register.
    ASSERT_EQ(m.write(1, 0x472A, UnlockWord), 0);
    // Index 14 with value 5, written as 0x0E05.
    ASSERT_EQ(m.write(1, 0x474C, 14 << 8 | 5), 0);
    EXPECT_EQ(m.readWord(1, 0x4718), 5);
}

TEST_F(TransferBus, KxcImageRoundTrips)
{
    bus.addController(Unit(1, SimFamily::KXC));
    bus.addController(Unit(2, SimFamily::KXC));
    set(1, {{0x4719, 2}, {0x4701, 800}, {0x4702, 345}, {0x4703, 123}, {0x471A, 1}, {0x471F, 0},
            {0x4707, 33}, {0x4713, 22}});
    const Image src = upload(1, 0x474C, false);
    download(2, KxcItems(src));
    for (const Item& it : KxcItems(src))
        if (it.reg != 0x4717)
            EXPECT_EQ(bus.find(2)->peek(uint16_t(it.reg)).value(), bus.find(1)->peek(uint16_t(it.reg)).value())
                << std::hex << it.reg;
    // Confirms that the two words depending on 0x4719 = 2, set above, were part of the trip.
    EXPECT_EQ(KxcItems(src).size(), 27u);
}

TEST_F(TransferBus, KxaImageNeedsTheUnlockAndRoundTrips)
{
    bus.addController(Unit(1, SimFamily::KXA));
    bus.addController(Unit(2, SimFamily::KXA));
    set(1, {{0x4701, 2000}, {0x4706, 6000}, {0x4708, 55}, {0x470B, 7}, {0x4710, 3}, {0x4711, 1},
            {0x4718, 2}, {0x4715, 5}});
    // Both locks the page writes ("lock all" 1, "not SV" 11) survive the trip.
    for (int lock : {1, 11}) {
        SCOPED_TRACE(lock);
        set(1, {{0x4731, lock}});
        const Image src = upload(1, 0x472F, true);
        // KxaItems has no item for 0x4718; its 2 reaches the other controller in bits 2 and 3 of
        // the option word, so 0x4718 is among the registers compared below.
        EXPECT_EQ((src[10] >> 2) & 3, 2);  // heat/cool travels in the option word
        download(2, KxaItems(src), 0x471B);
        for (int reg : {0x4701, 0x4706, 0x4708, 0x470B, 0x4710, 0x4711, 0x4718, 0x4731, 0x4715, 0x471A})
            EXPECT_EQ(bus.find(2)->peek(uint16_t(reg)), bus.find(1)->peek(uint16_t(reg))) << std::hex << reg;
    }
}

TEST_F(TransferBus, KxaKeepsItsLockInTheFormItReportsAndTheImageCarriesTheIndex)
{
    bus.addController(Unit(1, SimFamily::KXA));
    struct Case {
        int written, exception, stored, imageByte;
    };
    // The order counts: the accepted 0 comes before the refused values, so a stored 0 after them
    // shows that they changed nothing. The image byte can be written back as it is: index 2 is
    // stored as 4, just like 11.
    const Case cases[] = {{1, 0, 2, 1}, {11, 0, 4, 2}, {2, 0, 4, 2}, {0, 0, 0, 0},
                          {3, 3, 0, 0}, {4, 3, 0, 0}, {12, 3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(m.write(1, 0x4731, c.written), c.exception);
        EXPECT_EQ(m.readWord(1, 0x4731), c.stored);
        EXPECT_EQ(upload(1, 0x472F, true)[11], c.imageByte);
    }
}

TEST_F(TransferBus, Kx3ParameterWordsRoundTrip)
{
    bus.addController(Unit(1, SimFamily::KX3));
    bus.addController(Unit(2, SimFamily::KX3));
    set(1, {{0x4704, 5000}, {0x4701, 2500}, {0x4718, 2}, {0x4720, 9}, {0x470C, 150}, {0x1100, 1010},
            {0x1108, 5}, {0x1121, 50}, {0x112E, 9000}, {0x103B, 7}, {0x103C, 3}});
    std::array<int16_t, 108> W {};
    for (int n = 0; n < 108; ++n) {
        const int reg = n < 60 ? 0x1001 + n : 0x1100 + (n - 60);
        const auto w = m.readWord(1, reg);
        ASSERT_TRUE(w) << std::hex << reg;
        // Signed, because Kx3Items compares words with limits that can be negative.
        W[size_t(n)] = int16_t(*w);
    }
    EXPECT_EQ(W[0], 2500);  // word 0 is the SV
    download(2, Kx3Items(W));
    for (const Item& it : Kx3Items(W))
        EXPECT_EQ(bus.find(2)->peek(uint16_t(it.reg)), bus.find(1)->peek(uint16_t(it.reg))) << std::hex << it.reg;
    // The SV went out as word 0 to 0x1001 and must show up at 0x4701 too, so both addresses reach
    // the same value.
    EXPECT_EQ(bus.find(2)->peek(0x4701), 2500);
}

}  // namespace
