/*
 * Translates item numbers into register writes, taking the values from a parameter buffer by the
 * rules of the controller's family. Build checks the number and passes it to the family's
 * function, which may answer with a later item than the one asked for; that is how items are
 * skipped. Items walks the plan from 0 and goes on after the index it got back, until an index
 * reaches Total.
 */
#include "monitor/params/DownloadPlan.h"

#include "monitor/link/SlotState.h"

namespace kx {

namespace {

// Byte order differs by family. For bytes 0x12 0x34 at the start of the buffer, word(0) is 0x1234
// but w(0) is 0x3412. word and sword take a byte offset, w a word number. The struct only refers
// to the buffer, which must outlive it.
struct Plan {
    const ParamImage& b;
    int word(int i) const { return b[i] << 8 | b[i + 1]; }
    int sword(int i) const { return int16_t(uint16_t(word(i))); }
    int w(int n) const { return ParamFile::Kx3Word(b, n); }
};

// The mask turns a negative value into its 16-bit form: -999 is sent as 0xFC19.
DownloadItem Item(int p, int reg, int value, bool stream = false)
{
    return DownloadItem{p, reg, value & 0xFFFF, stream};
}

// Item 0 sends the low four bits of byte 10 with bit 0 forced on; the real bit 0 goes out last, in
// item 20. With 0x0A in byte 10, item 0 carries 0x0B and item 20 carries 0.
DownloadItem Kxa(const Plan& x, const DownloadPlan::Target& t, int p)
{
    const ParamImage& b = x.b;
    // The lock item exists from firmware 3.20 on, and only a major-3 buffer
    // carries it.
    if (p == 19 && !(b[257] == 3 && t.firmwareVersion >= 0x0320))
        p = 20;
    static const int bytes[8][2] = {{0x470F, 10}, {0x4710, 12}, {0x4711, 13}, {0x4712, 28},
                                    {0x4713, 30}, {0x470E, 29}, {0x4715, 14}, {0x4716, 15}};
    if (p == 0)
        return Item(p, 0x470F, (b[10] & 0x0F) | 1);
    if (p < 8)
        return Item(p, bytes[p][0], b[bytes[p][1]]);
    if (p <= 12)
        return Item(p, 0x4701 + (p - 8), x.word(2 * (p - 8)));
    // The registers carry on from item 12 without a gap, but the buffer offset jumps from 8 to 16,
    // because single bytes lie between.
    if (p <= 18)
        return Item(p, 0x4701 + (p - 8), x.word(16 + 2 * (p - 13)));
    if (p == 19)
        return Item(p, 0x4731, b[11]);
    return Item(p, 0x471A, b[10] & 1);
}

DownloadItem Kxb(const Plan& x, int p)
{
    const ParamImage& b = x.b;
    // While this bit is set, item 13 is capped at 9999 and item 14 is kept from falling below
    // -999. A word of 12000 at offset 20 is then sent as 9999.
    const bool limited = b[12] & 0x10;
    static const int bytes[11] = {14, 15, 19, 48, 49, 50, 13, 51, 16, 17, 18};
    // Offsets are listed in register order, which is not buffer order: item 26 sends offset 40 to
    // 0x4711, item 28 offset 36 to 0x4713.
    static const int pid[9] = {26, 28, 30, 32, 34, 40, 42, 36, 38};
    static const int extra[7] = {100, 104, 106, 108, 179, 110, 112};
    if (p == 0)
        return Item(p, 0x4717, (b[12] & 0x7F) | 1);
    if (p <= 11)
        return Item(p, 0x4718 + (p - 1), b[bytes[p - 1]]);
    if (p == 12)
        return Item(p, 0x4701, x.word(24));
    if (p == 13)
        return Item(p, 0x4704, limited ? std::min(x.sword(20), 9999) : x.word(20));
    if (p == 14)
        return Item(p, 0x4705, limited ? std::max(x.sword(22), -999) : x.word(22));
    if (p <= 20)
        return Item(p, 0x4706 + (p - 15), x.word(2 * (p - 15)));
    if (p <= 29)
        return Item(p, 0x470C + (p - 21), x.word(pid[p - 21]));
    if (p == 30)
        return Item(p, 0x1017, b[14] >= 13 ? b[52] : (limited ? 1 : 0));
    if (p <= 37)
        return Item(p, 0x1018 + (p - 31), x.word(extra[p - 31]));
    if (p <= 97) {
        // These items share one register, so the buffer offset travels in the high byte and the
        // data in the low byte. Item 38 covers offset 124; with 5 stored there it sends 0x7C05.
        // Items 38 to 57 cover offsets 124 to 143, items 58 to 97 offsets 180 to 219.
        const int k = p <= 57 ? p + 86 : p + 122;
        return Item(p, 0x474C, k << 8 | b[k], true);
    }
    return Item(p, 0x4726, b[12] & 1);
}

// Answering item 25 with index 27, the family's total, ends the walk in Items and so drops item 26
// too.
DownloadItem Kxc(const Plan& x, int p)
{
    const ParamImage& b = x.b;
    // Items 25 and 26 belong to the second output's type 2 only.
    if (p == 25 && b[15] != 2)
        return Item(27, 0, 0);
    static const int pid[9] = {26, 28, 30, 32, 34, 40, 42, 36, 38};
    static const int bytes[8] = {14, 15, 54, 48, 49, 55, 16, 17};
    if (p == 0)
        return Item(p, 0x4717, (b[12] & 0x7F) | 1);
    if (p <= 5)
        return Item(p, 0x4718 + (p - 1), b[bytes[p - 1]]);
    if (p <= 8)
        return Item(p, 0x471F + (p - 6), b[bytes[p - 1]]);
    if (p == 9)
        return Item(p, 0x4701, x.word(24));
    if (p <= 15) {
        static const int words[6] = {20, 22, 0, 2, 4, 6};
        return Item(p, 0x4704 + (p - 10), x.word(words[p - 10]));
    }
    if (p <= 24)
        return Item(p, 0x470C + (p - 16), x.word(pid[p - 16]));
    return Item(p, 0x4702 + (p - 25), x.word(100 + 2 * (p - 25)));
}

// Returns the item to build in place of p, or p itself. Some jumps are fixed, such as 23 to 27;
// others depend on buffer words. Item 4, for instance, is passed over when W(0) lies outside W(2)
// to W(1). The words are signed, so negative limits compare correctly.
int Kx3Skip(const Plan& x, const DownloadPlan::Target& t, int p)
{
    auto W = [&](int n) { return x.w(n); };
    switch (p) {
    case 1: return (W(92) >= 2 || W(3) >= 15) ? 2 : p;
    case 4: return (W(0) > W(1) || W(0) < W(2) || W(92) >= 2) ? 5 : p;
    case 17: return W(4) != 2 ? 19 : p;
    case 23: return 27;
    case 29:
    case 34: return p + 1;
    case 41: return 47;
    case 48: return 57;
    case 57: return W(3) >= 15 ? 58 : p;
    case 59: return W(59) == 0 ? 60 : p;
    case 81: return 88;
    case 92: return (!(t.optionWord & 2) && W(92) == 3) ? 93 : p;
    case 93:
    case 94: return (W(p) > 999 || W(p) < -999) ? p + 1 : p;
    case 101: return 104;
    default: return p;
    }
}

DownloadItem Kx3(const Plan& x, const DownloadPlan::Target& t, int p)
{
    p = Kx3Skip(x, t, p);
    auto W = [&](int n) { return x.w(n); };
    // The first items are out of register order: W(1) and W(2), the bounds that Kx3Skip tests W(0)
    // against, go out before W(0) itself.
    switch (p) {
    case 0: return Item(p, 0x1004, W(3));
    case 1: return Item(p, 0x103A, W(57));
    case 2: return Item(p, 0x1002, W(1));
    case 3: return Item(p, 0x1003, W(2));
    case 4: return Item(p, 0x1001, W(0));
    case 58: return Item(p, 0x103C, W(59));
    case 59: return Item(p, 0x103B, W(58));
    default: break;
    }
    if (p <= 57)
        return Item(p, 0x1001 + p, W(p));
    // Only bits 0 and 1 are sent, the same two that Out1InvPLClick flips in this register.
    if (p == 63)
        return Item(p, 0x1100 + 3, W(p) & 3);
    return Item(p, 0x1100 + (p - 60), W(p));
}

}  // namespace

// These totals must agree with the item numbers in the family functions, whose last item is Total
// - 1. A family with total 0 has no plan, and Build then returns the end mark at once.
int DownloadPlan::Total(Family model)
{
    switch (model) {
    case Family::KXA: return 21;
    case Family::KXB: return 99;
    case Family::KXC: return 27;
    case Family::KX3: return 108;
    default: return 0;
    }
}

DownloadItem DownloadPlan::Build(const ParamImage& buffer, const Target& target, int p)
{
    const int total = Total(target.model);
    if (p < 0 || p >= total)
        return DownloadItem{total, 0, 0, false};
    const Plan x{buffer};
    switch (target.model) {
    case Family::KXA: return Kxa(x, target, p);
    case Family::KXB: return Kxb(x, p);
    case Family::KXC: return Kxc(x, p);
    default: return Kx3(x, target, p);
    }
}

// The walk goes on from the returned index, not from p: after KX3 item 23 has become 27, p + 1
// would bring back items 24 to 26.
std::vector<DownloadItem> DownloadPlan::Items(const ParamImage& buffer, const Target& target)
{
    std::vector<DownloadItem> items;
    const int total = Total(target.model);
    for (int p = 0; p < total;) {
        const DownloadItem item = Build(buffer, target, p);
        if (item.index >= total)
            break;
        items.push_back(item);
        p = item.index + 1;
    }
    return items;
}

}  // namespace kx
