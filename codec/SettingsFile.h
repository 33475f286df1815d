// The settings file SETKX.$$$: the decimal text of the settings word, no line end.
#pragma once

#include <QString>
#include <optional>

namespace kx {

class SettingsFile {
public:
    static constexpr const char* FileName = "SETKX.$$$";

    // Path of the file in `dir` (the working directory when empty).
    static QString PathIn(const QString& dir = {});

    // The settings word uses 16 bits (the COM number in the high byte).
    static constexpr int MaxWord = 0xFFFF;

    enum class ReadResult { Missing, NoNumber, Number };
    // Reads one decimal integer: leading blanks skipped, then digits up to
    // the first non-digit. A file with no number, or with a number above
    // MaxWord, counts as present but leaves `word`. Anything that is not a
    // regular file (a FIFO, a device, a folder) counts as missing and is
    // never waited on.
    static ReadResult Read(const QString& path, int& word);
    // The number rule of Read on the file's bytes.
    static ReadResult ParseWord(const QByteArray& text, int& word);

    // Replaces the file with the decimal word. Writes a temporary file in the
    // same folder and renames it over the old one, so a failed save keeps the
    // previous settings. Returns false when the file cannot be written.
    static bool Write(const QString& path, int word);
};

}  // namespace kx
