/*
 * Converts between the two 93-entry attribute tables and the 190-byte file image, and moves that
 * image to and from disk. Load hands the bytes it read to FromBytes, which fills the tables only
 * after the length, the signature and the values have passed. Save packs the tables with ToBytes
 * and gives the result to AtomicFile. CheckTables packs tables into the same byte pairs, so files
 * and tables in memory share the range rules in CheckValues. No state is kept between calls.
 */
#include "MenuFile.h"

#include "codec/AtomicFile.h"
#include "codec/SmallFile.h"
#include "codec/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace kx {

namespace {
const char Signature[4] = {char(0x55), char(0xAA), char(0x12), char(0x34)};
}

bool MenuFile::FromBytes(const QByteArray& bytes, MenuTable& level, MenuTable& hide, QString* error)
{
    // The 93 pairs fill bytes 0 to 185, so the signature starts at 186. With the length already
    // checked, mid(186) yields exactly four bytes.
    if (bytes.size() != Size || bytes.mid(186) != QByteArray(Signature, 4)) {
        if (error)
            *error = msg::MsgFileContentError;
        return false;
    }
    // A write-all sends each attribute times 0x1000 plus the item code, so a
    // level of 16 would reach the controller as 0 and a hide value of 2 as
    // the "select" command: a file with a value no menu item can take is
    // refused before anything of it is used.
    if (const QString bad = CheckValues(bytes); !bad.isEmpty()) {
        if (error)
            *error = bad;
        return false;
    }
    for (int i = 0; i < MenuItems::Count; ++i) {
        level[i] = uint8_t(bytes[2 * i]);
        hide[i] = uint8_t(bytes[2 * i + 1]);
    }
    return true;
}

QString MenuFile::CheckValues(const QByteArray& bytes)
{
    for (int i = 0; i < MenuItems::Count && 2 * i + 1 < bytes.size(); ++i) {
        // Read as unsigned, a byte of 0xFF counts as 255 and fails the limit; as a signed char it
        // would be -1 and slip past it.
        const int level = uint8_t(bytes[2 * i]);
        const int hide = uint8_t(bytes[2 * i + 1]);
        const QString item = QStringLiteral("menu item %1 (%2)").arg(MenuItems::CodeOf(i)).arg(MenuItems::Label(i));
        if (level > MaxLevel)
            return msg::MsgFileContentError
                + QStringLiteral(" The %1 has level %2; a level is 0 Operation, 1 Regulation or 2 Initial setting.")
                      .arg(item).arg(level);
        if (hide > MaxHide)
            return msg::MsgFileContentError
                + QStringLiteral(" The %1 has hide value %2; it is 0 Hide or 1 Show.").arg(item).arg(hide);
    }
    return {};
}

QString MenuFile::CheckTables(const MenuTable& level, const MenuTable& hide)
{
    QByteArray bytes(2 * MenuItems::Count, '\0');
    for (int i = 0; i < MenuItems::Count; ++i) {
        // Negative values must go before the packing below: -256 cut to a byte would be 0 and pass
        // as a valid level.
        if (level[i] < 0 || hide[i] < 0)
            return msg::MsgFileContentError + QStringLiteral(" The menu item %1 (%2) has a negative value.")
                                                  .arg(MenuItems::CodeOf(i)).arg(MenuItems::Label(i));
        // Capping at 255 keeps large values refusable. A level of 256 cut to a byte would read as
        // 0, while 255 still fails the check.
        bytes[2 * i] = char(std::min(level[i], 255));
        bytes[2 * i + 1] = char(std::min(hide[i], 255));
    }
    return CheckValues(bytes);
}

QByteArray MenuFile::ToBytes(const MenuTable& level, const MenuTable& hide)
{
    QByteArray b(Size, '\0');
    for (int i = 0; i < MenuItems::Count; ++i) {
        b[2 * i] = char(level[i] & 0xFF);
        b[2 * i + 1] = char(hide[i] & 0xFF);
    }
    b.replace(186, 4, QByteArray(Signature, 4));
    return b;
}

bool MenuFile::Load(const QString& path, MenuTable& level, MenuTable& hide, QString* error, QString* caption)
{
    auto refuse = [&](const QString& text, const QString& cap) {
        if (error)
            *error = text;
        if (caption)
            *caption = cap;
        return false;
    };
    QByteArray bytes;
    if (SmallFile::Read(path, Size + 1, bytes) != SmallFile::Result::Ok)  // never trust the size
        return refuse(msg::MsgFileOpenError, msg::CapFileError);
    QString why;
    // The caption tells the two refusals apart: a file error when the bytes could not be read, a
    // data error when their content was refused.
    if (!FromBytes(bytes, level, hide, &why))
        return refuse(why, msg::CapDataError);
    return true;
}

bool MenuFile::Save(const QString& path, const MenuTable& level, const MenuTable& hide, QString* reason)
{
    return AtomicFile::Write(path, ToBytes(level, hide), reason);
}

}  // namespace kx
