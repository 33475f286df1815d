// The text that switches the monitor's password field into factory
// calibration mode. It is a setting (environment variable KX_FACTORY_CODE)
// whose default is the code the controllers' service staff know; it is
// compared, never logged or shown.
#pragma once

#include <QString>

namespace kx {

class FactoryCode {
public:
    static constexpr const char* EnvironmentVariable = "KX_FACTORY_CODE";
    // The configured code, or the default when the variable is unset or empty.
    static QString Current();
    // Whole text, case-sensitive.
    static bool Matches(const QString& text) { return !text.isEmpty() && text == Current(); }
};

}  // namespace kx
