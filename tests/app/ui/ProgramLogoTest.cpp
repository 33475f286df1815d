#include "app/ui/ProgramLogo.h"
#include "app/ui/TABOUT.h"
#include "packaging/ProgramVersion.h"
#include "support/GuiApp.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace kx;

// The installed icons are the About box's logo: the SVG is a well-formed
// document of the same parts, and the painting fills the disc, not the corners.
TEST(ProgramLogoTest, SvgAndPaintingDrawTheLogo)
{
    test::GuiAppGuard app;
    const QString svg = ProgramLogo::Svg();
    QXmlStreamReader xml(svg);
    QStringList elements;
    QString letter;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            elements << xml.name().toString();
            // The expected element list has one path, so this holds the letter's outline; with
            // several, the last would win.
            if (xml.name() == QLatin1String("path"))
                letter = xml.attributes().value(QLatin1String("d")).toString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(elements, QStringList({"svg", "defs", "radialGradient", "stop", "stop", "ellipse", "rect", "circle",
                                     "rect", "circle", "path"}));
    // The letter is an outline of moves, lines and curves, each closed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(M[-\\d. ]+([LC][-\\d. ]+)+Z)+$")).match(letter).hasMatch())
        << letter.left(200).toStdString();

    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Scales the design square to the 48 pixel image, so the sample points below do not depend on
    // DesignSize.
    p.scale(48.0 / ProgramLogo::DesignSize, 48.0 / ProgramLogo::DesignSize);
    ProgramLogo::Paint(p);
    p.end();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(47, 47)), 0);
    // Halfway across and four pixels below the top edge, which must already lie inside the opaque
    // disc.
    EXPECT_EQ(qAlpha(image.pixel(24, 4)), 255);
}

TEST(ProgramLogoTest, AboutBoxShowsTheProgramsVersion)
{
    test::GuiAppGuard app;
    TABOUT about;
    const QLabel* label = about.findChild<QLabel*>(QStringLiteral("Label3"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Version %1").arg(ProgramVersion()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(QString::fromLatin1(ProgramVersion())).hasMatch());
    // With start position 0, rfind tries only the beginning of the line, so this is a prefix test
    // and text may follow the version.
    EXPECT_EQ(VersionLine("kxctl").rfind(std::string("kxctl ") + ProgramVersion(), 0), 0u);
}

// The window icon every window carries is the same logo at each size a
// window manager or task bar asks for: centre painted, corners clear.
TEST(ProgramLogoTest, WindowIconIsTheLogoAtEverySize)
{
    test::GuiAppGuard app;
    const QIcon icon = ProgramLogo::Icon();
    QList<int> sizes;
    for (const QSize s : icon.availableSizes())
        sizes << s.width();
    EXPECT_EQ(sizes, QList<int>({16, 24, 32, 48, 64, 128}));
    for (const int s : {16, 128}) {
        const QImage image = icon.pixmap(s, s).toImage();
        EXPECT_EQ(image.size(), QSize(s, s));
        EXPECT_GT(qAlpha(image.pixel(s / 2, s / 2)), 200) << s;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << s;
    }
}
