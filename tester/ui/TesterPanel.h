// The single-command tester panel (TESTPL) inside the main window. It only
// reads and writes its controls; composing is TesterComposer's and the
// exchange TesterLink's.
#pragma once

#include "serial/AppState.h"
#include "tester/TesterComposer.h"
#include "tester/TesterLink.h"
#include "codec/UserPrompts.h"

#include <QFrame>
#include <array>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

class TesterPanel : public QFrame {
    Q_OBJECT
public:
    TesterPanel(AppState& state, SerialPort& mainPort, UserPrompts& prompts, QWidget* parent = nullptr);

    TesterLink& link() { return m_link; }
    QString sendText() const;

    // Handlers.
    void SCmdBoxSelect(int index);
    void SCOMAddrChange();
    void Edit1Change(int tag);
    void SendBtClick();
    void RSendBtClick();
    void SClearBtClick();
    void SExitBtClick();
    // The repeat timer's tick.
    void repeatTick();

signals:
    void toolbarEnabledChanged(bool enabled);
    // The repeat timer is to run (every 1500 ms) or stop.
    void repeatTimerWanted(bool run);

protected:
    void changeEvent(QEvent* e) override;

private:
    QLineEdit* edit(const QString& name, int maxLength);
    // Sets the widths that follow from the panel's font.
    void fitToFont();
    void compose();
    void onRepeatChanged(bool on);

    AppState& m_state;
    UserPrompts& m_prompts;
    TesterLink m_link;
    TesterFields m_fields;

    QLabel* m_caption = nullptr;
    QLineEdit* m_addr = nullptr;
    QComboBox* m_cmd = nullptr;
    QLineEdit* m_userCmd = nullptr;
    QLineEdit* m_func = nullptr;
    QLineEdit* m_dataLen = nullptr;
    QLabel* m_dataLenLb = nullptr;
    QGroupBox* m_multi = nullptr;
    std::array<QLineEdit*, 8> m_data {};  // by tag
    QLineEdit* m_sum = nullptr;
    QLineEdit* m_send = nullptr;
    QLineEdit* m_rcv = nullptr;
    QPushButton* m_sendBt = nullptr;
    QPushButton* m_repeatBt = nullptr;
    std::vector<QPushButton*> m_buttons;
};

}  // namespace kx
