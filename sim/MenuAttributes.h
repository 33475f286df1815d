// Level (0 Operation, 1 Regulation, 2 Initial setting) and visibility
// (0 hidden, 1 shown) of the 93 front-panel menu items of a KX3, addressed by
// item code: group x 100 + number (P1 101..126, P2 201..235, P3 301..332).
#pragma once

#include <array>
#include <cstdint>

namespace kx {

class MenuAttributes {
public:
    static constexpr int ItemCount = 93;

    MenuAttributes();
    // Table index of an item code, -1 for a code outside the menus.
    static int IndexOfCode(int code);

    // Register 0x112A: 0x2000 + code selects an item; hide x 0x1000 + code
    // sets its visibility. Register 0x112B: level x 0x1000 + code sets its
    // level. False for an unknown item or attribute value.
    bool write112A(uint16_t value);
    bool write112B(uint16_t value);
    // Attributes of the selected item.
    uint16_t readHide() const { return uint16_t(m_hide[m_selected]); }
    uint16_t readLevel() const { return uint16_t(m_level[m_selected]); }

    int level(int index) const { return m_level[index]; }
    int hide(int index) const { return m_hide[index]; }
    void reset();

private:
    std::array<int, ItemCount> m_level {};
    std::array<int, ItemCount> m_hide {};
    int m_selected = 0;
};

}  // namespace kx
