// The firmware updater window "KXB/KXC Update Program": opens and checks a
// firmware file (asking for its code when it is protected), shows its model,
// version and checksum, and runs the update with a progress bar and a status
// line in colour. While it is shown, FirmwareChannelActive is set (the main
// window's Timer1 then closes the self-closing message window); while an
// update runs, it cannot be closed.
#pragma once

#include "fwupdate/FirmwareFile.h"
#include "fwupdate/FirmwareImage.h"
#include "fwupdate/FirmwareUpdate.h"

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace kx {

class SecondLink;
class UserPrompts;

class TFWUpdate : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 450;

    // `timer1` is the main window's timer that closes the message window.
    TFWUpdate(SecondLink& link, UserPrompts& prompts, QTimer* timer1, QWidget* parent = nullptr);
    ~TFWUpdate() override;

    void OpenBtClick();
    void UpDateBtClick();
    void CloseBtClick();

    // The refusal of a protected file whose code window was left without OK.
    static QString MsgNoCode();

    // Asks for the code of a protected file; by default the code window;
    // -1 when no code was given.
    void setCodePrompt(std::function<int()> prompt) { m_askCode = std::move(prompt); }
    // The restart pause of a KXC (tests shorten it).
    FirmwareUpdate& update() { return m_update; }
    const FirmwareImage& image() const { return m_image; }

    // Loads a file as OPEN FILE does after its dialog.
    void loadFile(const QString& path);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    static FirmwareFile::Loaded NoCode(const QByteArray& bytes);
    void setStatus(const QString& text, FirmwareUpdate::Colour colour);
    void setRunning(bool running);
    void showMessage(int kind);

    SecondLink& m_link;
    UserPrompts& m_prompts;
    QTimer* m_timer1;
    FirmwareUpdate m_update;
    FirmwareImage m_image;
    bool m_imageOk = false;
    std::function<int()> m_askCode;

    QPushButton* m_open;
    QLabel* m_fileName;
    QPushButton* m_updateBt;
    QPushButton* m_closeBt;
    QLabel* m_errMess;
    QProgressBar* m_progress;
    QLabel* m_model;
    QLabel* m_checksum;
    QLabel* m_version;
    QLabel* m_addrLb;
    QSpinBox* m_addr;
    QLabel* m_target;        // the controller UPDATE writes to
    bool m_bootAnswered = false;
    void updateTarget();
};

}  // namespace kx
