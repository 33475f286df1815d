/*
 * Runs the KXC security group and the password field of the parameter page. A change of level or
 * key switch selects a key register, opens the host's dialog and is finished by
 * PasswordDialogClosed, which sends the typed key or cancels the edit. m_dialogRegister carries
 * the target across that gap, with 0 meaning that no dialog is pending, and m_keyChoice holds the
 * last known key switches. The password field separately turns factory mode on or off and works
 * the debug panel.
 */
#include "monitor/page/PageSecurity.h"

#include "monitor/page/FactoryCode.h"
#include "monitor/link/MonitorCallbacks.h"
#include "monitor/link/MonitorLink.h"
#include "monitor/page/PageHost.h"
#include "monitor/page/ParamPage.h"
#include "monitor/page/PasswordEntry.h"

namespace kx {

namespace {
// The two ranges adjoin: level item 3 added to this base would land on the first switch key, so
// the sum is formed for items 0 to 2.
constexpr int LevelKeyRegister = 0x106B;   // + level item 0..2
constexpr int SwitchKeyRegister = 0x106E;  // + key 0..2
}  // namespace

PageSecurity::PageSecurity(ParamPage& page, MonitorLink& link) : m_page(page), m_link(link), m_v(link.view()) {}

void PageSecurity::RefreshSecurityGroup()
{
    const SlotState* slot = m_v.activeState();
    if (!slot)
        return;
    // Set before the pending check, so the group's availability follows the controller even while
    // an edit keeps its selections from being refreshed.
    m_page.setEnabled(QStringLiteral("SLevel"), slot->kxcKeys != 0);
    if (m_v.securityWritePending())
        return;
    const int level = slot->kxcLevel;
    // The lowest set bit decides, and the items run opposite to the level: 8 is item 0, 4 is item
    // 1, 2 is item 2 and 1 is item 3.
    const int item = (level & 1) ? 3 : (level & 2) ? 2 : (level & 4) ? 1 : 0;
    m_page.setIndex(QStringLiteral("SLevel"), item);
    for (int k = 0; k < 3; ++k) {
        const int on = (slot->kxcKeys >> k) & 1;
        m_page.setIndex(QStringLiteral("Pass") + QString::number(k + 1), on);
        // Remembered so that Pass1CloseUp can tell a real change from a list closed on the same
        // item.
        m_keyChoice[size_t(k)] = on;
    }
}

void PageSecurity::CheckSecurityLevel(int word)
{
    if (!m_v.validSlot(m_v.activeSlot()) || m_v.activeFamily() != Family::KXC)
        return;
    const int wanted = m_page.index(QStringLiteral("SLevel"));
    const int level = (word >> 3) & 0xF;
    const int keys = word & 7;
    // A key is asked for when the wanted level differs from the current one and that level's key
    // bit is set. Word 0x21 means level 4 with key bit 0, so choosing item 0 opens the dialog for
    // 0x106B.
    const bool keyed = (wanted == 0 && level != 8 && (keys & 1)) || (wanted == 1 && level != 4 && (keys & 2))
        || (wanted == 2 && level != 2 && (keys & 4));
    if (keyed) {
        OpenDialog(LevelKeyRegister + wanted);
    } else if (wanted == 3 && level != 1 && keys != 0) {
        // Any word that is not the level 1 key locks the controller; the
        // request count serves as one without asking the user.
        m_link.requestSecurityWrite(LevelKeyRegister, m_v.execCount(m_v.activeSlot()) & 0xFFFF);
    }
    // When no branch applied, this puts the selection back to the controller's stored level,
    // unless a security write is pending.
    RefreshSecurityGroup();
}

// The tag is the key number 0 to 2 and indexes m_keyChoice, hence the range check first.
void PageSecurity::Pass1CloseUp(int tag, int index)
{
    if (tag < 0 || tag > 2)
        return;
    if (index < 0 || index == m_keyChoice[size_t(tag)]) {
        // Opened and closed without a change: let the group follow the
        // controller again, or it would stay frozen until the next key write.
        if (m_dialogRegister == 0)
            m_link.cancelSecurityEdit();
        return;
    }
    // Recorded before the key is confirmed, so closing the list again on this item does not count
    // as another change. After a cancelled dialog, RefreshSecurityGroup restores the controller's
    // value.
    m_keyChoice[size_t(tag)] = index;
    OpenDialog(SwitchKeyRegister + tag);
}

// Begins the edit that Pass1CloseUp cancels when nothing changed, or that continues through the
// key dialog.
void PageSecurity::Pass3DropDown()
{
    m_link.beginSecurityEdit();
}

void PageSecurity::OpenDialog(int reg)
{
    // Stored before the dialog appears because PasswordDialogClosed needs it. The dialog is
    // non-modal, so this method returns before a key exists.
    m_dialogRegister = reg;
    m_link.holdWrite(reg);
    if (m_host)
        m_host->showPasswordDialog();
}

void PageSecurity::PasswordDialogClosed(const QString& text)
{
    // A text that yields no key ends the edit just like a close with no dialog pending; nothing is
    // written.
    const auto key = PasswordEntry::KeyWord(text);
    if (!key || m_dialogRegister == 0) {
        m_link.cancelSecurityEdit();
        m_dialogRegister = 0;
        return;
    }
    // The register chosen when the dialog opened: a page edit made while the
    // dialog was open must not receive the key.
    m_link.requestSecurityWrite(m_dialogRegister, *key);
    m_dialogRegister = 0;
}

bool PageSecurity::factoryCodeEntered() const
{
    return FactoryCode::Matches(m_page.control(QStringLiteral("PassEdit")).text);
}

// Takes the field's whole text. Anything but the factory code or the two trace texts leaves
// factory mode, hides the calibration fields and brings back the family's own panel.
void PageSecurity::PassEditKeyPress(const QString& text)
{
    m_page.setText(QStringLiteral("PassEdit"), text);
    const Family model = m_v.activeFamily();
    const SlotState* slot = m_v.activeState();
    if (FactoryCode::Matches(text)) {
        // A KXC is accepted whatever comWriteEnabled says; the other served families need it to be
        // 1. If the condition fails, the current mode stays as it is.
        if (slot && IsServed(model) && (model == Family::KXC || slot->comWriteEnabled == 1)) {
            m_link.setFactoryMode(true);
            m_link.requestPageRefresh();
            m_page.setVisible({QStringLiteral("SecurityPL"), QStringLiteral("AddFuncPL")}, false);
        }
    } else if (text == QLatin1String("trace up")) {
        if (m_host)
            m_host->setDebugPanelVisible(true);
    } else if (text == QLatin1String("trace dim")) {
        if (m_host)
            m_host->setDebugPanelVisible(false);
    } else {
        ShowCalibrationFields(false);
        m_link.setFactoryMode(false);
        if (model == Family::KXC)
            m_page.setVisible(QStringLiteral("SecurityPL"), true);
        else if (model == Family::KX3)
            m_page.setVisible(QStringLiteral("AddFuncPL"), true);
    }
    m_page.bringToFront(QStringLiteral("FWVersion"));
    m_page.commit();
}

void PageSecurity::FWVersionDblClick()
{
    // Uncovers the password field by moving FWVersion behind it. This is committed before the host
    // is asked for focus, so the field is already in front when it gets the keyboard.
    m_page.sendToBack(QStringLiteral("FWVersion"));
    m_page.commit();
    if (m_host)
        m_host->focusPasswordField();
}

void PageSecurity::PassLbClick()
{
    m_page.bringToFront(QStringLiteral("FWVersion"));
    m_page.commit();
}

void PageSecurity::ShowCalibrationFields(bool on)
{
    m_link.setCalibrationFieldsShown(on);
    m_page.setVisible({QStringLiteral("OutType1LB"), QStringLiteral("OutputType1"), QStringLiteral("RTDOfsLb"),
                       QStringLiteral("RTDOfs"), QStringLiteral("RTDGainLb"), QStringLiteral("RTDGain"),
                       QStringLiteral("TCOfsLb"), QStringLiteral("TCOfs"), QStringLiteral("TCGainLb"),
                       QStringLiteral("TCGain"), QStringLiteral("ColdJLb"), QStringLiteral("ColdJ"),
                       QStringLiteral("ClearBt1"), QStringLiteral("ClearBt2")},
                      on);
    const QStringList second = {QStringLiteral("OutputType2"), QStringLiteral("OutType2LB"),
                                QStringLiteral("mVOfs"),       QStringLiteral("mVOfsLb"),
                                QStringLiteral("mVGain"),      QStringLiteral("mVGainLb")};
    // On KXA these stay hidden even when the rest is shown: OutputType2, mVOfs and mVGain have no
    // KXA register in the edit rules.
    m_page.setVisible(second, m_v.activeFamily() == Family::KXA ? false : on);
}

}  // namespace kx
