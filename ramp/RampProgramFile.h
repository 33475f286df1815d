// The ramp/soak program file (*.r$s), one image per layout and nothing else
// in it:
//   16 patterns, 1078 bytes: 256 step entries, StepMax[16], LoopCount[16],
//     LinkPattern[16], StartPattern, StartStep, signature 55 AA 12 34;
//   8 patterns, 285 bytes: StepMax[8], LoopCount[8], LinkPattern[8],
//     64 step entries, StartPattern, signature.
// Step entries are SV high, SV low, time high, time low; the one-byte fields
// hold the low 8 bits and read back unsigned. The length decides the layout;
// nothing in a file is trusted beyond that.
#pragma once

#include "RampSoakProgram.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kx {

class RampProgramFile {
public:
    struct Loaded {
        RampSoakProgram program;
        QString error;    // empty when the file was accepted
        QString caption;  // of the message box that shows `error`
        bool ok() const { return error.isEmpty(); }
    };

    static QByteArray toBytes(const RampSoakProgram& program, const RampLayout& layout);
    // The layout whose file this is (length and signature), if any.
    static std::optional<RampLayout> LayoutOf(const QByteArray& bytes);
    // `current` with the file's fields put in; refused (current unchanged)
    // unless the file is one of `layout` and every value in it is one the
    // controller takes.
    static Loaded fromBytes(const QByteArray& bytes, const RampLayout& layout, const RampSoakProgram& current);
    // Reads the whole file, then fromBytes.
    static Loaded Load(const QString& path, const RampLayout& layout, const RampSoakProgram& current);
    // The bytes of a file that may be a program file: false when it cannot
    // be read (missing, unreadable, not a regular file).
    static bool ReadHead(const QString& path, QByteArray& bytes);
    // What a controller takes in each field (set values in tenths as the
    // editor accepts them; a step lasts at most 15:00).
    static constexpr int MaxLoopCount = 99;
    static constexpr int MaxStepMinutes = 900;
    static constexpr int MinStepSv = -10000;
    static constexpr int MaxStepSv = 32767;
    // The refusal naming the first field of `program` that a controller of
    // `layout` does not take, or empty. fromBytes refuses such a file; a
    // write job may call it before its first write.
    static QString CheckProgram(const RampSoakProgram& program, const RampLayout& layout);

    // The larger of the two layouts' files.
    static constexpr int MaxFileSize = 1078;
    // Writes the image through a temporary file renamed over `path`, so a
    // failed save leaves the previous file as it was. False with `error` set
    // when it could not be written.
    static bool Save(const QString& path, const QByteArray& image, QString* error = nullptr);
};

}  // namespace kx
