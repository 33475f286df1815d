// The parameter buffer as a value and as a .par file: 256 bytes of the
// controller's parameters (KXA, KXB, KXC: the dump image; KX3: 108 words, low
// byte first) and a 4-byte trailer — model letter, firmware major and minor,
// and their sum. The file is exactly these 260 bytes.
#pragma once

#include "codec/Family.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace kx {

using ParamImage = std::array<uint8_t, 260>;

class ParamFile {
public:
    static constexpr int Size = 260;

    // Family letter, firmware version (major high byte) and sum into 256..259.
    static void SetTrailer(ParamImage& image, Family model, int firmwareVersion);
    // Byte 259 is the sum of bytes 256..258.
    static bool TrailerOk(const ParamImage& image);
    static Family Model(const ParamImage& image) { return FamilyFromLetter(image[256]); }
    // "KXB V1.50": "KX", the model letter, " V", major digit, ".", the two
    // nibbles of the minor byte.
    static QString HeaderText(const ParamImage& image);

    // A file's bytes as a buffer. On refusal `error` holds the message the
    // user is shown (wrong length or bad sum) and `image` is untouched.
    static bool FromBytes(const QByteArray& bytes, ParamImage& image, QString* error = nullptr);
    static QByteArray ToBytes(const ParamImage& image);

    // The refusal naming the first item that a download to a controller of
    // `model` (with its firmware version and option word, as the download
    // plan takes them) would write with a value it cannot take, or empty.
    // FromBytes checks with the file's own family; a download to a
    // controller of another family calls it with that controller before its
    // first write.
    static QString CheckValues(const ParamImage& image, Family model, int firmwareVersion = 0, int optionWord = 0);

    // Reads a whole file. `error`/`caption` give the box to show on refusal:
    // a file that cannot be opened or read, or one that fails FromBytes.
    static bool Load(const QString& path, ParamImage& image, QString* error = nullptr, QString* caption = nullptr);
    // Saves through a temporary file renamed over the target; on false the
    // previous file is unchanged and `reason` holds the system's reason.
    static bool Save(const QString& path, const ParamImage& image, QString* reason = nullptr);

    // KX3 word n of the image (signed 16-bit, low byte first).
    static int Kx3Word(const ParamImage& image, int n);
};

}  // namespace kx
