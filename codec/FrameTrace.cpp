#include "FrameTrace.h"


namespace kx {

int FrameAddress(const QByteArray& frame)
{
    if (frame.startsWith(':')) {
        if (frame.size() < 3)
            return -1;
        bool ok = false;
        const int a = frame.mid(1, 2).toInt(&ok, 16);
        return ok ? a : -1;
    }
    return frame.isEmpty() ? -1 : uint8_t(frame[0]);
}

QString FrameTraceLine(const QTime& at, FrameDirection direction, const QByteArray& frame, const QString& error)
{
    const int address = FrameAddress(frame);
    QString line = at.toString(QStringLiteral("HH:mm:ss.zzz"));
    line += direction == FrameDirection::ToControllers ? QStringLiteral(" -> ") : QStringLiteral(" <- ");
    line += address < 0 ? QStringLiteral("  ?") : QStringLiteral("%1").arg(address, 3);
    if (!frame.isEmpty())
        line += u' ' + QString::fromLatin1(frame.toHex(' ').toUpper());
    if (frame.startsWith(':')) {
        // The text without its CR LF; other control characters as dots.
        QByteArray text = frame;
        while (text.endsWith('\n') || text.endsWith('\r'))
            text.chop(1);
        for (char& c : text)
            if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E)
                c = '.';
        line += QStringLiteral("  \"") + QString::fromLatin1(text) + u'"';
    }
    if (!error.isEmpty())
        line += QStringLiteral("  !! ") + error.trimmed();
    return line;
}

}  // namespace kx
