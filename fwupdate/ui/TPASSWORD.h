// The code window of a protected firmware file: a masked edit with four digit
// places. The code is read from the edit's digits and never shown.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kx {

class TPASSWORD : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 272;

    explicit TPASSWORD(QWidget* parent = nullptr);

    // OK: the code from the edit's digits (0 when there are none); closes.
    void ConfirmBtClick();
    // The code taken by OK, or 0 when the window was left another way.
    int code() const { return m_code; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QLineEdit* m_edit;
    QPushButton* m_ok;
    int m_code = 0;
};

}  // namespace kx
