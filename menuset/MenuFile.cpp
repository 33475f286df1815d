#include "MenuFile.h"

#include "codec/AtomicFile.h"
#include "codec/SmallFile.h"
#include "codec/Messages.h"

#include <QFile>
#include <QFileInfo>

namespace kx {

namespace {
const char Signature[4] = {char(0x55), char(0xAA), char(0x12), char(0x34)};
}

bool MenuFile::FromBytes(const QByteArray& bytes, MenuTable& level, MenuTable& hide, QString* error)
{
    if (bytes.size() != Size || bytes.mid(186) != QByteArray(Signature, 4)) {
        if (error)
            *error = msg::MsgFileContentError;
        return false;
    }
    for (int i = 0; i < MenuItems::Count; ++i) {
        level[i] = uint8_t(bytes[2 * i]);
        hide[i] = uint8_t(bytes[2 * i + 1]);
    }
    return true;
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
    if (!FromBytes(bytes, level, hide, &why))
        return refuse(why, msg::CapDataError);
    return true;
}

bool MenuFile::Save(const QString& path, const MenuTable& level, const MenuTable& hide, QString* reason)
{
    return AtomicFile::Write(path, ToBytes(level, hide), reason);
}

}  // namespace kx
