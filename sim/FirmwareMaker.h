// Makes valid firmware files for tests, benchmarks and trainers: random
// record data with correct record and file checksums, scrambled when a code
// is given. The data stream begins with a version stamp ("KX", model code,
// major, minor byte) from which the simulated boot loader learns the version
// it has installed.
//   kxsim --make-firmware OUT.kxf --model KXB|KXC --version 1.0A --records N
//         [--data-bytes K] [--code NNNN] [--seed S]
#pragma once

#include "fwupdate/FirmwareImage.h"

#include <QString>
#include <QStringList>

namespace kx {

struct FirmwareMaker {
    int model = FirmwareImage::ModelKxb;
    int major = 1, minor1 = 0, minor2 = 0;
    int records = 100;
    int dataBytes = 16;
    int code = 0;
    quint32 seed = 1;
    QString outPath;

    FirmwareImage make() const;

    // "1.0A": major in decimal, a point, the minor byte as two hex digits.
    static bool ParseVersion(const QString& text, int* major, int* minor1, int* minor2);
    // The arguments after --make-firmware. False with *error set.
    static bool Parse(const QStringList& args, FirmwareMaker* out, QString* error);
    static QString Usage();
    // kxsim --make-firmware ...: writes the file; 0, or 2 with the reason on stderr.
    static int Run(const QStringList& args);
};

}  // namespace kx
