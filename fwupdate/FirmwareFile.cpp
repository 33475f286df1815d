#include "FirmwareFile.h"

#include "codec/FrameCodec.h"
#include "codec/Messages.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace kx {

bool FirmwareFile::Read(const QString& path, QByteArray* bytes, QString* error, QString* caption)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.isSequential()) {
        *error = msg::MsgFileOpenError;
        *caption = msg::CapFileError;
        return false;
    }
    const qint64 size = f.size();
    if (size > MaxFileBytes) {
        bytes->clear();
        return true;
    }
    *bytes = f.read(size);
    if (bytes->size() != size) {
        *error = msg::MsgBufferReadError;
        *caption = msg::CapBufferError;
        return false;
    }
    return true;
}

bool FirmwareFile::IsProtected(const QByteArray& bytes)
{
    return bytes.size() > 8 && bytes[8] != 0;
}

QString FirmwareFile::VersionText(int major, int minor1, int minor2)
{
    return QStringLiteral("V%1.%2").arg(major).arg(ByteToHex(minor1 * 16 + minor2));
}

int FirmwareFile::CodeFromText(const QString& text)
{
    int code = 0;
    int digits = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            continue;
        // The window takes four digits; more cannot come from it, and a
        // longer text must not overflow.
        if (++digits > 4)
            break;
        code = code * 10 + (c.unicode() - u'0');
    }
    return code;
}

namespace {

// The records as they stand in the file. A record's count byte is never
// scrambled, so where the records lie does not depend on the code.
struct RawRecord {
    int pos = 0;
    int count = 0;
    int storedSum = 0;      // bytes 1 .. n + 3 as stored, plus byte 0 (mod 256)
    uint32_t storedData = 0; // data bytes as stored
    uint8_t h1 = 0, h2 = 0;  // the header bytes as stored
};

}  // namespace

FirmwareFile::Loaded FirmwareFile::FromBytes(const QByteArray& bytes, int code)
{
    Loaded r;
    const int size = int(bytes.size());
    auto at = [&](int i) { return i < size ? int(uint8_t(bytes[i])) : 0; };
    FirmwareImage& img = r.image;
    img.modelCode = at(4);
    img.FirmwareIsKxc = img.modelCode == FirmwareImage::ModelKxc;
    img.major = at(5);
    img.minor1 = at(6);
    img.minor2 = at(7);
    img.fileChecksum = uint16_t(at(2) << 8 | at(3));
    const bool knownModel = img.modelCode == FirmwareImage::ModelKxb || img.modelCode == FirmwareImage::ModelKxc;
    r.modelText = img.modelCode == FirmwareImage::ModelKxb ? QStringLiteral("KXB")
                : img.modelCode == FirmwareImage::ModelKxc ? QStringLiteral("KXC")
                                                           : msg::TxtUnknow;
    r.versionText = VersionText(img.major, img.minor1, img.minor2);
    const bool protectedFile = IsProtected(bytes);
    if (!protectedFile)
        code = 0;
    code = std::clamp(code, 0, 9999);

    auto refuse = [&](const QString& error) {
        r.error = error;
        img.records.clear();
        return r;
    };

    // A file without records would erase the controller and write nothing,
    // so it is refused like a cut-short one.
    const int n = at(0) << 8 | at(1);
    if (size < HeaderBytes || !knownModel || n == 0 || n > FirmwareImage::MaxRecords)
        return refuse(msg::MsgFileDataError);
    std::vector<RawRecord> raw;
    raw.reserve(size_t(n));
    for (int i = 0, p = HeaderBytes; i < n; ++i) {
        RawRecord rec;
        rec.pos = p;
        rec.count = at(p);
        if (p >= size || rec.count > FirmwareImage::MaxDataBytes || p + rec.count + 4 > size)
            return refuse(msg::MsgFileDataError);
        for (int j = 0; j < rec.count + 4; ++j)
            rec.storedSum += at(p + j);
        for (int j = 3; j < rec.count + 3; ++j)
            rec.storedData += uint32_t(at(p + j));
        rec.h1 = uint8_t(at(p + 1));
        rec.h2 = uint8_t(at(p + 2));
        raw.push_back(rec);
        p += rec.count + 4;
    }

    // Everything below is arithmetic on the stored bytes, so that every code
    // a protected file could have been made with can be weighed, not only the
    // one typed. Amounts: `first` for records i < n / 2, `second` for the rest.
    const int half = n / 2;
    auto recordOk = [&](const RawRecord& rec, int amount) {
        return uint8_t(rec.storedSum - (rec.count + 3) * amount) == 0;
    };
    auto halfOk = [&](int from, int to, int amount) {
        for (int i = from; i < to; ++i)
            if (!recordOk(raw[size_t(i)], amount))
                return false;
        return true;
    };
    // The data checksum under amounts (a, b): every data byte unscrambles to
    // (stored - amount) mod 256, so the sum is the stored sum less the amount
    // per byte, plus 256 for each byte that wraps (stored below the amount).
    uint32_t data[2] = {0, 0}, bytesIn[2] = {0, 0};
    std::array<std::array<uint32_t, 257>, 2> below {};  // below[h][a]: data bytes of half h stored < a
    for (int i = 0; i < n; ++i) {
        const RawRecord& rec = raw[size_t(i)];
        const int h = i < half ? 0 : 1;
        data[h] += rec.storedData;
        bytesIn[h] += uint32_t(rec.count);
        for (int j = 3; j < rec.count + 3; ++j)
            ++below[h][size_t(at(rec.pos + j)) + 1];
    }
    for (auto& b : below)
        for (size_t v = 1; v < b.size(); ++v)
            b[v] += b[v - 1];
    auto checksumWith = [&](int first, int second) {
        uint32_t sum = 0;
        const int amounts[2] = {first, second};
        for (int h = 0; h < 2; ++h)
            sum += data[h] - bytesIn[h] * uint32_t(amounts[h]) + 256u * below[h][size_t(amounts[h])];
        return uint16_t(sum);
    };
    // Record boundaries where a record does not begin at the end of the one
    // before (the two header bytes are its 16-bit address).
    auto addressBreaks = [&](int first, int second) {
        int breaks = 0;
        uint16_t expected = 0;
        for (int i = 0; i < n; ++i) {
            const RawRecord& rec = raw[size_t(i)];
            const int amount = i < half ? first : second;
            const uint16_t address = uint16_t(uint8_t(rec.h1 - amount) << 8 | uint8_t(rec.h2 - amount));
            if (i > 0 && address != expected)
                ++breaks;
            expected = uint16_t(address + rec.count);
        }
        return breaks;
    };

    const int first = code / 100;  // the typed code's amounts
    const int second = code % 100;
    const bool sumsOk = halfOk(0, half, first) && halfOk(half, n, second);
    const bool checksumOk = checksumWith(first, second) == img.fileChecksum;

    if (protectedFile) {
        // The other codes whose records and checksum hold too. A half without
        // records (a file of one record) does not depend on its amount.
        std::vector<std::pair<int, int>> others;
        std::vector<int> secondOk;
        for (int b = 0; b < 100; ++b)
            if (halfOk(half, n, b))
                secondOk.push_back(b);
        for (int a = 0; a < 100; ++a) {
            if (half == 0 && a != first)
                continue;
            if (!halfOk(0, half, a))
                continue;
            for (int b : secondOk)
                if ((a != first || b != second) && checksumWith(a, b) == img.fileChecksum)
                    others.emplace_back(a, b);
        }
        if (!sumsOk || !checksumOk) {
            // Some other code opens the file: the one typed is wrong. When no
            // code opens it, the file itself is damaged.
            if (!others.empty()) {
                r.wrongCode = true;
                return refuse(MsgWrongCode());
            }
            return refuse(sumsOk ? msg::MsgProgramChecksum : msg::MsgFileDataError);
        }
        // Several codes make every sum hold (possible when the record lengths
        // plus three are multiples of 8 and the halves' shifts cancel in the
        // checksum). The right one is the one under which the records follow
        // each other in the address space; a code that leaves more gaps than
        // another is not the file's code.
        if (!others.empty()) {
            const int mine = addressBreaks(first, second);
            bool tie = false;
            for (const auto& [a, b] : others) {
                const int theirs = addressBreaks(a, b);
                if (theirs < mine) {
                    r.wrongCode = true;
                    return refuse(MsgWrongCode());
                }
                tie = tie || theirs == mine;
            }
            // Another code explains the file as well as this one (a small
            // file whose halves shift alike): flashing on a guess could
            // program every record wrong, so neither is taken.
            if (tie)
                return refuse(MsgCodeUnconfirmed());
        }
    } else if (!sumsOk) {
        return refuse(msg::MsgFileDataError);
    } else if (!checksumOk) {
        return refuse(msg::MsgProgramChecksum);
    }

    img.records.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const RawRecord& rec = raw[size_t(i)];
        QByteArray out = bytes.mid(rec.pos, rec.count + 4);
        const uint8_t amount = uint8_t(ScrambleAmount(code, i, n));
        for (int j = 1; j < out.size(); ++j)
            out[j] = char(uint8_t(out[j]) - amount);
        img.records.push_back(out);
    }
    r.checksumText = ByteToHex(at(2)) + QLatin1Char(' ') + ByteToHex(at(3));
    return r;
}

bool FirmwareFile::SumsHold(const QByteArray& bytes, int code)
{
    // The checks of the record sums and the data checksum alone, with the
    // records unscrambled by `code`.
    const int size = int(bytes.size());
    auto at = [&](int i) { return i < size ? int(uint8_t(bytes[i])) : 0; };
    const int n = at(0) << 8 | at(1);
    if (size < HeaderBytes || n == 0 || n > FirmwareImage::MaxRecords)
        return false;
    uint16_t dataSum = 0;
    for (int i = 0, p = HeaderBytes; i < n; ++i) {
        const int count = at(p);
        if (p >= size || count > FirmwareImage::MaxDataBytes || p + count + 4 > size)
            return false;
        const uint8_t amount = uint8_t(ScrambleAmount(code, i, n));
        uint8_t sum = uint8_t(at(p));
        for (int j = 1; j < count + 4; ++j) {
            const uint8_t plain = uint8_t(at(p + j) - amount);
            sum = uint8_t(sum + plain);
            if (j >= 3 && j < count + 3)
                dataSum = uint16_t(dataSum + plain);
        }
        if (sum != 0)
            return false;
        p += count + 4;
    }
    return dataSum == uint16_t(at(2) << 8 | at(3));
}

QString FirmwareFile::MsgCodeUnconfirmed()
{
    return msg::MsgFileDataError
        + QStringLiteral(" The code cannot be confirmed: another code opens this file as well.");
}

QString FirmwareFile::MsgWrongCode()
{
    return msg::MsgFileDataError + QStringLiteral(" The code given is not this file's code.");
}

QByteArray FirmwareFile::ToBytes(const FirmwareImage& image, int code)
{
    const int n = image.recordCount();
    QByteArray b;
    b.append(char(n >> 8));
    b.append(char(n & 0xFF));
    b.append(char(image.fileChecksum >> 8));
    b.append(char(image.fileChecksum & 0xFF));
    b.append(char(image.modelCode));
    b.append(char(image.major));
    b.append(char(image.minor1));
    b.append(char(image.minor2));
    b.append(char(code != 0 ? 1 : 0));
    b.append(char(0));
    for (int i = 0; i < n; ++i) {
        QByteArray rec = image.records[size_t(i)];
        const uint8_t amount = uint8_t(ScrambleAmount(code, i, n));
        for (int j = 1; j < rec.size(); ++j)
            rec[j] = char(uint8_t(rec[j]) + amount);
        b.append(rec);
    }
    return b;
}

}  // namespace kx
