// The menu setting file (*.m$s): level and hide attribute of each of the 93
// items as byte pairs, then the signature 0x55 0xAA 0x12 0x34; 190 bytes.
#pragma once

#include "MenuItems.h"

#include <QByteArray>

namespace kx {

class MenuFile {
public:
    static constexpr int Size = 190;
    static constexpr int MaxLevel = 2;  // "Initial setting"
    static constexpr int MaxHide = 1;   // "Show"

    // On refusal (length, signature, or a level or hide value no item can
    // take) `error` holds the user's message and the tables are untouched.
    static bool FromBytes(const QByteArray& bytes, MenuTable& level, MenuTable& hide, QString* error = nullptr);
    // The refusal naming the first item whose level or hide value is outside
    // what a KX3 takes, or empty. CheckTables does the same for tables in
    // memory, for a job to call before its first write.
    static QString CheckValues(const QByteArray& bytes);
    static QString CheckTables(const MenuTable& level, const MenuTable& hide);
    static QByteArray ToBytes(const MenuTable& level, const MenuTable& hide);

    // Reads a whole file; `error`/`caption` give the box to show on refusal.
    static bool Load(const QString& path, MenuTable& level, MenuTable& hide, QString* error = nullptr,
                     QString* caption = nullptr);
    // Saves through a temporary file renamed over the target.
    static bool Save(const QString& path, const MenuTable& level, const MenuTable& hide, QString* reason = nullptr);
};

}  // namespace kx
