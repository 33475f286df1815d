// The MQTT options of kxctl serve, parsed and checked: the broker URL, its
// CA, the login (the password only from a file or the environment, never
// from the command line), the topic prefix, the period, writes and the
// discovery messages, and the addresses polled on each line.
#pragma once

#include "serve/mqtt/MqttAgent.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kx::mqtt {

// Each four addresses are polled by one monitor cycle of their own; the
// cycles of a line take turns on it through its engine.
inline constexpr int MaxPolledPerLine = 32;

struct MqttOptions {
    std::optional<BrokerUrl> url;  // --mqtt URL: nothing without it
    QString caFile;                // --mqtt-ca FILE
    QString user;                  // --mqtt-user NAME
    QString passwordFile;          // --mqtt-password-file FILE
    QString prefix;                // --mqtt-prefix PREFIX (default kx/HOSTNAME)
    int periodSeconds = 60;        // --mqtt-period SECONDS
    bool writes = false;           // --mqtt-writes
    bool discovery = false;        // --ha-discovery
    bool discoveryRemove = false;  // --ha-discovery-remove
    QList<int> addresses;          // --poll-addresses 1-4 | 1,3,7 (up to MaxPolledPerLine); empty: found by identification

    enum class Take { NotMine, Taken, Bad };
    // Takes args[i] (and its value, advancing i) when it is one of these
    // options. Bad: `error` says what is wrong with it.
    Take take(const QStringList& args, int& i, QString& error);
    // What is wrong with the options as a whole (empty when nothing): the
    // password options without --mqtt, a CA for a plain connection, ...
    QString check() const;
    bool enabled() const { return url.has_value(); }

    // The agent's options; reads the password (file or KX_MQTT_PASSWORD).
    // nullopt with `error` when the password file cannot be read; a
    // `warning` when it can be read by other users.
    std::optional<MqttAgent::Options> agentOptions(QString* error, QString* warning) const;

    // "1-4", "1,3,7", "1-3,9": station addresses 1..247, at most `max`.
    static std::optional<QList<int>> ParseAddresses(const QString& text, int max, QString* error);
};

// What --help says about these options and the topics.
extern const char* const MqttOptionsHelp;

}  // namespace kx::mqtt
