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

    enum class ReadResult { Missing, NoNumber, Number };
    // Reads one decimal integer: leading blanks skipped, stops at the first
    // non-digit. A file with no number counts as present but leaves `word`.
    static ReadResult Read(const QString& path, int& word);

    // Replaces the file with the decimal word. Writes a temporary file in the
    // same folder and renames it over the old one, so a failed save keeps the
    // previous settings. Returns false when the file cannot be written.
    static bool Write(const QString& path, int word);
};

}  // namespace kx
