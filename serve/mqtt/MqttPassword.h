// The broker password: only from a file (--mqtt-password-file) or from the
// environment (KX_MQTT_PASSWORD), so that it is never on a command line
// where `ps` shows it. It is never logged.
#pragma once

#include <QString>
#include <optional>

namespace kx::mqtt {

struct PasswordSource {
    std::optional<QString> password;  // nullopt: none given
    QString warning;                  // e.g. the file can be read by others
    QString error;                    // the file is missing or unreadable
};

// The file's first line (without its line end) when `file` is given, else
// the environment variable `envName` when set.
PasswordSource ReadPassword(const QString& file, const char* envName = "KX_MQTT_PASSWORD");

}  // namespace kx::mqtt
