#include "monitor/page/ParamPage.h"

#include "monitor/page/ParamPageCatalog.h"

namespace kx {

ParamPage::ParamPage(QObject* parent) : QObject(parent)
{
    ParamPageCatalog::Build(*this);
}

void ParamPage::add(PageControl c)
{
    const QString name = c.name;
    m_index.insert(name, int(m_controls.size()));
    m_order << name;
    m_controls.push_back(std::move(c));
}

void ParamPage::addStack(const QStringList& members)
{
    const int s = int(m_stacks.size());
    m_stacks.push_back(members);
    for (const QString& m : members) {
        m_stackOf.insert(m, s);
        edit(m).z = ++m_zTop;
    }
}

const PageControl& ParamPage::control(const QString& name) const
{
    static const PageControl missing;
    const auto it = m_index.constFind(name);
    if (it == m_index.cend()) {
        qWarning("ParamPage: no control named %s", qPrintable(name));
        return missing;
    }
    return m_controls[size_t(*it)];
}

PageControl& ParamPage::edit(const QString& name)
{
    static PageControl scratch;
    const auto it = m_index.constFind(name);
    if (it == m_index.cend()) {
        qWarning("ParamPage: no control named %s", qPrintable(name));
        scratch = PageControl();
        return scratch;
    }
    m_changed.insert(name);
    m_dirty = true;
    return m_controls[size_t(*it)];
}

void ParamPage::setVisible(const QString& name, bool on)
{
    if (has(name) && control(name).visible == on)
        return;
    edit(name).visible = on;
    // A change of one alternative can bring another to front.
    const auto s = m_stackOf.constFind(name);
    if (s != m_stackOf.cend())
        for (const QString& m : m_stacks[size_t(*s)])
            m_changed.insert(m);
}

void ParamPage::setVisible(const QStringList& names, bool on)
{
    for (const QString& n : names)
        setVisible(n, on);
}

void ParamPage::setEnabled(const QString& name, bool on)
{
    if (has(name) && control(name).enabled == on)
        return;
    edit(name).enabled = on;
}

void ParamPage::setEnabled(const QStringList& names, bool on)
{
    for (const QString& n : names)
        setEnabled(n, on);
}

void ParamPage::setText(const QString& name, const QString& text)
{
    if (has(name)) {
        const PageControl& c = control(name);
        if (c.text == text && (c.kind != PageControlKind::List || c.itemIndex < 0))
            return;
    }
    PageControl& c = edit(name);
    c.text = text;
    if (c.kind == PageControlKind::List || c.kind == PageControlKind::RadioGroup)
        c.itemIndex = -1;
}

void ParamPage::setCaption(const QString& name, const QString& caption)
{
    if (has(name) && control(name).caption == caption)
        return;
    edit(name).caption = caption;
}

void ParamPage::setIndex(const QString& name, int index)
{
    if (!has(name))
        return;
    const PageControl& now = control(name);
    const int i = (index >= 0 && index < now.items.size()) ? index : -1;
    if (now.itemIndex == i && (i >= 0 || now.text.isEmpty()))
        return;
    PageControl& c = edit(name);
    c.itemIndex = i;
    c.text = i >= 0 ? c.items[i] : QString();
}

void ParamPage::setItems(const QString& name, const QStringList& items)
{
    if (has(name) && control(name).items == items)
        return;
    PageControl& c = edit(name);
    c.items = items;
    if (c.itemIndex >= items.size()) {
        c.itemIndex = -1;
        c.text.clear();
    }
}

void ParamPage::setOn(const QString& name, bool on)
{
    if (has(name) && control(name).on == on)
        return;
    edit(name).on = on;
}

void ParamPage::setMaxLength(const QString& name, int length)
{
    if (has(name) && control(name).maxLength == length)
        return;
    edit(name).maxLength = length;
}

void ParamPage::bringToFront(const QString& name)
{
    if (!has(name) || !m_stackOf.contains(name))
        return;
    const int s = m_stackOf.value(name);
    bool alreadyTop = true;
    for (const QString& m : m_stacks[size_t(s)])
        if (m != name && control(m).z > control(name).z)
            alreadyTop = false;
    if (alreadyTop)
        return;
    edit(name).z = ++m_zTop;
    for (const QString& m : m_stacks[size_t(s)])
        m_changed.insert(m);
}

void ParamPage::sendToBack(const QString& name)
{
    if (!has(name) || !m_stackOf.contains(name))
        return;
    const int s = m_stackOf.value(name);
    bool alreadyBottom = true;
    for (const QString& m : m_stacks[size_t(s)])
        if (m != name && control(m).z < control(name).z)
            alreadyBottom = false;
    if (alreadyBottom)
        return;
    edit(name).z = --m_zBottom;
    for (const QString& m : m_stacks[size_t(s)])
        m_changed.insert(m);
}

QString ParamPage::shownText(const QString& name) const
{
    const PageControl& c = control(name);
    switch (c.kind) {
    case PageControlKind::List:
    case PageControlKind::RadioGroup:
        return c.itemIndex >= 0 ? c.items[c.itemIndex] : c.text;
    case PageControlKind::ValueBox:
        return c.text;
    default:
        return c.text.isEmpty() ? c.caption : c.text;
    }
}

bool ParamPage::isFront(const QString& name) const
{
    const auto s = m_stackOf.constFind(name);
    if (s == m_stackOf.cend())
        return true;
    const PageControl& me = control(name);
    if (!me.visible)
        return false;
    for (const QString& m : m_stacks[size_t(*s)]) {
        const PageControl& other = control(m);
        if (m != name && other.visible && other.z > me.z)
            return false;
    }
    return true;
}

bool ParamPage::isShown(const QString& name) const
{
    QString n = name;
    for (int depth = 0; !n.isEmpty() && depth < 16; ++depth) {
        const PageControl& c = control(n);
        if (!c.visible || !isFront(n))
            return false;
        if (!c.buddy.isEmpty() && !isShown(c.buddy))
            return false;
        n = c.parent;
    }
    return true;
}

bool ParamPage::isUsable(const QString& name) const
{
    QString n = name;
    for (int depth = 0; !n.isEmpty() && depth < 16; ++depth) {
        const PageControl& c = control(n);
        if (!c.enabled)
            return false;
        n = c.parent;
    }
    return true;
}

QStringList ParamPage::alternatives(const QString& name) const
{
    const auto s = m_stackOf.constFind(name);
    return s == m_stackOf.cend() ? QStringList() : m_stacks[size_t(*s)];
}

QSet<QString> ParamPage::takeChanged()
{
    QSet<QString> out;
    out.swap(m_changed);
    return out;
}

void ParamPage::commit()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    emit changed();
}

}  // namespace kx
