// The KXC security group of the parameter page and the monitor's password
// field. The program holds no key and checks none: it writes what the user
// types to the controller's key register and reads the level back.
#pragma once

#include <QString>
#include <array>

namespace kx {

class MonitorView;
class PageHost;
class ParamPage;
class MonitorLink;
class MonitorLinkView;

class PageSecurity {
public:
    PageSecurity(ParamPage& page, MonitorLink& link);

    void setView(MonitorView* view) { m_view = view; }
    void setHost(PageHost* host) { m_host = host; }

    // SLevel, Pass1..Pass3 from the active KXC's level and keys, unless a
    // security write is under way (the user's view is kept then).
    void RefreshSecurityGroup();
    // Kind 7 reply of the active KXC: acts on the level the user picked in
    // SLevel (word = the security word 0x4751).
    void CheckSecurityLevel(int word);
    // A key list (tag 0..2) closed on `index`.
    void Pass1CloseUp(int tag, int index);
    // A key list was opened.
    void Pass3DropDown();
    // The key dialog closed with this text (empty when cancelled).
    void PasswordDialogClosed(const QString& text);
    // Key register the open dialog is for, or 0 when none.
    int dialogRegister() const { return m_dialogRegister; }

    // Enter in PassEdit with its text.
    void PassEditKeyPress(const QString& text);
    void FWVersionDblClick();
    void PassLbClick();
    // The password field holds the factory code.
    bool factoryCodeEntered() const;

    // Shows or hides the calibration fields (also the page decoder's).
    void ShowCalibrationFields(bool on);

private:
    void OpenDialog(int reg);

    ParamPage& m_page;
    MonitorLink& m_link;
    const MonitorLinkView& m_v;
    MonitorView* m_view = nullptr;
    PageHost* m_host = nullptr;
    std::array<int, 3> m_keyChoice{};  // remembered Pass1..Pass3 choices
    int m_dialogRegister = 0;
};

}  // namespace kx
