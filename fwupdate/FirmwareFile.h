// The .kxf firmware file: a 10-byte header (record count, data checksum,
// model code, version, protection flag) and the records. Loading checks every
// record and the checksum and gives the texts the updater window shows, or
// the exact reason the file is refused. A protected file's record bytes are
// stored plus an amount taken from its four-digit code: the first two digits
// for the first half of the records, the last two for the rest. A wrong
// code is told from the right one by every number the file holds: each
// record's sum, the data checksum and, where several codes satisfy those,
// the address sequence of the records.
#pragma once

#include "FirmwareImage.h"

#include <QByteArray>
#include <QString>

namespace kx {

class FirmwareFile {
public:
    static constexpr int HeaderBytes = 10;

    struct Loaded {
        FirmwareImage image;
        QString modelText;     // "KXB", "KXC" or "UnKnow"
        QString versionText;   // e.g. "V1.0A"
        QString checksumText;  // e.g. "12 34", only for a file that passed
        QString error;         // empty when the file passed every check
        // The file is sound but the code given is not its code (another code
        // opens it); `error` then says so.
        bool wrongCode = false;
        bool ok() const { return error.isEmpty(); }
    };

    // The largest file a valid image can make, with room for trailing bytes;
    // anything bigger is refused before it is read.
    static constexpr qint64 MaxFileBytes = 1 << 20;

    // Reads a whole file. False with the message box text and caption of the
    // failure; a file too big to be a firmware file is read as empty, so that
    // loading refuses it.
    static bool Read(const QString& path, QByteArray* bytes, QString* error, QString* caption);

    // True when the header says the records are scrambled with a code.
    static bool IsProtected(const QByteArray& bytes);
    // Loads and checks a whole file; `code` (0..9999) unscrambles a protected
    // file and is ignored for a plain one.
    static Loaded FromBytes(const QByteArray& bytes, int code = 0);
    // True when the record sums and the data checksum hold with `code`: the
    // checks a file's own numbers allow, without weighing other codes.
    static bool SumsHold(const QByteArray& bytes, int code);
    // The refusal of a protected file opened with a code that is not its own.
    static QString MsgWrongCode();
    // The refusal of a protected file that another code opens just as well,
    // so that the one given cannot be told right.
    static QString MsgCodeUnconfirmed();

    // The file image of `image`; a code other than 0 protects it.
    static QByteArray ToBytes(const FirmwareImage& image, int code = 0);

    // The code typed into the code window: its digits in their order, all
    // other characters dropped; 0 when there are none.
    static int CodeFromText(const QString& text);
    static QString VersionText(int major, int minor1, int minor2);

private:
    // What record i of n gets added when scrambled with `code`.
    static int ScrambleAmount(int code, int i, int n) { return i < n / 2 ? code / 100 : code % 100; }
};

}  // namespace kx
