// Where the agent publishes: mqtt://HOST[:PORT] (plain, 1883 by default) or
// mqtts://HOST[:PORT] (TLS, 8883 by default). A bracketed IPv6 address is a
// host too ("mqtt://[::1]:1884").
#pragma once

#include <QString>
#include <optional>

namespace kx::mqtt {

struct BrokerUrl {
    bool tls = false;
    QString host;
    int port = 1883;

    // The URL as the user wrote it, normalised ("mqtts://broker:8883").
    QString text() const;
    // Parses `text`; nullopt with `error` saying what is wrong with it.
    static std::optional<BrokerUrl> Parse(const QString& text, QString* error);
};

}  // namespace kx::mqtt
