// The program's small dialogs at the two screen sizes a technician meets:
// the design size on 1024 x 768, text and layout grown in proportion on
// 1920 x 1080, and at either size no caption or button squeezed below what
// its text needs.
#include "app/ui/TABOUT.h"
#include "codec/SettingsFile.h"
#include "codec/UserPrompts.h"
#include "codec/ui/DisplayScale.h"
#include "comset/ui/TProtocol.h"
#include "fwupdate/ui/TDISPUPDATE.h"
#include "fwupdate/ui/TFWUpdate.h"
#include "fwupdate/ui/TPASSWORD.h"
#include "monitor/ui/TKXCPassword.h"
#include "serial/FakeSerialPort.h"
#include "line/SecondLink.h"
#include "support/GuiApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// What the dialogs' constructors ask for, built anew for each dialog and screen size. SecondLink
// is given port, settings and timing, so these must stay declared above it to be constructed first
// and destroyed last.
struct Parts {
    QTemporaryDir dir;
    AppState state;
    FakeSerialPort port;
    CommSettings settings;
    LinkTiming timing;
    SecondLink second{port, settings, timing};
    ScriptedPrompts prompts;
    QTimer timer1;
    Parts()
    {
        state = AppState(PortMap::Discover(dir.path(), {QStringLiteral("/dev/ttyUSB0")}), SettingsFile::PathIn(dir.path()));
        // The word is 292, which differs from the 804 (3 * 256 + 36) of the main window's tests
        // only in the 3 that goes with COM3. UnpackSettingsWord must follow, as it fills the
        // separate settings from the word.
        state.settings.CommSettingsWord = 1 * 256 + 36;
        state.settings.SettingsFilePresent = true;
        state.settings.UnpackSettingsWord();
    }
};

// Captions and buttons shown at less than their text needs.
QStringList Squeezed(QWidget& w)
{
    QStringList out;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the child would show once the dialog does, so a control hidden
        // on purpose is left out.
        if (!c->isVisibleTo(&w) || !(qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c)))
            continue;
        // A wrapped label can trade width for height and an empty one has nothing to cut, so
        // neither has a firm size to compare.
        if (auto* l = qobject_cast<QLabel*>(c); l && (l->wordWrap() || l->text().isEmpty()))
            continue;
        const QSize need = c->minimumSizeHint();
        if (c->width() < need.width() || c->height() < need.height())
            out << QStringLiteral("%1 %2x%3 < %4x%5")
                       .arg(c->objectName())
                       .arg(c->width())
                       .arg(c->height())
                       .arg(need.width())
                       .arg(need.height());
    }
    return out;
}

}  // namespace

TEST(DialogScale, EachDialogGrowsWithTheScreenAndNothingIsSqueezed)
{
    test::GuiAppGuard app;
    const struct {
        const char* name;
        // A factory rather than a finished widget, because scaling changes a dialog for good and
        // each screen size needs a fresh one.
        std::function<std::unique_ptr<QWidget>(Parts&)> make;
    } dialogs[] = {
        {"pc-port", [](Parts& p) { return std::make_unique<TProtocol>(p.state, p.port, p.prompts); }},
        {"firmware", [](Parts& p) { return std::make_unique<TFWUpdate>(p.second, p.prompts, &p.timer1); }},
        {"firmware-code", [](Parts&) { return std::make_unique<TPASSWORD>(); }},
        {"firmware-message", [](Parts& p) { return std::make_unique<TDISPUPDATE>(0, &p.timer1); }},
        {"kxc-key", [](Parts&) { return std::make_unique<TKXCPassword>(); }},
        {"about", [](Parts&) { return std::make_unique<TABOUT>(); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        QSize designSize;
        double designPoints = 0;
        // The design size must come first: its pass stores the size and font that the larger
        // screen is compared with.
        for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
            // Declared before the dialog, so the dialog is destroyed first, while the state, port
            // and timer it was given still exist.
            Parts parts;
            std::unique_ptr<QWidget> w = d.make(parts);
            // Read before ScaleForScreen, which changes the font.
            const double points = w->font().pointSizeF();
            // Made on the test's small screen at the design size: scaled as
            // it would be on this one, with the minimum it was given.
            const double k = ScaleForScreen(w.get(), screen, QSize(w->minimumWidth(), 0));
            w->show();
            QApplication::processEvents();
            EXPECT_EQ(Squeezed(*w), QStringList()) << screen.width();
            EXPECT_LE(w->width(), screen.width());
            EXPECT_LE(w->height(), screen.height() - 40);
            EXPECT_TRUE(test::SaveScreenshot(
                *w, QStringLiteral("dialog-%1-%2.png").arg(QString::fromLatin1(d.name)).arg(screen.height())));
            if (screen.height() == 768) {
                EXPECT_EQ(k, 1.0);
                designSize = w->size();
                designPoints = points;
            } else {
                // The heights are in the ratio 1080 / 768 = 1.406, the widths 1920 / 1024 = 1.875;
                // a factor just above 1.4 satisfies this check.
                EXPECT_GT(k, 1.4);
                EXPECT_NEAR(w->font().pointSizeF(), designPoints * k, 0.01);
                // Growth in one direction is enough, and 1.3 leaves room below k because a
                // laid-out size need not follow the font exactly.
                EXPECT_GT(std::max(double(w->width()) / designSize.width(), double(w->height()) / designSize.height()),
                          1.3);
            }
        }
    }
}
