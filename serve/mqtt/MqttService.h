// kxctl serve's MQTT part in one piece, for the command to wire in: made
// from the parsed options, given each served line's port, started and
// stopped with the command.
//
//   auto mqtt = MqttService::Create(options, &error, &warning);
//   mqtt->addLine(port, settings, QStringLiteral("COM3"));
//   mqtt->start(&error);   ...   mqtt->stop();
#pragma once

#include "serve/mqtt/AddressSweep.h"
#include "serve/mqtt/MqttAgent.h"
#include "serve/mqtt/MqttLine.h"
#include "serve/mqtt/MqttOptions.h"

#include <functional>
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
    ~MqttService();

    // A line the line engine owns (kxctl serve's): the options' addresses
    // are polled by one monitor cycle per four, each a client of the engine,
    // in turn with its other clients. Without addresses the line is swept
    // for controllers by identification (AddressSweep), and each that
    // answers is polled from then on, up to MaxPolledPerLine. The line is
    // the caller's: open before start() and outliving the service; the
    // monitors never open or close it.
    void addLine(LineEngine& engine, const CommSettings& settings, const QString& name);
    // Connects to the broker (and keeps connecting) and starts every line.
    // False with `error` when the client cannot be set up or no line opens.
    bool start(QString* error);
    void stop();

    // The engine's client numbers the service's monitor cycles take (all
    // above any Modbus TCP connection's).
    static bool IsMonitorClient(int client);

    MqttAgent& agent() { return *m_agent; }
    const MqttAgent::Options& agentOptions() const { return m_agentOptions; }
    void setLog(std::function<void(const QString&)> log);

private:
    // A line whose controllers are found by the sweep.
    struct Swept {
        LineEngine* engine = nullptr;
        CommSettings settings;
        QString name;
        std::unique_ptr<AddressSweep> sweep;
        MqttLine* last = nullptr;  // its newest monitor cycle, which takes the next address found
        int polled = 0;
    };

    MqttService() = default;
    MqttLine* addMonitor(LineEngine& engine, const CommSettings& settings, const QString& name,
                         const QList<int>& addresses, int firstSlot);
    void found(Swept& line, int address);

    MqttOptions m_options;
    MqttAgent::Options m_agentOptions;
    int m_monitors = 0;  // monitor cycles added so far, for their client numbers
    std::unique_ptr<MqttAgent> m_agent;
    std::vector<std::unique_ptr<Swept>> m_swept;
    bool m_started = false;
    std::function<void(const QString&)> m_log;
};

}  // namespace kx::mqtt
