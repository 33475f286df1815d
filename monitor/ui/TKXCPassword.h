// The KXC key dialog: four hexadecimal digits, typed hidden. Not modal: the
// monitor keeps polling while it is open. On every close it reports the text
// (empty when cancelled) and forgets it at once.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kx {

class TKXCPassword : public QDialog {
    Q_OBJECT
public:
    explicit TKXCPassword(QWidget* parent = nullptr);

    // The handlers, public so that tests drive them like the user does.
    void PassEdit1Change(const QString& text);
    void PassBtClick();
    void CancelBtClick();

signals:
    // Connect to PageSecurity::PasswordDialogClosed.
    void keyEntered(const QString& text);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;

private:
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

}  // namespace kx
