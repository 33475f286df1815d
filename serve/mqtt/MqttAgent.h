// The agent that feeds a broker: one MQTT connection for the whole process,
// one MqttLine per served line. Topics (PREFIX is kx/HOSTNAME unless given):
//
//   PREFIX/status                      retained: "online" once connected,
//                                      "offline" as the last will
//   PREFIX/LINE/ADDRESS/state          retained JSON (StateJson.h)
//   PREFIX/LINE/ADDRESS/availability   retained: "online" / "offline"
//   PREFIX/LINE/ADDRESS/set/WHAT       with writes on: sv, run, alm1_high ..
//   PREFIX/LINE/ADDRESS/result         the outcome of each set/WHAT (JSON)
//   homeassistant/.../config           discovery configs (when asked for)
//
// When the broker comes back after an outage, the status and every line's
// retained topics are published again.
#pragma once

#include "serve/mqtt/MqttClient.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kx::mqtt {

class MqttLine;

class MqttAgent : public QObject {
    Q_OBJECT
public:
    struct Options {
        MqttClient::Options client;  // its will is set here from the prefix
        QString prefix;              // without a trailing '/'
        bool writes = false;
        bool discovery = false;
        bool discoveryRemove = false;
        QString discoveryPrefix = QStringLiteral("homeassistant");
    };

    explicit MqttAgent(Options options, QObject* parent = nullptr);
    ~MqttAgent() override;

    // kx/HOSTNAME (the host name with '/', '+' and '#' taken out).
    static QString DefaultPrefix();

    void setLog(std::function<void(const QString&)> log);
    // The line is the agent's from now on (published through its client).
    void addLine(std::unique_ptr<MqttLine> line);
    // Makes the line's publish function (topics below PREFIX/LINE/).
    std::function<bool(const QString&, const QByteArray&, bool)> publisherFor(const QString& lineName);

    bool start(QString* error);
    void stop();

    MqttClient& client() { return *m_client; }
    const std::vector<std::unique_ptr<MqttLine>>& lines() const { return m_lines; }

private:
    void onConnected();
    void onMessage(const QString& topic, const QByteArray& payload);
    void announce(MqttLine& line, int address, const QJsonObject& state);
    void removeAnnouncements(MqttLine& line, int address);
    QString nodeId(const QString& lineName, int address) const;

    Options m_opt;
    std::unique_ptr<MqttClient> m_client;
    std::vector<std::unique_ptr<MqttLine>> m_lines;
    std::function<void(const QString&)> m_log;
};

}  // namespace kx::mqtt
