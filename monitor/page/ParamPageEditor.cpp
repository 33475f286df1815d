/*
 * Turns an edit of a page control into a register write handed to the monitor engine, or into a
 * reason why nothing was written. Apply finds the handler from the control's kind, and the
 * handlers can also be called directly. A handler first makes sure the page belongs to the active
 * slot, then works out the register and the value, asks for an unlock where the edit rule wants
 * one, and requests the write if the controller permits it. The page shows the new choice at once,
 * so a refused list choice or an unusable text is followed by a page refresh that puts the
 * controller's value back.
 */
#include "monitor/page/ParamPageEditor.h"

#include "monitor/link/MonitorCallbacks.h"
#include "monitor/link/MonitorLink.h"
#include "monitor/page/PageEditRules.h"
#include "monitor/page/ParamPage.h"
#include "monitor/link/RegisterMap.h"

#include "codec/FrameCodec.h"
#include "codec/KxConstants.h"
#include "codec/Messages.h"
#include "codec/UserPrompts.h"

namespace kx {

namespace {

using Outcome = ParamPageEditor::Outcome;

// Only Queued outcomes are given a register here; the others keep -1.
Outcome Make(Outcome::Kind kind, const QString& message = {}, int reg = -1)
{
    Outcome o;
    o.kind = kind;
    o.message = message;
    o.reg = reg;
    return o;
}

// The page shows negative values as "- 12.5"; accept that form back, and
// blanks around the number.
QString Normalised(const QString& text)
{
    // Two trims are needed: " - 12.5 " first becomes "- 12.5" and then "-12.5". Text made of
    // blanks only ends up empty, which RangeHiKeyPress treats as no number.
    QString t = text.trimmed();
    if (t.startsWith(u'-'))
        t = u'-' + t.mid(1).trimmed();
    return t;
}

}  // namespace

ParamPageEditor::ParamPageEditor(ParamPage& page, MonitorLink& link, UserPrompts& prompts)
    : m_page(page), m_link(link), m_v(link.view()), m_prompts(prompts)
{
}

QString ParamPageEditor::NotANumberText()
{
    return QStringLiteral("Not a number: the value was not written");
}

QString ParamPageEditor::OutOfRangeText()
{
    return QStringLiteral("Value out of range: the value was not written");
}

// Until setView has supplied a view the message is dropped; the caller still has the text in the
// Outcome.
void ParamPageEditor::ShowError(const QString& text)
{
    if (m_view)
        m_view->showErrorMessage(text, true);
}

// The active slot is tested for validity first, because two equal but invalid slot numbers would
// otherwise pass as a match.
bool ParamPageEditor::PageIsCurrent() const
{
    // After a switch the page holds the previous controller's values until
    // the new one's page has been read: nothing is computed from them.
    return m_v.validSlot(m_v.activeSlot()) && m_v.pageSlot() == m_v.activeSlot();
}

// Reports the refusal and nothing more. Holding the write back or asking for a page refresh is
// left to the caller, which does so before it gets here.
Outcome ParamPageEditor::NotPermitted()
{
    ShowError(msg::MsgWrongModel);
    return Make(Outcome::Refused, msg::MsgWrongModel);
}

// Puts the choice on the page, then either settles it locally or turns it into a register write.
// An index below 0 means the list closed without a choice, and a list without an edit rule is
// ignored before the page is touched.
Outcome ParamPageEditor::CtrlSetCloseUp(const QString& list, int index)
{
    if (!PageIsCurrent())
        return Make(Outcome::Ignored);
    const SlotState* slot = m_v.activeState();
    const Family model = m_v.activeFamily();
    const auto rule = PageEditRules::List(list);
    if (!slot || !IsServed(model) || !rule || index < 0)
        return Make(Outcome::Ignored);
    m_page.setIndex(list, index);

    if (model == Family::KXC && list == QLatin1String("Pointer")) {
        // A KXC keeps no decimal point for the program: it is ours to choose.
        m_link.setSlotDecimals(index);
        m_link.requestPageRefresh();
        m_page.commit();
        return Make(Outcome::Local);
    }
    // The item index is itself the register value, except for the two lock lists, whose value
    // depends on the family.
    int value = index;
    if (list == QLatin1String("LockStatus") || list == QLatin1String("LockStatusX"))
        value = RegisterMap::LockWriteValue(model, index);
    if (rule->unlock)
        m_link.requestUnlock();
    // The register depends on the family; NoRegister means that this list has nothing to write on
    // the active model.
    const int reg = rule->reg(model);
    if (reg == PageEditRules::NoRegister) {
        m_page.commit();
        return Make(Outcome::Refused, msg::MsgWrongModel);
    }
    // The list that switches communication writing has to get through while comWriteEnabled is not
    // 1, or writing could not be switched on from the page. A KX3 has its own list for this.
    const bool comWriteList = list == (model == Family::KX3 ? QLatin1String("ComWriteX") : QLatin1String("ComWrite"));
    if (slot->comWriteEnabled == 1 || comWriteList) {
        m_link.requestWrite(reg, value & 0xFFFF);
        m_page.commit();
        return Make(Outcome::Queued, {}, reg);
    }
    m_link.holdWrite(reg, value & 0xFFFF);
    // The list would otherwise keep showing a choice the controller never got.
    m_link.requestPageRefresh();
    m_page.commit();
    return NotPermitted();
}

// Works like CtrlSetCloseUp, but with one fixed register and no edit rule. Only a KX3 with writing
// enabled gets the write; in the other cases it is held and the page is read again.
Outcome ParamPageEditor::PIDSetCloseUp(int index)
{
    if (!PageIsCurrent())
        return Make(Outcome::Ignored);
    const SlotState* slot = m_v.activeState();
    if (!slot || !IsServed(m_v.activeFamily()) || index < 0)
        return Make(Outcome::Ignored);
    m_page.setIndex(QStringLiteral("PIDitemX"), index);
    m_page.commit();
    if (m_v.activeFamily() == Family::KX3 && slot->comWriteEnabled == 1) {
        m_link.requestWrite(0x4756, index);
        return Make(Outcome::Queued, {}, 0x4756);
    }
    m_link.holdWrite(0x4756, index);
    m_link.requestPageRefresh();
    return NotPermitted();
}

// Takes the text through four steps: tidy it, read it as an integer scaled by the box's decimals,
// drop the last digit for whole-number boxes, and check that it fits a register. Both failure
// exits come before the unlock request, so a bad text leaves the controller as it was.
Outcome ParamPageEditor::RangeHiKeyPress(const QString& box, const QString& text)
{
    if (!PageIsCurrent())
        return Make(Outcome::Ignored);
    const SlotState* slot = m_v.activeState();
    const Family model = m_v.activeFamily();
    const auto rule = PageEditRules::Box(box);
    if (!slot || !IsServed(model) || !rule)
        return Make(Outcome::Ignored);
    m_page.setText(box, text);
    m_page.commit();

    QString t = Normalised(text);
    // One decimal also stays in force for Point boxes on families other than KX3.
    int decimals = 1;
    switch (rule->parse) {
    case PageEditRules::Parse::OneDecimal:
        break;
    case PageEditRules::Parse::TwoDecimals:
        decimals = 2;
        break;
    case PageEditRules::Parse::ThreeDecimals:
        t += FractionZeroPad(t);
        decimals = 3;
        break;
    case PageEditRules::Parse::Point:
        if (model == Family::KX3) {
            t += FractionZeroPad(t);
            // The page's decimal point counts only when unit is 2; with another unit the text is
            // read with one decimal.
            decimals = m_v.page().unit == 2 ? m_v.page().decimalPoint : 1;
        }
        break;
    }
    // An emptied box is not a zero: nothing is written and the page shows
    // the controller's value again.
    int value = t.isEmpty() ? InvalidNumber : ParseFixedPoint(t, decimals);
    if (value == InvalidNumber) {
        m_link.requestPageRefresh();
        ShowError(NotANumberText());
        return Make(Outcome::Invalid, NotANumberText());
    }
    // A parsed 125 becomes 12 and -125 becomes -12. The division has to come before the range
    // check, so that a parsed 655350 is judged as 65535 and passes.
    if (rule->whole(model))
        value /= 10;  // truncates toward zero
    // The limits admit both signed and unsigned words: -1 and 65535 pass, and the mask below sends
    // both as 0xFFFF.
    if (value < -32768 || value > 65535) {
        // A register holds 16 bits; anything wider would arrive as another value.
        m_link.requestPageRefresh();
        ShowError(OutOfRangeText());
        return Make(Outcome::Invalid, OutOfRangeText());
    }
    if (rule->unlock)
        m_link.requestUnlock();
    const int reg = rule->reg(model);
    // A KXC at the "PV,SV" level takes its set value although the rest of
    // the page is locked (and its write flag is never read at that level).
    const bool permitted = slot->comWriteEnabled == 1
        || (model == Family::KXC && slot->kxcLevel == 2 && box == QLatin1String("SV"));
    if (reg == PageEditRules::NoRegister || !permitted)
        return NotPermitted();
    m_link.requestWrite(reg, value & 0xFFFF);
    return Make(Outcome::Queued, {}, reg);
}

// Writes the whole register, so the other bits are taken from the word of the last page read. With
// word 0x0005, bit 1 gives 0x0007 and a lit panel, while bit 0 gives 0x0004 and an unlit one. Only
// a KX3 takes these writes.
Outcome ParamPageEditor::FlipBit(int reg, int word, int bit, const QString& panel)
{
    if (!PageIsCurrent())
        return Make(Outcome::Ignored);
    if (!m_v.activeState() || m_v.activeFamily() != Family::KX3)
        return Make(Outcome::Ignored);
    const int value = (word ^ (1 << bit)) & 0xFFFF;
    m_link.requestWrite(reg, value);
    // Shown at once; the page read after the write confirms it.
    m_page.setOn(panel, (value >> bit) & 1);
    m_page.commit();
    return Make(Outcome::Queued, {}, reg);
}

// The tens digit of the tag selects the alarm and the units digit the bit. Tag 23 stands for
// ALMX3PeakPL, which is bit 3 of register 0x110A. The order of the names must therefore follow the
// bit order.
Outcome ParamPageEditor::ALMX1SbyPLClick(int tag)
{
    static const char* names[] = {"SbyPL", "InvPL", "HoldPL", "PeakPL"};
    const int n = tag / 10;
    const int b = tag % 10;
    // Must come before the array accesses. The test for a negative tag is needed as well: -5 would
    // give n 0 and b -5, which pass both upper limits.
    if (tag < 0 || n > 2 || b > 3)
        return Make(Outcome::Ignored);
    const QString panel = QStringLiteral("ALMX") + QString::number(n + 1) + QLatin1String(names[b]);
    return FlipBit(0x1108 + n, m_v.page().alarmOption[size_t(n)], b, panel);
}

// The last two digits of the tag are the bit number, so tags 10 and 110 both mean Exec10PL. Only
// bits 8 to 12 have a panel.
Outcome ParamPageEditor::Exec8PLClick(int tag)
{
    const int b = tag % 100;
    if (tag < 0 || b < 8 || b > 12)
        return Make(Outcome::Ignored);
    return FlipBit(0x4717, m_v.page().executionWord, b, QStringLiteral("Exec%1PL").arg(b));
}

// Here the tag is the bit number itself, while panel names count from 1: tag 1 flips bit 1 and
// lights or clears Out2InvPL.
Outcome ParamPageEditor::Out1InvPLClick(int tag)
{
    if (tag < 0 || tag > 1)
        return Make(Outcome::Ignored);
    return FlipBit(0x1103, m_v.page().outputInversion, tag, QStringLiteral("Out%1InvPL").arg(tag + 1));
}

// The button's name selects both the question and the register. An unknown name leaves before the
// user is asked, and a declined question leaves before anything is sent.
Outcome ParamPageEditor::ClearBt1Click(const QString& button)
{
    if (!PageIsCurrent())
        return Make(Outcome::Ignored);
    const SlotState* slot = m_v.activeState();
    const Family model = m_v.activeFamily();
    const bool clear = button == QLatin1String("ClearBt2");
    if (!clear && button != QLatin1String("ClearBt1"))
        return Make(Outcome::Ignored);
    if (!m_prompts.confirm(clear ? msg::MsgClearFactory : msg::MsgRestoreDefaults))
        return Make(Outcome::Ignored);
    if (!slot || !IsServed(model))
        return Make(Outcome::Ignored);
    const int reg = clear ? RegisterMap::ClearPvAdjustRegister(model) : RegisterMap::RestoreDefaultsRegister(model);
    // A KXC gets the command whatever its write flag says; the other families need the flag at 1.
    if (model != Family::KXC && slot->comWriteEnabled != 1) {
        m_link.holdWrite(reg);
        return NotPermitted();
    }
    // The command is the unlock word itself, written after an unlock.
    m_link.requestUnlockedWrite(reg, UnlockWord);
    return Make(Outcome::Queued, {}, reg);
}

// Refusals decided here are only returned, not shown in the view; those decided in a handler
// follow that handler's own way of reporting.
Outcome ParamPageEditor::Apply(const QString& name, const QString& text)
{
    if (!m_page.has(name))
        return Make(Outcome::Refused, QStringLiteral("No control named %1 on the page").arg(name));
    const PageControl& c = m_page.control(name);
    switch (c.kind) {
    case PageControlKind::List: {
        if (name.startsWith(QLatin1String("Pass")))
            return Make(Outcome::Refused, QStringLiteral("Keys are entered in the security group"));
        // An exact match wins. The loop runs only when there is none, and then takes the first
        // item that matches without regard to case or outer blanks.
        int index = c.items.indexOf(text);
        for (int i = 0; index < 0 && i < c.items.size(); ++i)
            if (c.items[i].compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0)
            return Make(Outcome::Invalid,
                        QStringLiteral("%1 has no item \"%2\" (items: %3)").arg(name, text, c.items.join(", ")));
        if (name == QLatin1String("PIDitemX"))
            return PIDSetCloseUp(index);
        if (!PageEditRules::List(name))
            return Make(Outcome::Refused, QStringLiteral("%1 is not written to the controller").arg(name));
        return CtrlSetCloseUp(name, index);
    }
    case PageControlKind::ValueBox:
        if (!PageEditRules::Box(name))
            return Make(Outcome::Refused, QStringLiteral("%1 is not written to the controller").arg(name));
        return RangeHiKeyPress(name, text);
    case PageControlKind::OptionPanel: {
        const QString t = text.trimmed().toLower();
        if (t != QLatin1String("on") && t != QLatin1String("off"))
            return Make(Outcome::Invalid, QStringLiteral("%1 takes \"on\" or \"off\"").arg(name));
        // The click handlers flip a bit and know no target state. Without this test, "on" for a
        // panel that is already lit would switch it off.
        if (c.on == (t == QLatin1String("on")))
            return Make(Outcome::Ignored);
        if (name.startsWith(QLatin1String("ALMX")))
            return ALMX1SbyPLClick(c.tag);
        if (name.startsWith(QLatin1String("Exec")))
            return Exec8PLClick(c.tag);
        // Panels with neither prefix are taken as output inversion; the handler still ignores tags
        // other than 0 and 1.
        return Out1InvPLClick(c.tag);
    }
    case PageControlKind::Button:
        if (name.startsWith(QLatin1String("ClearBt")))
            return ClearBt1Click(name);
        break;
    default:
        break;
    }
    return Make(Outcome::Refused, QStringLiteral("%1 cannot be set").arg(name));
}

}  // namespace kx
