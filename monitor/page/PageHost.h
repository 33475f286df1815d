// What the parameter page asks of the window around it, beyond the monitor
// view's services: the KXC password dialog and the debug panel. Defaults do
// nothing, so kxctl and tests can run the page without a window.
#pragma once

namespace kx {

class PageHost {
public:
    virtual ~PageHost() = default;
    // Shows the (non-modal) key dialog; its result comes back through
    // PageSecurity::PasswordDialogClosed.
    virtual void showPasswordDialog() {}
    // "trace up" / "trace dim": the debug panel and the error label.
    virtual void setDebugPanelVisible(bool /*on*/) {}
    // The password field was opened: give it the keyboard focus.
    virtual void focusPasswordField() {}
};

}  // namespace kx
