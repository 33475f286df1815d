/*
 * Asks for the numeric code of a protected file in a small modal window. Enter in the edit is
 * caught by eventFilter() and moves the focus to OK; pressing OK runs ConfirmBtClick(), which
 * turns the text into m_code and accepts. The caller reads code() after exec() and needs the
 * dialog result too, since m_code starts at 0 and stays there on any other way out.
 */
#include "TPASSWORD.h"

#include "codec/ui/DisplayScale.h"

#include "fwupdate/FirmwareFile.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kx {

TPASSWORD::TPASSWORD(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("PASSWORD"));
    setWindowTitle(QStringLiteral("PASSWORD"));
    setModal(true);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(8);
    QFont bold = font();
    bold.setBold(true);
    auto* head = new QLabel(QStringLiteral("SOURCE CODE PROTECTED BY PASSWORD"), this);
    head->setObjectName(QStringLiteral("PassLb1"));
    head->setFont(bold);
    head->setAlignment(Qt::AlignCenter);
    lay->addWidget(head);
    auto* prompt = new QLabel(QStringLiteral("ENTER PASSWORD"), this);
    prompt->setObjectName(QStringLiteral("Label1"));
    prompt->setAlignment(Qt::AlignCenter);
    lay->addWidget(prompt);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("PASSEDIT"));
    // Up to four digits, blanks allowed between them; the digits are never
    // shown. (A fixed input mask would show its blanks as hidden characters
    // too, so the field could not tell how many digits were typed.)
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^ *(\\d *){0,4}$")), m_edit));
    // Leaves room for four digits and two blanks: "1 2 34" is six characters and fits, while "1 2
    // 3 4" is seven and does not.
    m_edit->setMaxLength(6);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFixedWidth(120);
    m_edit->installEventFilter(this);
    lay->addWidget(m_edit, 0, Qt::AlignHCenter);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ConfirmBt"));
    m_ok->setAutoDefault(false);
    m_ok->setMinimumWidth(90);
    lay->addWidget(m_ok, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &TPASSWORD::ConfirmBtClick);

    ScaleForItsScreen(this, QSize(DesignWidth * 5 / 4, 0));
}

bool TPASSWORD::eventFilter(QObject* watched, QEvent* e)
{
    // Enter in the edit moves on to OK, which a second Enter presses.
    if (watched == m_edit && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_ok->setFocus();
            // Auto-default is off for this button, so focus alone would not let Enter press it;
            // being the default does.
            m_ok->setDefault(true);
            // Swallows the key, so the first Enter does not travel on to the dialog and press OK
            // at once.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TPASSWORD::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (QWidget* p = parentWidget())
        move(p->window()->geometry().center() - rect().center());
    m_edit->setFocus();
}

void TPASSWORD::ConfirmBtClick()
{
    // The code is taken before the edit is cleared and stored before accept() ends the caller's
    // exec().
    m_code = FirmwareFile::CodeFromText(m_edit->text());
    m_edit->clear();
    accept();
}

}  // namespace kx
