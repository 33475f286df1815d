// Makes a line edit upper-case only: typed letters become capitals, as in
// every field of the tester.
#pragma once

#include <QValidator>

namespace kx {

class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace kx
