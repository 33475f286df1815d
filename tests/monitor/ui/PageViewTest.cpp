// The parameter page's widgets follow the page model and hand user actions
// to its handlers; the key dialog's rules on real widgets.
#include "../PageFixture.h"

#include "monitor/link/FormatScaled.h"
#include "monitor/ui/ParamPageView.h"
#include "monitor/ui/TKXCPassword.h"
#include "codec/ui/PickList.h"
#include "support/GuiApp.h"

#include <QAbstractItemView>
#include <QWheelEvent>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace kx::test {
namespace {

// Widgets need the application object before anything is built.
struct WithApplication {
    WithApplication()
    {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // must be static. The object is not deleted here, because later tests in the process use
        // it again.
        static int argc = 1;
        static char name[] = "test_monitor_ui";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
};

// The order of the bases matters: they are built from left to right and before the members, so the
// application exists before the view and the view gets a finished model.
class PageView : public WithApplication, public PageFixture {
protected:
    PageView() { view_.resize(1200, 520); }

    template <typename W>
    W* Find(const char* name)
    {
        auto* w = view_.findChild<W*>(QString::fromLatin1(name));
        // EXPECT does not stop the test, so a missing widget comes back as null; callers that go
        // on to use it check with ASSERT first.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // A believable page of each family, as the simulator's controllers send it.
    void Feed(int letter)
    {
        SlotState& st = Active(letter);
        st.firmwareVersion = 0x0150;
        if (letter == 'C') {
            // Level 8 with all three keys on gives an unrestricted page; at level 2 lists would be
            // blanked and boxes disabled.
            st.kxcLevel = 8;
            st.kxcKeys = 7;
        }
        if (letter == 'A') {
            Reply(15, {0});
            Reply(16, {1, 0, 20, 0, 0, 1, 3, 1});
            Reply(17, {0, 1, 1, 0, 0, 0, 0, 0});
            // The second word is Ti, so its box shows 240; a later test relies on that.
            Reply(18, {100, 240, 60, 10, 100, 0, 0, 0});
            Reply(19, {1000, 50, 50, 100, 100, 4000, 0});
            // The KXA has its own layout for these replies and must not run into the common ones
            // below.
            return;
        }
        Reply(15, {1, 3, 0, 1, 1, 1, 1, 0});
        Reply(16, {0, 100, 0, 10, 10, 0, 0, 0x0000});
        Reply(17, {0, 0, letter == 'C' ? 0 : 2, 20, 20, 0, 0, letter == 'G' ? 0x0714 : 0});
        Reply(18, {100, 100, 3000, 0, 100, 240, 60, 0});
        // The first word is the SV in tenths, so 1000 is shown as 100.0.
        Reply(19, {1000, 0, 0, 4000, 0, 50, 50});
        // The option replies 20 to 32 are fed to the KX3 alone.
        if (letter == 'G') {
            Reply(20, {1, 0, 0, 0, 0, 0});
            Reply(21, {100, 0, 100, 0, 100, 0});
            Reply(22, {2, 0, 0, 0, 0, 0, 0, 5});
            Reply(23, {1000, 100, 1, 0, 10, 1, 0, 0});
            Reply(24, {0});
            Reply(25, {0, 0, 0, 0, 0, 0, 0});
            Reply(26, {0, 0});
            Reply(27, {0, 0, 0, 0, 0, 0, 200, 0});
            Reply(28, {0, 0, 0, 0, 0, 0, 0, 0});
            Reply(29, {0x012F});
            Reply(30, {0, 1, 2});
            Reply(31, {1000, 0, 1000, 0, 500, 10, 0});
            Reply(32, {1000});
        }
    }

    ParamPageView view_{model};
};

TEST_F(PageView, WidgetsFollowTheModel)
{
    Feed('G');
    auto* sv = Find<QLineEdit>("SV");
    ASSERT_TRUE(sv);
    EXPECT_EQ(sv->text(), QStringLiteral("100.0"));
    EXPECT_FALSE(Find<QComboBox>("InputB")->isVisibleTo(&view_));
    EXPECT_TRUE(Find<QComboBox>("InputG")->isVisibleTo(&view_));
    EXPECT_TRUE(Find<QWidget>("WaitTemper")->isVisibleTo(&view_));
    EXPECT_EQ(Find<QComboBox>("HeatCoolX")->currentText(), QStringLiteral("Heat/Cool"));

    // A restricted KXC: blanked lists show "N/A" and only the SV is usable.
    SlotState& st = Active('C');
    st.kxcLevel = 2;
    // Changing the level in the state does not reach the widgets; these two calls bring the page
    // up to date.
    model.decoder.UpdatePageVisibility();
    model.decoder.UpdatePageEnabling();
    auto* mode = Find<QComboBox>("ALM2Mode");
    // A combo box shows its placeholder text only while no item is current, hence the -1.
    EXPECT_EQ(mode->currentIndex(), -1);
    EXPECT_EQ(mode->placeholderText(), QStringLiteral("N/A"));
    EXPECT_TRUE(Find<QLineEdit>("SV")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>("Pb")->isEnabled());
}

TEST_F(PageView, EnterAndChoicesBecomeWrites)
{
    Feed('B');
    auto* sv = Find<QLineEdit>("SV");
    ASSERT_TRUE(sv);
    sv->setText(QStringLiteral("85.5"));
    // Setting the text does not count as input; the signal stands for the Enter key. With one
    // decimal, 85.5 is sent as 855.
    emit sv->returnPressed();
    ExpectWrite(0x4701, 855);

    // Cleared by hand, so that the next check can be met only by the write that the list makes.
    s.writePending = false;
    auto* run = Find<PickList>("RunStop");
    ASSERT_TRUE(run);
    emit run->picked(0);
    ExpectWrite(0x4723, 0);
}

// Declared here because a test uses it above its definition.
void Type(QLineEdit* e, const char* keys);

TEST_F(PageView, ListsWriteOnlyOnADeliberatePick)
{
    // The KXA auto-tuning list: a write starts auto-tuning on the controller.
    struct Step {
        const char* what;
        std::function<void(PickList*)> act;
        int index;  // shown afterwards
        bool writes;
    };
    auto key = [](PickList* l, int k) { test::PressKey(l, k); };
    // The steps run in order on one list, and each starts from what the last one left. The arrow
    // key moves the display to 1 without a write, and Enter makes that the accepted choice. Escape
    // and leaving the list therefore return to 1, not to 0.
    const Step steps[] = {
        {"wheel over the closed list", [](PickList* l) { test::TurnWheel(l); }, 0, false},
        {"arrow key", [&](PickList* l) { key(l, Qt::Key_Down); }, 1, false},
        {"Enter after the arrow key", [&](PickList* l) { key(l, Qt::Key_Return); }, 1, true},
        {"arrow key then Escape", [&](PickList* l) { key(l, Qt::Key_Up); key(l, Qt::Key_Escape); }, 1, false},
        {"arrow key then leaving the list",
         [&](PickList* l) {
             key(l, Qt::Key_Up);
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(l, &out);
         },
         1, false},
        {"item picked from the opened list",
         [&](PickList* l) {
             l->showPopup();
             key(l, Qt::Key_Up);  // the choice moves in the opened list
             l->view()->setCurrentIndex(l->model()->index(0, 0));
             // Emitted by hand for the mouse click on an item, since setting the view's current
             // index alone is no pick.
             emit l->activated(0);
             l->hidePopup();
         },
         0, true},
    };
    Feed('A');
    auto* at = Find<PickList>("AT");
    ASSERT_TRUE(at && at->isEnabled());
    ASSERT_EQ(at->currentIndex(), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        s.writePending = false;
        step.act(at);
        EXPECT_EQ(at->currentIndex(), step.index);
        EXPECT_EQ(s.writePending, step.writes);
        if (step.writes) {
            EXPECT_EQ(s.pendingRegister, 0x4729);
            // In the steps that write, the index shown is also the value sent.
            EXPECT_EQ(s.pendingValue, step.index);
        }
        // Lets events still queued from the popup and the focus change run before the next step.
        QApplication::processEvents();
    }
}

TEST_F(PageView, TypedButUncommittedValuesGiveWayToTheControllers)
{
    struct Case {
        const char* what;
        bool focused;
        bool otherController;
        const char* shown;
    } cases[] = {
        {"box left without Enter", false, false, "240"},
        {"box still being typed in", true, false, "300"},
        {"another controller became active", true, true, "240"},
    };
    // A hidden widget cannot take the keyboard focus that the cases depend on.
    view_.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Feed('A');
        auto* ti = Find<QLineEdit>("Ti");
        ASSERT_TRUE(ti);
        ASSERT_EQ(ti->text(), QStringLiteral("240"));
        ti->setFocus();
        ti->selectAll();
        Type(ti, "300");
        ASSERT_EQ(ti->text(), QStringLiteral("300"));
        if (!c.focused)
            Find<QLineEdit>("Td")->setFocus();
        // The page is read again: Ti is still 240 on the controller.
        Reply(18, {100, 240, 60, 10, 100, 0, 0, 0});
        // The model still holds the text 240, so nothing has changed there that would overwrite
        // the typed 300; the view has to put it back on its own account. A box in use is spared
        // unless another controller has become active.
        view_.ShowControllerValues(c.otherController);
        // Without real focus the case would test something else. The skip ends the whole test, not
        // just this case.
        if (c.focused && !ti->hasFocus())
            GTEST_SKIP() << "no keyboard focus on this platform";
        EXPECT_EQ(ti->text(), QLatin1String(c.shown));
    }
}

// Key presses as the keyboard sends them.
void Type(QLineEdit* e, const char* keys)
{
    for (const char* k = keys; *k; ++k) {
        // The edit inserts the event's text. For digits the character code is also the Qt key
        // code.
        QKeyEvent press(QEvent::KeyPress, int(*k), Qt::NoModifier, QString(QChar::fromLatin1(*k)));
        QApplication::sendEvent(e, &press);
    }
}

TEST_F(PageView, ValueBoxesShowWholeTextsAndLimitOnlyTyping)
{
    Feed('B');
    Reply(19, {0xFF9C, 0, 0, 4000, 0, 50, 50});
    auto* sv = Find<QLineEdit>("SV");
    ASSERT_TRUE(sv);
    ASSERT_EQ(page.control("SV").maxLength, 5);
    EXPECT_EQ(sv->text(), QStringLiteral("- 10.0"));

    // Every value box shows the longest text the page can give it.
    const QString longest = FormatScaled(0x8000, 1);
    QStringList boxes;
    for (const QString& name : page.names())
        if (page.control(name).kind == PageControlKind::ValueBox) {
            boxes << name;
            page.setText(name, longest);
        }
    // Texts set on the page reach the widgets with the commit.
    page.commit();
    for (const QString& name : boxes)
        EXPECT_EQ(view_.findChild<QLineEdit*>(name)->text(), longest) << qPrintable(name);

    // Typing adds nothing to an over-long text, and a box the user has
    // emptied takes no more than its limit.
    sv->end(false);
    Type(sv, "5");
    EXPECT_EQ(sv->text(), longest);
    sv->selectAll();
    Type(sv, "1234567");
    // Typing replaces the selection, after which the limit holds: five of the seven digits are
    // taken.
    EXPECT_EQ(sv->text(), QStringLiteral("12345"));
    auto* fuzzy = Find<QLineEdit>("FuzzyGain");
    fuzzy->selectAll();
    Type(fuzzy, "123");
    EXPECT_EQ(fuzzy->text(), QStringLiteral("12"));
}

TEST_F(PageView, OptionPanelShowsItsNewStateAtOnce)
{
    Feed('G');
    auto* panel = Find<QPushButton>("ALMX1InvPL");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->styleSheet().isEmpty());
    panel->click();
    ExpectWrite(0x1108, 0x03);
    // The new look must come from the click itself, since no reply has been fed since then.
    EXPECT_FALSE(panel->styleSheet().isEmpty());
}

// At the monitor's design size the page has about 1000 pixels of width;
// counted in digit widths, so the check holds whatever the font.
TEST_F(PageView, EachFamilysPageFitsTheMonitorWidth)
{
    view_.show();
    const int limit = 135 * view_.fontMetrics().horizontalAdvance(u'8');
    auto width = [&] {
        // Pending layout work has to run first, or the hint would still belong to the previous
        // family.
        QApplication::processEvents();
        return view_.minimumSizeHint().width();
    };
    for (int letter : {'A', 'B', 'C', 'G'}) {
        Feed(letter);
        EXPECT_LE(width(), limit) << char(letter);
    }
    // The KX3 in each control method, with its ramp/soak controls shown.
    for (int method = 0; method < 4; ++method) {
        // The second word is the control method. These replies act on the KX3 because 'G' comes
        // last in the loop above.
        Reply(17, {0, method, 2, 20, 20, 0, 0, 0x0714});
        EXPECT_LE(width(), limit) << "method " << method;
    }
}

TEST(KeyDialog, HexDigitsOnlyAndForgottenOnClose)
{
    // This test has no fixture, so the application object must be made before the dialog.
    WithApplication app;
    TKXCPassword dialog;
    QStringList keys;
    QObject::connect(&dialog, &TKXCPassword::keyEntered, [&](const QString& k) { keys << k; });
    auto* edit = dialog.findChild<QLineEdit*>("PassEdit1");
    auto* ok = dialog.findChild<QPushButton*>("PassBt");
    ASSERT_TRUE(edit && ok);
    // Typing appends to the text and the edit reports the whole text.
    auto type = [&](const char* more) {
        edit->setText(edit->text() + QString::fromLatin1(more));
        // setText does not emit textEdited, which Qt keeps for user input, so the signal is sent
        // by hand.
        emit edit->textEdited(edit->text());
    };
    dialog.show();
    type("1a");
    EXPECT_EQ(edit->text(), QStringLiteral("1A"));
    type("G");
    // A wrong character empties the whole edit, so the next four digits start from nothing.
    EXPECT_EQ(edit->text(), QString());
    type("12ab");
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0], QStringLiteral("12AB"));
    // The key is cleared as the dialog closes, so it is not there when the dialog is opened again.
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(ok->isEnabled());

    dialog.show();
    type("12");
    dialog.CancelBtClick();
    ASSERT_EQ(keys.size(), 2);
    // Cancel reports as well, with an empty key, so the receiver learns that the dialog has ended.
    EXPECT_EQ(keys[1], QString());

    // Escape is Cancel: a complete key typed and then escaped is not sent.
    dialog.show();
    type("9ABC");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the edit because it has the focus in real use; a key it does not handle goes on to
    // the dialog.
    QApplication::sendEvent(edit, &escape);
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[2], QString());
    EXPECT_FALSE(dialog.isVisible());
}

// Pictures of each family's page for review: set KX_PAGE_SHOTS to a folder.
TEST_F(PageView, Screenshots)
{
    const QString dir = qEnvironmentVariable("KX_PAGE_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "KX_PAGE_SHOTS not set";
    QDir().mkpath(dir);
    for (int letter : {'A', 'B', 'C', 'G'}) {
        Feed(letter);
        view_.show();
        view_.adjustSize();
        // Lets the new size and layout take effect before the picture is taken.
        QApplication::processEvents();
        EXPECT_TRUE(view_.grab().save(dir + QStringLiteral("/page-%1.png").arg(QChar(letter))));
    }
    SlotState& st = Active('C');
    st.kxcLevel = 2;
    model.decoder.UpdatePageVisibility();
    model.decoder.UpdatePageEnabling();
    view_.adjustSize();
    QApplication::processEvents();
    view_.grab().save(dir + QStringLiteral("/page-C-level2.png"));
    TKXCPassword dialog;
    dialog.show();
    QApplication::processEvents();
    dialog.grab().save(dir + QStringLiteral("/password-dialog.png"));
}

}  // namespace
}  // namespace kx::test
