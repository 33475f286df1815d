// A keyboard choice not yet confirmed looks different from the value the
// list holds, until Enter makes it the value or it reverts.
#include "codec/ui/PickList.h"
#include "support/GuiApp.h"

#include <QImage>
#include <gtest/gtest.h>

using kx::PickList;

TEST(PickList, KeyboardChoiceIsMarkedUntilConfirmedOrReverted)
{
    kx::test::EnsureGuiApp();
    PickList list;
    list.addItems({"Auto", "Manual", "Off"});
    list.resize(140, 26);
    list.showIndex(1);
    int picks = 0;
    QObject::connect(&list, &PickList::picked, [&](int) { ++picks; });
    auto look = [&] { return list.grab().toImage(); };
    const QImage heldManual = look();

    kx::test::PressKey(&list, Qt::Key_Up);  // "Auto", not yet chosen
    ASSERT_TRUE(list.choicePending());
    const QImage pendingAuto = look();
    kx::test::PressKey(&list, Qt::Key_Escape);
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_EQ(look(), heldManual) << "reverted: the mark is gone";

    kx::test::PressKey(&list, Qt::Key_Up);
    EXPECT_EQ(look(), pendingAuto);
    kx::test::PressKey(&list, Qt::Key_Return);
    ASSERT_EQ(picks, 1);
    EXPECT_FALSE(list.choicePending());
    const QImage heldAuto = look();
    EXPECT_NE(heldAuto, pendingAuto) << "the same item looks different before and after Enter";

    // The controller's value shown from outside drops a pending choice and its mark.
    kx::test::PressKey(&list, Qt::Key_Down);
    ASSERT_TRUE(list.choicePending());
    list.showIndex(0);
    EXPECT_FALSE(list.choicePending());
    EXPECT_EQ(look(), heldAuto);
    EXPECT_EQ(picks, 1);
}
