// The About box.
#pragma once

#include <QDialog>

namespace kx {

class TABOUT : public QDialog {
    Q_OBJECT
public:
    explicit TABOUT(QWidget* parent = nullptr);
};

}  // namespace kx
