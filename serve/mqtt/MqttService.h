// kxctl serve's MQTT part in one piece, for the command to wire in: made
// from the parsed options, given each served line's port, started and
// stopped with the command.
//
//   auto mqtt = MqttService::Create(options, &error, &warning);
//   mqtt->addLine(port, settings, QStringLiteral("COM3"));
//   mqtt->start(&error);   ...   mqtt->stop();
#pragma once

#include "serve/mqtt/MqttAgent.h"
#include "serve/mqtt/MqttLine.h"
#include "serve/mqtt/MqttOptions.h"

#include <memory>
#include <vector>

namespace kx {
class LineEngine;
}

namespace kx::mqtt {

class MqttService {
public:
    // nullptr with `error` when the options cannot be used (the password
    // file cannot be read); `warning` when it can be read by others.
    static std::unique_ptr<MqttService> Create(const MqttOptions& options, QString* error, QString* warning);

    // A line the line engine owns (kxctl serve's): the options' addresses
    // (1 to 4 when none were given) are polled by one monitor cycle per four,
    // each a client of the engine, in turn with its other clients.
    void addLine(LineEngine& engine, const CommSettings& settings, const QString& name);
    // Connects to the broker (and keeps connecting) and starts every line.
    // False with `error` when the client cannot be set up or no line opens.
    bool start(QString* error);
    void stop();

    MqttAgent& agent() { return *m_agent; }
    const MqttAgent::Options& agentOptions() const { return m_agentOptions; }

private:
    MqttService() = default;
    MqttOptions m_options;
    MqttAgent::Options m_agentOptions;
    std::vector<std::unique_ptr<SerialPort>> m_ports;  // before the agent: they outlive its lines
    std::unique_ptr<MqttAgent> m_agent;
};

}  // namespace kx::mqtt
