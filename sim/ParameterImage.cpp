/*
 * Maps registers onto a 256-byte image through a field table that the constructor fills for one
 * family. build() lays the current register values over the stored raw bytes; writeByte() changes
 * one byte of such an image and hands the affected registers to the writer. KX3 gets an empty
 * table, so its image holds raw bytes alone.
 */
#include "ParameterImage.h"

namespace kx {

namespace {

void AddWords(std::vector<ParameterImage::Field>& f, std::initializer_list<std::pair<int, uint16_t>> l)
{
    for (auto [off, reg] : l)
        f.push_back({off, 2, reg, 0xFF});
}

void AddBytes(std::vector<ParameterImage::Field>& f, std::initializer_list<std::pair<int, uint16_t>> l)
{
    for (auto [off, reg] : l)
        f.push_back({off, 1, reg, 0xFF});
}

// The ramp/soak header of the 8-pattern layout sits at the end of the image.
void AddProgramHeader(std::vector<ParameterImage::Field>& f)
{
    f.push_back({231, 1, 0x4767, 0xFF});
    // Three runs of eight bytes fill the image exactly to byte 255. For the 8-pattern layout these
    // are the last-step, loop and link registers that RampSoakRunner reads.
    for (int p = 0; p < 8; ++p) {
        f.push_back({232 + p, 1, uint16_t(0x4768 + p), 0xFF});
        f.push_back({240 + p, 1, uint16_t(0x4770 + p), 0xFF});
        f.push_back({248 + p, 1, uint16_t(0x4778 + p), 0xFF});
    }
}

}  // namespace

ParameterImage::ParameterImage(SimFamily family)
{
    auto& f = m_fields;
    switch (family) {
    case SimFamily::KXA:
        AddWords(f, {{0, 0x4701}, {2, 0x4702}, {4, 0x4703}, {6, 0x4704}, {8, 0x4705},
                     {16, 0x4706}, {18, 0x4707}, {20, 0x4708}, {22, 0x4709}, {24, 0x470A},
                     {26, 0x470B}});
        // Only the low four bits of byte 10 come from the register; the upper four stay raw. A raw
        // 0xA0 with 3 in the register reads as 0xA3.
        f.push_back({10, 1, 0x470F, 0x0F});
        AddBytes(f, {{11, 0x4731}, {12, 0x4710}, {13, 0x4711}, {14, 0x4715}, {15, 0x4716},
                     {28, 0x4712}, {29, 0x470E}, {30, 0x4713}, {31, 0x4717}, {32, 0x470C},
                     {33, 0x470D}});
        break;
    case SimFamily::KXB:
    case SimFamily::KXC: {
        const bool b = family == SimFamily::KXB;
        AddWords(f, {{0, 0x4706}, {2, 0x4707}, {4, 0x4708}, {6, 0x4709}, {20, 0x4704},
                     {22, 0x4705}, {24, 0x4701}, {26, 0x470C}, {28, 0x470D}, {30, 0x470E},
                     {32, 0x470F}, {34, 0x4710}, {36, 0x4713}, {38, 0x4714}, {40, 0x4711},
                     {42, 0x4712}});
        f.push_back({12, 1, 0x4717, 0x7F});
        AddBytes(f, {{13, 0x471E}, {14, 0x4718}, {15, 0x4719}, {16, 0x4720}, {17, 0x4721},
                     {44, 0x4724}, {45, 0x4725}, {46, 0x4715}, {47, 0x4716}, {48, 0x471B},
                     {49, 0x471C}, {50, 0x471D}});
        if (b) {
            AddWords(f, {{8, 0x470A}, {10, 0x470B}, {100, 0x1018}, {104, 0x1019},
                         {106, 0x101A}, {108, 0x101B}, {110, 0x101D}, {112, 0x101E},
                         {179, 0x101C}});
            AddBytes(f, {{18, 0x4722}, {19, 0x471A}, {51, 0x471F}, {52, 0x1017}});
        } else {
            AddWords(f, {{100, 0x4702}, {102, 0x4703}});
            AddBytes(f, {{54, 0x471A}, {55, 0x471F}});
        }
        break;
    }
    case SimFamily::KX3:
        break;  // uploads its parameter words directly
    }
    if (family != SimFamily::KX3)
        AddProgramHeader(f);
}

std::array<uint8_t, 256> ParameterImage::build(const Reader& read) const
{
    std::array<uint8_t, 256> img = m_raw;
    for (const Field& fd : m_fields) {
        const uint16_t v = read(fd.reg);
        if (fd.width == 2) {
            img[fd.offset] = uint8_t(v >> 8);
            img[fd.offset + 1] = uint8_t(v);
        } else {
            img[fd.offset] = uint8_t((img[fd.offset] & ~fd.mask) | (v & fd.mask));
        }
    }
    return img;
}

void ParameterImage::writeByte(int index, uint8_t value, const Reader& read, const Writer& write)
{
    if (index < 0 || index > 255)
        return;
    // The image is built before the change so that the other half of a word comes from the live
    // register and not from m_raw, which may be out of date. With 0x1234 in the register, 0x56
    // written to the low byte gives 0x1256.
    std::array<uint8_t, 256> img = build(read);
    img[index] = value;
    // Stored even where a register covers the byte, because bits outside a field's mask are kept
    // nowhere else.
    m_raw[index] = value;
    for (const Field& fd : m_fields) {
        if (index < fd.offset || index >= fd.offset + fd.width)
            continue;
        if (fd.width == 2) {
            write(fd.reg, uint16_t(img[fd.offset] << 8 | img[fd.offset + 1]));
        } else {
            // The register's own bits outside the mask survive, its high byte included: 0x1203
            // with mask 0x0F and value 0xA5 becomes 0x1205.
            const uint16_t old = read(fd.reg);
            write(fd.reg, uint16_t((old & ~fd.mask) | (value & fd.mask)));
        }
    }
}

void ParameterImage::resetRaw() { m_raw.fill(0); }

}  // namespace kx
