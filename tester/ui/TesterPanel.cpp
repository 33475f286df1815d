/*
 * Builds the tester's controls and connects them to TesterComposer and TesterLink. A change in a
 * field leads to compose(), which collects the fields, has the frame built and writes it to the
 * send box. That box is the source of what is sent: the buttons, Enter and the repeat tick pass
 * its current text to the link, hand edits included. Replies and repeat state come back as
 * signals. The repeat timer is not here: the panel asks for it with repeatTimerWanted and counts
 * on repeatTick being called.
 */
#include "TesterPanel.h"

#include "UpperCaseValidator.h"
#include "codec/Messages.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {

// The link is a member and also has the panel as its QObject parent. Members are destroyed before
// the QObject base deletes its children, so the link has left the child list by then and is not
// deleted twice.
TesterPanel::TesterPanel(AppState& state, SerialPort& mainPort, UserPrompts& prompts, QWidget* parent)
    : QFrame(parent), m_state(state), m_prompts(prompts),
      m_link(mainPort, state.settings, state.timing, prompts, this)
{
    setObjectName(QStringLiteral("TESTPL"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    // Without this a child widget does not paint its own Window colour, and the palette set below
    // would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(212, 208, 200));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 10);
    m_caption = new QLabel(QStringLiteral("SINGLE COMMAND TEST (HEX FORMAT)"), this);
    m_caption->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_caption);

    // Fields on the left, the data words on the right.
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    outer->addLayout(top);
    auto* left = new QVBoxLayout;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    left->addLayout(grid);
    left->addStretch();
    top->addLayout(left);

    auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        return l;
    };

    grid->addWidget(label(QStringLiteral("ADDRESS")), 0, 0);
    m_addr = edit(QStringLiteral("SCOMAddr"), 2);
    grid->addWidget(m_addr, 1, 0, Qt::AlignLeft);

    grid->addWidget(label(QStringLiteral("COMMAND")), 0, 1);
    m_cmd = new QComboBox(this);
    m_cmd->setObjectName(QStringLiteral("SCmdBox"));
    // The item index is used as the TesterCommand value, so the items must be added in that order.
    for (int i = 0; i < TesterComposer::CommandCount; ++i)
        m_cmd->addItem(TesterComposer::Info(i).caption);
    // The box selects its first item by itself when filled. With -1 no command is chosen, and
    // Compose leaves the frame alone until the user picks one.
    m_cmd->setCurrentIndex(-1);
    grid->addWidget(m_cmd, 1, 1);
    // The user's function code lies over the command box, leaving its
    // drop-down button reachable.
    m_userCmd = edit(QStringLiteral("UserCmd"), 2);
    m_userCmd->setText(QStringLiteral("03"));
    m_userCmd->hide();
    grid->addWidget(m_userCmd, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);

    grid->addWidget(label(QStringLiteral("FUNC ADDR")), 0, 2);
    m_func = edit(QStringLiteral("SFunc"), 4);
    grid->addWidget(m_func, 1, 2, Qt::AlignLeft);

    m_dataLenLb = label(QString());
    m_dataLenLb->setObjectName(QStringLiteral("DataLenLb"));
    grid->addWidget(m_dataLenLb, 0, 3);
    // The length 1 holds only until a command is picked; SCmdBoxSelect then sets the command's own
    // limit.
    m_dataLen = edit(QStringLiteral("SDataLen"), 1);
    grid->addWidget(m_dataLen, 1, 3, Qt::AlignLeft);

    // Eight data words; the tags follow the screen order, left column top to
    // bottom, then right column top to bottom.
    m_multi = new QGroupBox(QStringLiteral("MULTI-DATA CONTENT"), this);
    m_multi->setObjectName(QStringLiteral("MutiWrBox"));
    auto* mgrid = new QGridLayout(m_multi);
    mgrid->addWidget(new QLabel(QStringLiteral("DATA1-4           DATA 5-8"), m_multi), 0, 0, 1, 2);
    // The object names do not run with the tags: tag 4 is Edit6 and tag 6 is Edit5. Data is stored
    // by tag, so the names matter only to code that looks a box up by name.
    static constexpr int kEditOfTag[8] = {1, 2, 3, 4, 6, 7, 5, 8};
    for (int tag = 0; tag < 8; ++tag) {
        QLineEdit* e = edit(QStringLiteral("Edit%1").arg(kEditOfTag[tag]), 4);
        e->setParent(m_multi);
        // Row 0 holds the heading. Tag 5 lands in row 1 + 5 % 4 = 2, column 5 / 4 = 1.
        mgrid->addWidget(e, 1 + tag % 4, tag / 4);
        m_data[tag] = e;
        // The tag is captured by value, as the loop variable is gone when the signal comes.
        connect(e, &QLineEdit::textChanged, this, [this, tag] { Edit1Change(tag); });
    }
    m_multi->hide();
    top->addWidget(m_multi, 0, Qt::AlignTop);
    // Controls that come and go with the command keep their place, so the
    // panel neither changes its height nor moves its boxes.
    for (QWidget* w : {static_cast<QWidget*>(m_multi), static_cast<QWidget*>(m_dataLen),
                       static_cast<QWidget*>(m_dataLenLb), static_cast<QWidget*>(m_userCmd)}) {
        QSizePolicy sp = w->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        w->setSizePolicy(sp);
    }
    top->addStretch();

    grid->setRowMinimumHeight(2, 8);
    grid->addWidget(label(QStringLiteral("LRC")), 3, 0);
    // Four characters hold the longer checksum: an LRC has two hex digits, a CRC four.
    m_sum = edit(QStringLiteral("SChkSum"), 4);
    m_sum->setEnabled(false);
    // Disabled, yet the checksum must stay easy to read.
    QPalette sumPal = m_sum->palette();
    sumPal.setColor(QPalette::Disabled, QPalette::Text, QColor(30, 30, 30));
    m_sum->setPalette(sumPal);
    grid->addWidget(m_sum, 4, 0, Qt::AlignLeft);

    auto* frames = new QGridLayout;
    frames->setHorizontalSpacing(10);
    frames->addWidget(label(QStringLiteral("SEND")), 0, 0);
    // The box takes far more than a frame may have. The link checks the length on sending, so a
    // text over its limit is refused with a message and not cut while typing.
    m_send = edit(QStringLiteral("SendEdit"), 32767);
    frames->addWidget(m_send, 0, 1);
    frames->addWidget(label(QStringLiteral("RECEIVED")), 1, 0);
    // Made without edit(), as it shows the time-out message as well as hex replies and needs no
    // upper-case validator.
    m_rcv = new QLineEdit(this);
    m_rcv->setObjectName(QStringLiteral("RcvEdit"));
    m_rcv->setReadOnly(true);
    frames->addWidget(m_rcv, 1, 1);
    outer->addLayout(frames);

    auto* buttons = new QHBoxLayout;
    // Each button is also kept in m_buttons, which the tab order and fitToFont go through.
    auto button = [this, buttons](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        m_buttons.push_back(b);
        return b;
    };
    m_sendBt = button(QStringLiteral("SendBt"), QStringLiteral("Send"));
    m_repeatBt = button(QStringLiteral("RSendBt"), msg::TxtRepeat);
    auto* clear = button(QStringLiteral("SClearBt"), QStringLiteral("Clear Result"));
    auto* close = button(QStringLiteral("SExitBt"), QStringLiteral("Close"));
    buttons->addStretch();
    outer->addLayout(buttons);

    // Enter in a data box or in the frame itself sends, as Send does (and
    // not while Send is off, in repeat mode).
    std::vector<QLineEdit*> sendOnEnter {m_dataLen, m_send};
    sendOnEnter.insert(sendOnEnter.end(), m_data.begin(), m_data.end());
    for (QLineEdit* e : sendOnEnter)
        connect(e, &QLineEdit::returnPressed, this, [this] {
            if (m_sendBt->isEnabled())
                SendBtClick();
        });
    // activated comes only from the user's choice, not from setCurrentIndex, so SCmdBoxSelect can
    // set the index without calling itself. It also comes when the same command is picked again,
    // which rebuilds the frame.
    connect(m_cmd, &QComboBox::activated, this, &TesterPanel::SCmdBoxSelect);
    for (QLineEdit* e : {m_addr, m_func, m_dataLen, m_userCmd})
        connect(e, &QLineEdit::textChanged, this, &TesterPanel::SCOMAddrChange);
    connect(m_sendBt, &QPushButton::clicked, this, &TesterPanel::SendBtClick);
    connect(m_repeatBt, &QPushButton::clicked, this, &TesterPanel::RSendBtClick);
    connect(clear, &QPushButton::clicked, this, &TesterPanel::SClearBtClick);
    connect(close, &QPushButton::clicked, this, &TesterPanel::SExitBtClick);

    // Tab goes through the boxes as they read, left to right and top to
    // bottom, then the frame and the buttons (the data boxes were moved into
    // their group after the frame boxes were made, which put them last).
    std::vector<QWidget*> order {m_addr, m_cmd, m_userCmd, m_func, m_dataLen};
    for (int tag = 0; tag < 8; ++tag)
        order.push_back(m_data[size_t(tag)]);
    order.insert(order.end(), {m_send, m_rcv});
    order.insert(order.end(), m_buttons.begin(), m_buttons.end());
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(&m_link, &TesterLink::rcvTextChanged, m_rcv, &QLineEdit::setText);
    connect(&m_link, &TesterLink::toolbarEnabledChanged, this, &TesterPanel::toolbarEnabledChanged);
    connect(&m_link, &TesterLink::repeatChanged, this, &TesterPanel::onRepeatChanged);
    // Must stay after the controls are made, since fitToFont uses them without checking.
    fitToFont();
}

void TesterPanel::fitToFont()
{
    // Boxes are as wide as what they hold in the panel's font, so the panel
    // keeps its proportions when the main window scales that font.
    QFont capFont = font();
    capFont.setBold(true);
    // The size is taken from the panel's font and not from the caption's, so repeated calls do not
    // add up: 8 points always gives 10.
    capFont.setPointSizeF(capFont.pointSizeF() * 1.25);
    m_caption->setFont(capFont);
    const QFontMetrics fm = fontMetrics();
    const int word = fm.horizontalAdvance(QStringLiteral("WWWWWW")) + 12;
    m_addr->setFixedWidth(fm.horizontalAdvance(QStringLiteral("WWWW")) + 12);
    const int cmdWidth = fm.horizontalAdvance(QStringLiteral("Write Multi-Words")) + 48;
    m_cmd->setFixedWidth(cmdWidth);
    // The 26 pixels left free are where the drop-down button of the command box lies.
    m_userCmd->setFixedWidth(cmdWidth - 26);
    m_dataLenLb->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("WORD COUNT ")));
    for (QLineEdit* e : {m_func, m_dataLen, m_sum})
        e->setFixedWidth(word);
    for (QLineEdit* e : m_data)
        e->setFixedWidth(word);
    const int frameWidth = fm.horizontalAdvance(QString(60, u'0'));
    m_send->setMinimumWidth(frameWidth);
    m_rcv->setMinimumWidth(frameWidth);
    for (QPushButton* b : m_buttons)
        b->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Clear Result")) + 24);
}

void TesterPanel::changeEvent(QEvent* e)
{
    QFrame::changeEvent(e);
    // A font change can arrive while the constructor is still running; the caption pointer guards
    // against that. Setting the caption's font in fitToFont sends the event to the label, not to
    // the panel, so this does not loop.
    if (e->type() == QEvent::FontChange && m_caption)
        fitToFont();
}

QLineEdit* TesterPanel::edit(const QString& name, int maxLength)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    // The validator is a child of its box and goes with it. It acts on typing; setText is not held
    // back by it.
    e->setValidator(new UpperCaseValidator(e));
    return e;
}

QString TesterPanel::sendText() const { return m_send->text(); }

// Can also be called directly with an index, in which case the command box is brought in line
// first.
void TesterPanel::SCmdBoxSelect(int index)
{
    if (m_cmd->currentIndex() != index)
        m_cmd->setCurrentIndex(index);
    const TesterCommandInfo& info = TesterComposer::Info(index);
    m_dataLenLb->setText(info.dataLenCaption);
    // A text over the new limit is cut: "1234" left from Write One Word becomes "1" for a
    // one-digit word count.
    m_dataLen->setMaxLength(info.dataLenMax);
    m_multi->setVisible(info.multiDataShown);
    m_dataLen->setVisible(info.dataLenShown);
    m_dataLenLb->setVisible(info.dataLenShown);
    m_userCmd->setVisible(index == CmdUserDefine);
    // The code box shares a grid cell with the command box and must lie on top to be seen and
    // typed into.
    if (index == CmdUserDefine)
        m_userCmd->raise();
    // The frame shown was for the previous command: it goes, and a new one
    // appears as soon as the fields this command needs are there.
    m_send->clear();
    m_sum->clear();
    compose();
}

void TesterPanel::SCOMAddrChange() { compose(); }

void TesterPanel::Edit1Change(int tag)
{
    // compose() does not read the data boxes, so this is where their text reaches the fields.
    // Words stay stored while the group is hidden and are there again for the next command that
    // uses them.
    m_fields.data[tag] = m_data[tag]->text();
    compose();
}

// The RTU setting is read on each call, so a change of mode shows in the frame only after the next
// edit or command choice.
void TesterPanel::compose()
{
    m_fields.address = m_addr->text();
    m_fields.command = m_cmd->currentIndex();
    m_fields.userCmd = m_userCmd->text();
    m_fields.funcAddr = m_func->text();
    m_fields.dataLen = m_dataLen->text();
    const TesterFrame frame = TesterComposer::Compose(m_fields, m_state.settings.RtuMode);
    switch (frame.status) {
    // The last frame stays in the box and can still be sent, for example after the address was
    // deleted.
    case TesterFrame::Unchanged:
        break;
    case TesterFrame::WordCountError:
        m_prompts.error(frame.error);
        break;
    case TesterFrame::Composed:
        m_sum->setText(frame.checksum);
        // Replaces any hand edit of the frame. The send box's textChanged is not connected to
        // compose(), so this does not start another round.
        m_send->setText(frame.sendText);
        break;
    }
}

// The result is not needed: the link reports a bad frame or a port that does not open by itself,
// and ignores a click while busy.
void TesterPanel::SendBtClick() { m_link.sendClicked(m_send->text()); }

void TesterPanel::RSendBtClick() { m_link.repeatClicked(m_send->text()); }

void TesterPanel::SClearBtClick() { m_link.clearResult(); }

void TesterPanel::SExitBtClick()
{
    // With a reply in flight the port closes later, and the toolbar signal comes only then. The
    // panel is therefore hidden and not deleted.
    m_link.closePanel();
    hide();
}

void TesterPanel::repeatTick() { m_link.repeatTick(m_send->text()); }

// Must bear being called with false when repeat mode was already off, as closePanel emits that
// each time. Disabling Send also stops Enter from sending.
void TesterPanel::onRepeatChanged(bool on)
{
    m_repeatBt->setText(on ? msg::TxtStop : msg::TxtRepeat);
    m_sendBt->setEnabled(!on);
    emit repeatTimerWanted(on);
}

}  // namespace kx
