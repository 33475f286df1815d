// The small "USER MESSAGE" window: two bold lines telling the user what
// happens to the controller, an OK button for the kinds that wait for it, and
// for the others it closes by itself through the main window's Timer1 (the
// window sets the timer's interval and starts it; the main window's tick
// closes it while the firmware channel or the device set-up is active).
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTimer;

namespace kx {

class TDISPUPDATE : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 384;

    // `kind` is an UpdateMessageKind; `timer1` is the main window's Timer1
    // (may be null: then only OK or the caller closes it).
    TDISPUPDATE(int kind, QTimer* timer1, QWidget* parent = nullptr);
    ~TDISPUPDATE() override;

    // Applies the kind's texts and arms the self-closing time.
    void FormShow();
    // Closes the message window that is open, if any (the main window's
    // Timer1 tick).
    static void CloseOpen();
    static TDISPUPDATE* Open() { return s_open; }

    int kind() const { return m_kind; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    int m_kind;
    QPointer<QTimer> m_timer1;
    QLabel* m_line1;
    QLabel* m_line2;
    QPushButton* m_ok;
    static QPointer<TDISPUPDATE> s_open;
};

}  // namespace kx
