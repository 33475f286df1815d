#include "codec/ui/JumpSlider.h"

#include <QProxyStyle>

namespace kx {

namespace {

// The window's own style, except that the left button sets the position
// where it is pressed.
class JumpStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

JumpSlider::JumpSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    auto* style = new JumpStyle;  // over the application's style, which it does not own
    style->setParent(this);
    setStyle(style);
}

}  // namespace kx
