#include "MenuAttributes.h"

namespace kx {

MenuAttributes::MenuAttributes() { reset(); }

void MenuAttributes::reset()
{
    // Factory arrangement: the operation group in level 0, the regulation
    // group in level 1, the initial settings in level 2; the CT readings and
    // the third alarm's items hidden until a unit has them wired.
    for (int i = 0; i < ItemCount; ++i) {
        m_level[i] = i < 26 ? 0 : i < 61 ? 1 : 2;
        m_hide[i] = 1;
    }
    for (int code : {111, 112, 117, 118, 125, 126})
        m_hide[IndexOfCode(code)] = 0;
    m_selected = 0;
}

int MenuAttributes::IndexOfCode(int code)
{
    if (code >= 101 && code <= 126)
        return code - 101;
    if (code >= 201 && code <= 235)
        return code - 175;
    if (code >= 301 && code <= 332)
        return code - 240;
    return -1;
}

bool MenuAttributes::write112A(uint16_t value)
{
    const int index = IndexOfCode(value & 0x0FFF);
    const int attr = value >> 12;
    if (index < 0 || (attr != 2 && attr > 1))
        return false;
    if (attr == 2)
        m_selected = index;
    else
        m_hide[index] = attr;
    return true;
}

bool MenuAttributes::write112B(uint16_t value)
{
    const int index = IndexOfCode(value & 0x0FFF);
    const int level = value >> 12;
    if (index < 0 || level > 2)
        return false;
    m_level[index] = level;
    return true;
}

}  // namespace kx
