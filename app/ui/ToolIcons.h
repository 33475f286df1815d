// The toolbar's pictures, drawn by the program.
#pragma once

#include <QIcon>

namespace kx {

class ToolIcons {
public:
    enum Kind { SetPc, SetKxc, Monitor, Recorder, Tester, FirmwareUpdate, Exit, About };
    static constexpr int Size = 32;
    static QIcon Icon(Kind kind);
};

}  // namespace kx
