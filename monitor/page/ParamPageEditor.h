// The edit handlers of the parameter page: a list closed on a choice, Enter
// in a value box, a click on an option panel, a calibration button. Each
// only decides the register and the value and leaves the write to the
// monitor engine (requestWrite, requestUnlock and the like); the page read
// after the write shows what the controller holds.
#pragma once

#include <QString>

namespace kx {

class MonitorView;
class ParamPage;
class UserPrompts;
class MonitorLink;
class MonitorLinkView;

class ParamPageEditor {
public:
    // What an edit led to, for callers that report it (kxctl).
    struct Outcome {
        enum Kind {
            Queued,    // a write (or the unlock before it) was handed to the engine
            Local,     // applied on the page only (KXC decimals)
            Refused,   // not permitted, or no register for the family: `message`
            Invalid,   // the text is not a value: `message`; the page is read again
            Ignored,   // nothing to do (no choice, cancelled, no controller)
        };
        Kind kind = Ignored;
        QString message;
        int reg = -1;
    };

    ParamPageEditor(ParamPage& page, MonitorLink& link, UserPrompts& prompts);
    void setView(MonitorView* view) { m_view = view; }

    // A list other than PIDitemX and the key lists closed on `index`.
    Outcome CtrlSetCloseUp(const QString& list, int index);
    Outcome PIDSetCloseUp(int index);
    // Enter in a value box with this text.
    Outcome RangeHiKeyPress(const QString& box, const QString& text);
    // Option panels, by their tag.
    Outcome ALMX1SbyPLClick(int tag);
    Outcome Exec8PLClick(int tag);
    Outcome Out1InvPLClick(int tag);
    // ClearBt1 (restore defaults) or ClearBt2 (clear PV adjustment).
    Outcome ClearBt1Click(const QString& button);

    // Any control by name, with a list item's text or a value box's text, as
    // the control's own handler would take it; "on"/"off" for option panels.
    Outcome Apply(const QString& name, const QString& text);

    // Texts of this program's own for inputs the page refuses.
    static QString NotANumberText();
    static QString OutOfRangeText();

private:
    Outcome FlipBit(int reg, int word, int bit, const QString& panel);
    Outcome NotPermitted();
    bool PageIsCurrent() const;
    void ShowError(const QString& text);

    ParamPage& m_page;
    MonitorLink& m_link;
    const MonitorLinkView& m_v;
    UserPrompts& m_prompts;
    MonitorView* m_view = nullptr;
};

}  // namespace kx
