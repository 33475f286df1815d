#include "FirmwareFile.h"

#include "codec/FrameCodec.h"
#include "codec/Messages.h"

#include <QFile>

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
    const int n = at(0) << 8 | at(1);
    if (!IsProtected(bytes))
        code = 0;

    // A file without records would erase the controller and write nothing,
    // so it is refused like a cut-short one.
    bool bad = size < HeaderBytes || !knownModel || n == 0 || n > FirmwareImage::MaxRecords;
    uint16_t dataSum = 0;
    int p = HeaderBytes;
    img.records.reserve(bad ? 0 : size_t(n));
    for (int i = 0; i < n && !bad; ++i) {
        const int count = at(p);
        if (p >= size || count > FirmwareImage::MaxDataBytes || p + count + 4 > size) {
            bad = true;
            break;
        }
        QByteArray rec = bytes.mid(p, count + 4);
        const uint8_t amount = uint8_t(ScrambleAmount(code, i, n));
        uint8_t sum = uint8_t(rec[0]);
        for (int j = 1; j < rec.size(); ++j) {
            rec[j] = char(uint8_t(rec[j]) - amount);
            sum = uint8_t(sum + uint8_t(rec[j]));
        }
        if (sum != 0) {
            bad = true;
            break;
        }
        for (int j = 3; j < count + 3; ++j)
            dataSum = uint16_t(dataSum + uint8_t(rec[j]));
        img.records.push_back(rec);
        p += count + 4;
    }
    if (bad) {
        r.error = msg::MsgFileDataError;
        img.records.clear();
    } else if (dataSum != img.fileChecksum) {
        r.error = msg::MsgProgramChecksum;
        img.records.clear();
    } else {
        r.checksumText = ByteToHex(at(2)) + QLatin1Char(' ') + ByteToHex(at(3));
    }
    return r;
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
