// KXC security group, the key dialog's rules and the monitor's password field.
#include "PageFixture.h"

#include "monitor/page/FactoryCode.h"
#include "monitor/page/PasswordEntry.h"

namespace kx::test {
namespace {

// The tests set the controller state directly, act through the security handlers, and then look at
// the page, the fake host's dialog count and the pending write.
class Security : public PageFixture {
protected:
    // Active KXC at `level` with key-enable bits `keys`.
    SlotState& Kxc(int level, int keys)
    {
        SlotState& st = Active('C');
        st.kxcLevel = level;
        st.kxcKeys = keys;
        // Assigning the state does not touch the page; the refresh carries level and keys over to
        // the SLevel and Pass controls.
        model.security.RefreshSecurityGroup();
        return st;
    }
    // Packs level and keys into the one word that CheckSecurityLevel takes. The keys fill the low
    // three bits, so level 2 with keys 0b101 is 16 + 5 = 21.
    static int Word(int level, int keys) { return (level << 3) | keys; }
    void Choose(int item) { page.setIndex(QStringLiteral("SLevel"), item); }
    PageSecurity& sec = model.security;
};

TEST_F(Security, GroupFollowsTheController)
{
    // Bit 0 belongs to Pass1 and bit 1 to Pass2, so 0b101 reads Enable, then Disable.
    Kxc(2, 0b101);
    EXPECT_EQ(page.index("SLevel"), 2);
    EXPECT_TRUE(page.isEnabled("SLevel"));
    EXPECT_EQ(Text("Pass1"), QStringLiteral("Enable"));
    EXPECT_EQ(Text("Pass2"), QStringLiteral("Disable"));
    // Level 8 is shown as item 0. With no key bit set there is no level to change to, and the
    // selector is disabled.
    Kxc(8, 0);
    EXPECT_EQ(page.index("SLevel"), 0);
    EXPECT_FALSE(page.isEnabled("SLevel"));
}

TEST_F(Security, LevelWithItsKeySwitchedOffWritesNothing)
{
    Kxc(8, 0b001);
    // Bit 0 is the one key switched on, and it does not cover item 1, so the choice is refused
    // before a dialog opens.
    Choose(1);
    sec.CheckSecurityLevel(Word(8, 0b001));
    EXPECT_EQ(host.dialogs, 0);
    EXPECT_FALSE(s.writePending);
    EXPECT_EQ(page.index("SLevel"), 0);  // back to the controller's level
}

TEST_F(Security, LevelChangeWritesTheTypedKey)
{
    Kxc(8, 0b111);
    Choose(2);
    sec.CheckSecurityLevel(Word(8, 0b111));
    EXPECT_EQ(host.dialogs, 1);
    // The target register is fixed when the dialog opens, and nothing is pending until it closes
    // with a key.
    EXPECT_EQ(sec.dialogRegister(), 0x106D);
    EXPECT_FALSE(s.writePending);
    // An edit made while the dialog is open does not receive the key.
    model.editor.RangeHiKeyPress(QStringLiteral("SV"), QStringLiteral("10"));
    sec.PasswordDialogClosed(QStringLiteral("12AB"));
    // The SV edit has set up its own pending write in the meantime, so the register must come from
    // the dialog and not from the pending fields. The text is parsed as hex.
    ExpectWrite(0x106D, 0x12AB);
    EXPECT_TRUE(s.securityWritePending);
}

TEST_F(Security, AllLockNeedsNoDialog)
{
    Kxc(2, 0b001);
    // All-lock takes its value from the first execution count instead of a typed key, which is why
    // 321 turns up in the write below.
    s.execCount[0] = 321;
    Choose(3);
    sec.CheckSecurityLevel(Word(2, 0b001));
    EXPECT_EQ(host.dialogs, 0);
    ExpectWrite(0x106B, 321);
    EXPECT_TRUE(s.securityWritePending);
}

TEST_F(Security, KeySwitchAndEmptyDialog)
{
    Kxc(8, 0b001);
    // Opening a list already sets securityWritePending, which holds the group still while the user
    // chooses.
    sec.Pass3DropDown();
    EXPECT_TRUE(s.securityWritePending);
    sec.Pass1CloseUp(1, 1);  // Pass2: Disable -> Enable
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_EQ(sec.dialogRegister(), 0x106F);
    // Two digits are not a complete key: nothing is written, and the hold must be released all the
    // same.
    sec.PasswordDialogClosed(QStringLiteral("12"));
    EXPECT_FALSE(s.writePending);
    EXPECT_FALSE(s.securityWritePending);
    // Opened and closed on the same choice: the group is not left frozen.
    sec.Pass3DropDown();
    sec.Pass1CloseUp(1, 1);
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_FALSE(s.securityWritePending);
}

TEST(PasswordEntryRules, HexOnlyFourDigits)
{
    EXPECT_EQ(PasswordEntry::Filter("12"), QStringLiteral("12"));
    // One character that is not a hex digit empties the whole text; it is not just dropped.
    EXPECT_EQ(PasswordEntry::Filter("12G"), QString());
    EXPECT_EQ(PasswordEntry::Filter("ab"), QStringLiteral("AB"));
    EXPECT_FALSE(PasswordEntry::OkEnabled("123"));
    EXPECT_TRUE(PasswordEntry::OkEnabled("123F"));
    EXPECT_EQ(PasswordEntry::KeyWord("A05F"), 0xA05F);
    EXPECT_FALSE(PasswordEntry::KeyWord("A05"));
    // Four characters are not enough: the space makes this an invalid key, not a shorter number.
    EXPECT_FALSE(PasswordEntry::KeyWord("A0 5"));
}

TEST_F(Security, FactoryCodeNeedsWritesOrAKXC)
{
    // The variable may be set in the shell that runs the tests, and it would replace the default
    // code used here.
    qunsetenv(FactoryCode::EnvironmentVariable);
    SlotState& st = Active('B');
    st.comWriteEnabled = 0;
    sec.PassEditKeyPress(QStringLiteral("WPZ"));
    EXPECT_FALSE(s.factoryMode);
    st.comWriteEnabled = 1;
    sec.PassEditKeyPress(QStringLiteral("wpz"));  // case-sensitive
    EXPECT_FALSE(s.factoryMode);
    sec.PassEditKeyPress(QStringLiteral("WPZ"));
    EXPECT_TRUE(s.factoryMode);
    EXPECT_TRUE(s.pageRefreshPending);
    EXPECT_TRUE(Shown("FWVersion"));
    // Any other text leaves factory mode and hides the fields.
    sec.ShowCalibrationFields(true);
    sec.PassEditKeyPress(QStringLiteral("x"));
    EXPECT_FALSE(s.factoryMode);
    EXPECT_FALSE(s.calibrationFieldsShown);
    EXPECT_FALSE(page.isVisible("RTDOfs"));
}

TEST_F(Security, FactoryCodeIsASetting)
{
    // A code from the environment replaces the default one, so the default no longer opens factory
    // mode.
    qputenv(FactoryCode::EnvironmentVariable, "K3Y");
    Kxc(8, 1);
    sec.PassEditKeyPress(QStringLiteral("WPZ"));
    EXPECT_FALSE(s.factoryMode);
    sec.PassEditKeyPress(QStringLiteral("K3Y"));
    EXPECT_TRUE(s.factoryMode);
    EXPECT_FALSE(page.isVisible("SecurityPL"));
    // The environment belongs to the whole process, so the setting would leak into later tests.
    // The checks above do not return early, so this line is reached after a failed one too.
    qunsetenv(FactoryCode::EnvironmentVariable);
}

TEST_F(Security, TraceSwitchesTheDebugPanel)
{
    Active('A');
    sec.FWVersionDblClick();
    // The entry field and the version text take turns in being shown; a trace command brings the
    // version text back.
    EXPECT_TRUE(Shown("PassEdit"));
    EXPECT_FALSE(Shown("FWVersion"));
    sec.PassEditKeyPress(QStringLiteral("trace up"));
    EXPECT_EQ(host.debugPanel, 1);
    EXPECT_TRUE(Shown("FWVersion"));
    sec.PassEditKeyPress(QStringLiteral("trace dim"));
    EXPECT_EQ(host.debugPanel, 0);
}

}  // namespace
}  // namespace kx::test
