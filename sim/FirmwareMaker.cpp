/*
 * Builds a firmware image from command-line options and writes it to a file. Run is the entry
 * point: Parse turns the arguments into a FirmwareMaker, make builds the image from its fields,
 * and the encoded bytes go out through AtomicFile. The image data opens with the stamp from
 * BootLoader, and seeded random bytes fill the rest.
 */
#include "FirmwareMaker.h"

#include "BootLoader.h"
#include "fwupdate/FirmwareFile.h"

#include <QFile>
#include <QRegularExpression>
#include "codec/AtomicFile.h"
#include <cstdio>
#include <random>

namespace kx {

QString FirmwareMaker::Usage()
{
    // The limits are spelled out in this text while Parse takes them from FirmwareImage, so a
    // change there must be repeated here.
    return QStringLiteral(
        "usage: kxsim --make-firmware OUT.kxf --model KXB|KXC --version 1.0A --records N\n"
        "             [--data-bytes K] [--code NNNN] [--seed S]\n"
        "  N 1..5119 records of K 1..31 random data bytes (default 16); --code protects\n"
        "  the file with a four-digit code; the same seed gives the same file.\n");
}

// 1.0A gives 1, 0 and 10. The outputs are written only on success; the 255 check is needed because
// three digits reach 999.
bool FirmwareMaker::ParseVersion(const QString& text, int* major, int* minor1, int* minor2)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.([0-9A-Fa-f])([0-9A-Fa-f])$"));
    const auto m = re.match(text);
    if (!m.hasMatch() || m.captured(1).toInt() > 255)
        return false;
    *major = m.captured(1).toInt();
    *minor1 = m.captured(2).toInt(nullptr, 16);
    *minor2 = m.captured(3).toInt(nullptr, 16);
    return true;
}

// Fills a local object, so *out keeps its contents on failure. error must not be null, as fail
// writes through it. A repeated option overrides the earlier one.
bool FirmwareMaker::Parse(const QStringList& args, FirmwareMaker* out, QString* error)
{
    FirmwareMaker m;
    bool haveModel = false, haveVersion = false, haveRecords = false;
    auto fail = [&](const QString& why) {
        *error = why;
        return false;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString v;
        // Moves i past the argument it takes, whatever that looks like. number reads v, so value
        // must run first, which the order around || ensures.
        auto value = [&] {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        auto number = [&](int min, int max, int* target) {
            bool ok = false;
            const int n = v.toInt(&ok, 10);
            if (!ok || n < min || n > max)
                return false;
            *target = n;
            return true;
        };
        if (a == u"--model") {
            if (!value() || (v.toUpper() != u"KXB" && v.toUpper() != u"KXC"))
                return fail(QStringLiteral("--model takes KXB or KXC"));
            m.model = v.toUpper() == u"KXC" ? FirmwareImage::ModelKxc : FirmwareImage::ModelKxb;
            haveModel = true;
        } else if (a == u"--version") {
            if (!value() || !ParseVersion(v, &m.major, &m.minor1, &m.minor2))
                return fail(QStringLiteral("--version wants MAJOR.MINOR like 1.0A (minor: two hex digits)"));
            haveVersion = true;
        } else if (a == u"--records") {
            if (!value() || !number(1, FirmwareImage::MaxRecords, &m.records))
                return fail(QStringLiteral("--records takes 1..%1").arg(FirmwareImage::MaxRecords));
            haveRecords = true;
        } else if (a == u"--data-bytes") {
            if (!value() || !number(1, FirmwareImage::MaxDataBytes, &m.dataBytes))
                return fail(QStringLiteral("--data-bytes takes 1..%1").arg(FirmwareImage::MaxDataBytes));
        } else if (a == u"--code") {
            // Matched as text because toInt would also take a sign or fewer digits; 0042 passes
            // and becomes 42.
            static const QRegularExpression digits(QStringLiteral("^\\d{4}$"));
            if (!value() || !digits.match(v).hasMatch())
                return fail(QStringLiteral("--code takes four digits"));
            m.code = v.toInt();
        } else if (a == u"--seed") {
            bool ok = false;
            // The comma expression stores the seed, then tests ok, all after value has filled v.
            if (!value() || (m.seed = v.toUInt(&ok), !ok))
                return fail(QStringLiteral("--seed needs a whole number"));
        } else if (a.startsWith(u"--")) {
            // Tested before the file name branch, so that a mistyped option is not taken for the
            // output path.
            return fail(QStringLiteral("unknown option '%1'").arg(a));
        } else if (m.outPath.isEmpty()) {
            m.outPath = a;
        } else {
            return fail(QStringLiteral("one output file only"));
        }
    }
    if (m.outPath.isEmpty())
        return fail(QStringLiteral("the output file is missing"));
    if (!haveModel || !haveVersion || !haveRecords)
        return fail(QStringLiteral("--model, --version and --records are required"));
    *out = m;
    return true;
}

FirmwareImage FirmwareMaker::make() const
{
    FirmwareImage img;
    img.modelCode = model;
    img.FirmwareIsKxc = model == FirmwareImage::ModelKxc;
    img.major = major;
    img.minor1 = minor1;
    img.minor2 = minor2;
    std::mt19937 rng(seed);
    const QByteArray stamp = BootLoader::VersionStamp(model, img.versionWord());
    int address = 0;
    for (int r = 0; r < records; ++r) {
        QByteArray data(dataBytes, Qt::Uninitialized);
        for (int i = 0; i < dataBytes; ++i) {
            // Counts through the whole image, so a stamp longer than one record runs on into the
            // next. The generator is called just for bytes past the stamp.
            const int pos = r * dataBytes + i;
            data[i] = pos < stamp.size() ? stamp[pos] : char(rng() & 0xFF);
        }
        img.records.push_back(FirmwareImage::MakeRecord(uint8_t(address >> 8), uint8_t(address), data));
        // Addresses wrap at 16 bits: with 31 bytes a record, record 2114 (from 0) sits at 65534
        // and the next at 65565 - 65536 = 29.
        address = (address + dataBytes) & 0xFFFF;
    }
    img.fileChecksum = img.dataChecksum();
    return img;
}

int FirmwareMaker::Run(const QStringList& args)
{
    // Checked before Parse, which would insist on the required options. args must not contain
    // --make-firmware itself, since Parse refuses it as unknown.
    if (args.contains(QStringLiteral("--help"))) {
        std::fputs(qPrintable(Usage()), stdout);
        return 0;
    }
    FirmwareMaker m;
    QString error;
    if (!Parse(args, &m, &error)) {
        std::fprintf(stderr, "kxsim --make-firmware: %s\n%s", qPrintable(error), qPrintable(Usage()));
        return 2;
    }
    if (!AtomicFile::Write(m.outPath, FirmwareFile::ToBytes(m.make(), m.code), &error)) {
        std::fprintf(stderr, "kxsim --make-firmware: cannot write %s: %s\n", qPrintable(m.outPath),
                     qPrintable(error));
        return 2;
    }
    return 0;
}

}  // namespace kx
