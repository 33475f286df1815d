// kxlogo DIR: writes the program's icons, drawn by the program's own logo
// code, for the desktop's icon theme: DIR/scalable/kxcomm.svg and
// DIR/SIZE/kxcomm.png for each SIZE given (default 48 and 128).
#include "app/ui/ProgramLogo.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <cstdio>

namespace {

// Creates the missing directories, then writes through QSaveFile, which replaces the target only
// on commit: a short or failed write leaves an existing icon as it was.
bool Save(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    std::fprintf(stderr, "kxlogo: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object, which loads the platform plugin; offscreen lets
    // the tool run without a display, and a platform already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: kxlogo DIR [SIZE...]\n");
        return 2;
    }
    const QString dir = args.takeFirst();
    QList<int> sizes;
    // Text that is no number becomes 0 and is refused by the range check below.
    for (const QString& a : args)
        sizes.append(a.toInt());
    if (sizes.isEmpty())
        sizes = {48, 128};

    if (!Save(dir + QStringLiteral("/scalable/kxcomm.svg"), kx::ProgramLogo::Svg().toUtf8()))
        return 1;
    for (int size : sizes) {
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "kxlogo: size %d out of 16..1024\n", size);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before painting.
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is encoded.
            QPainter p(&image);
            // The logo paints in its own design units; the scale maps them onto size pixels.
            p.scale(qreal(size) / kx::ProgramLogo::DesignSize, qreal(size) / kx::ProgramLogo::DesignSize);
            kx::ProgramLogo::Paint(p);
        }
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        if (!Save(QStringLiteral("%1/%2/kxcomm.png").arg(dir).arg(size), png))
            return 1;
    }
    return 0;
}
