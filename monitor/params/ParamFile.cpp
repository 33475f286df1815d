/*
 * Carries a parameter image between memory and a file and checks it on the way in. Load reads the
 * bytes and leaves size, trailer and value checks to FromBytes, which hands the image over only
 * when they all pass. Value checks follow the download plan, except for a KX3, where the words are
 * checked directly. Save checks nothing, so SetTrailer must have filled the trailer if the file is
 * to load again.
 */
#include "monitor/params/ParamFile.h"

#include "monitor/params/DownloadPlan.h"
#include "monitor/page/PageEditRules.h"
#include "monitor/params/ParamValueRules.h"
#include "monitor/link/SlotState.h"

#include "codec/AtomicFile.h"
#include "codec/SmallFile.h"
#include "codec/Messages.h"

#include <QFile>
#include <QFileInfo>

namespace kx {

// The trailer holds the family letter, the two version bytes and their sum modulo 256; version
// 0x0320 is stored as 0x03 and 0x20. The sum does not cover the parameter bytes, so changing those
// leaves it valid.
void ParamFile::SetTrailer(ParamImage& image, Family model, int firmwareVersion)
{
    image[256] = FamilyLetter(model);
    image[257] = uint8_t(firmwareVersion >> 8);
    image[258] = uint8_t(firmwareVersion);
    image[259] = uint8_t(image[256] + image[257] + image[258]);
}

bool ParamFile::TrailerOk(const ParamImage& image)
{
    return uint8_t(image[256] + image[257] + image[258]) == image[259];
}

// The minor version is shown one hexadecimal digit at a time, so bytes 0x03 and 0x20 read as
// "V3.20".
QString ParamFile::HeaderText(const ParamImage& image)
{
    QString s = QStringLiteral("KX");
    s += QChar(image[256]);
    s += QStringLiteral(" V");
    s += QChar(u'0' + image[257]);
    s += u'.';
    s += QChar(u'0' + (image[258] >> 4));
    s += QChar(u'0' + (image[258] & 15));
    return s;
}

// Works on a local copy, so the caller's image stays unchanged when a check fails. The error
// pointer may be null.
bool ParamFile::FromBytes(const QByteArray& bytes, ParamImage& image, QString* error)
{
    ParamImage loaded{};
    if (bytes.size() == Size)
        std::copy(bytes.begin(), bytes.end(), loaded.begin());
    if (bytes.size() != Size || !TrailerOk(loaded)) {
        if (error)
            *error = msg::MsgFileContentError;
        return false;
    }
    // Checked with the rules of the family that made the file; a download to
    // another family checks again with its own (CheckValues).
    if (const QString bad = CheckValues(loaded, Model(loaded), loaded[257] << 8 | loaded[258]); !bad.isEmpty()) {
        if (error)
            *error = bad;
        return false;
    }
    image = loaded;
    return true;
}

// Returns an empty string when the values pass, otherwise the text for the first one refused.
QString ParamFile::CheckValues(const ParamImage& image, Family model, int firmwareVersion, int optionWord)
{
    if (model == Family::KX3) {
        // Every word that stands for a control of the page, written by the
        // plan or not: the file is what the user takes the controller to hold.
        for (int n = 0; n < 108; ++n) {
            // Matches the register layout of the KX3 plan: word 59 belongs to 0x103C and word 60
            // to 0x1100.
            const int reg = n < 60 ? 0x1001 + n : 0x1100 + (n - 60);
            const int word = Kx3Word(image, n) & 0xFFFF;
            const int pageReg = ParamValueRules::PageRegister(model, reg);
            if (const QString why = ParamValueRules::Refusal(model, pageReg, word); !why.isEmpty())
                return ParamValueRules::RefusedText(QStringLiteral("Word %1").arg(n), reg, word, why);
        }
        return {};
    }
    const DownloadPlan::Target target {model, firmwareVersion, optionWord};
    for (const DownloadItem& item : DownloadPlan::Items(image, target)) {
        // A stream item's value has a buffer offset in its high byte, so it cannot be judged as a
        // plain register value.
        if (item.stream)
            continue;
        if (const QString why = ParamValueRules::Refusal(model, item.reg, item.value); !why.isEmpty())
            return ParamValueRules::RefusedText(QStringLiteral("Item %1").arg(item.index), item.reg, item.value, why);
    }
    return {};
}

QByteArray ParamFile::ToBytes(const ParamImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.data()), Size);
}

bool ParamFile::Load(const QString& path, ParamImage& image, QString* error, QString* caption)
{
    auto refuse = [&](const QString& text, const QString& cap) {
        if (error)
            *error = text;
        if (caption)
            *caption = cap;
        return false;
    };
    // Never trust the size: read at most one byte more than a file may hold.
    QByteArray bytes;
    // A file that is too long arrives as Size + 1 bytes and fails the size test in FromBytes.
    const SmallFile::Result read = SmallFile::Read(path, Size + 1, bytes);
    if (read == SmallFile::Result::CannotOpen)
        return refuse(msg::MsgFileOpenError, msg::CapFileError);
    if (read == SmallFile::Result::ReadError)
        return refuse(msg::MsgBufferReadError, msg::CapBufferError);
    QString why;
    if (!FromBytes(bytes, image, &why))
        return refuse(why, msg::CapFileError);
    return true;
}

bool ParamFile::Save(const QString& path, const ParamImage& image, QString* reason)
{
    return AtomicFile::Write(path, ToBytes(image), reason);
}

// Low byte first and signed: bytes 0x19 0xFC give -999. Word 127 is the last one before the
// trailer at byte 256; numbers outside 0 to 127 read as 0.
int ParamFile::Kx3Word(const ParamImage& image, int n)
{
    if (n < 0 || n > 127)
        return 0;
    return int16_t(uint16_t(image[2 * n] | image[2 * n + 1] << 8));
}

}  // namespace kx
