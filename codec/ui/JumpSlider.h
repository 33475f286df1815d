// A slider whose groove, clicked, moves the handle to the click (and the
// handle can be dragged on from there), instead of stepping a page towards it.
#pragma once

#include <QSlider>

namespace kx {

class JumpSlider : public QSlider {
public:
    explicit JumpSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
};

}  // namespace kx
