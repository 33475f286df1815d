/*
 * Turns the text into capitals in place and accepts any content.
 */
#include "UpperCaseValidator.h"

namespace kx {

QValidator::State UpperCaseValidator::validate(QString& input, int&) const
{
    input = input.toUpper();
    return Acceptable;
}

}  // namespace kx
