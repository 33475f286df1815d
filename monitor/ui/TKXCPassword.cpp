/*
 * Runs a small modeless dialog in which a short hidden key is typed. Each edit passes through
 * PasswordEntry, which filters the text and decides whether OK is enabled. OK, Enter, Cancel,
 * Escape and the close box all end in done(), which takes the text, empties the field, closes the
 * dialog and then emits keyEntered. Cancel clears the field first, so its keyEntered carries an
 * empty text.
 */
#include "monitor/ui/TKXCPassword.h"

#include "codec/ui/DisplayScale.h"

#include "monitor/page/PasswordEntry.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {

TKXCPassword::TKXCPassword(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KXCPassword"));
    setWindowTitle(QStringLiteral("Password Dialog"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* line1 = new QLabel(QStringLiteral("Enter 4 digits of password "), this);
    auto* line2 = new QLabel(QStringLiteral("with 0~9, A~F"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("PassEdit1"));
    m_edit->setMaxLength(PasswordEntry::KeyLength);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setAlignment(Qt::AlignCenter);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("PassBt"));
    m_ok->setEnabled(false);
    // Neither button is auto-default, so Enter in the field acts once, through returnPressed.
    m_ok->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("CancelBt"));
    m_cancel->setAutoDefault(false);
    layout->addWidget(line1);
    layout->addWidget(line2);
    layout->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_edit, &QLineEdit::textEdited, this, &TKXCPassword::PassEdit1Change);
    // Enter in the edit closes the dialog with what was typed.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { accept(); });
    connect(m_ok, &QPushButton::clicked, this, &TKXCPassword::PassBtClick);
    connect(m_cancel, &QPushButton::clicked, this, &TKXCPassword::CancelBtClick);
    ScaleForItsScreen(this);
}

void TKXCPassword::PassEdit1Change(const QString& text)
{
    const QString filtered = PasswordEntry::Filter(text);
    // textEdited reports only the user's edits, so this setText() does not call the handler again.
    // It is skipped for unchanged text because it would move the cursor to the end.
    if (filtered != m_edit->text())
        m_edit->setText(filtered);
    m_ok->setEnabled(PasswordEntry::OkEnabled(filtered));
}

void TKXCPassword::PassBtClick()
{
    accept();
}

void TKXCPassword::CancelBtClick()
{
    // done() sends whatever the field holds, so the field must be empty before reject().
    m_edit->clear();
    reject();
}

void TKXCPassword::keyPressEvent(QKeyEvent* e)
{
    // Escape is the Cancel button: the text goes, nothing is sent. (The
    // dialog's own Escape would close it keeping the text, which sends it.)
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        CancelBtClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TKXCPassword::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (parentWidget()) {
        const QRect owner = parentWidget()->window()->geometry();
        // With the owner's centre at (500, 400) and a 200 x 100 dialog, whose rect centre is (99,
        // 49), the dialog moves to (401, 351).
        move(owner.center() - rect().center());
    }
    m_edit->setFocus();
}

void TKXCPassword::done(int result)
{
    // Every way out (OK, Cancel, Enter, the close box) ends here.
    const QString text = m_edit->text();
    m_edit->clear();
    // clear() does not raise textEdited, so OK has to be disabled here for the next opening.
    m_ok->setEnabled(false);
    QDialog::done(result);
    emit keyEntered(text);
}

}  // namespace kx
