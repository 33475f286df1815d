// kxctl serve --mqtt: beside each line's Modbus TCP gateway, the monitor's
// cycle polls the line's controllers through the line's engine and their
// state is published to an MQTT broker (serve/mqtt/). SIGTERM or SIGINT
// says "offline" for the agent before the lines close; after a SIGKILL the
// broker publishes the agent's last will.
#include "ServeOptions.h"

#include "serve/ModbusGateway.h"
#include "serve/mqtt/MqttService.h"

#include <QRegularExpression>
#include <cstdio>
#include <memory>

namespace kx::cli {

namespace {

mqtt::MqttOptions& Options()
{
    static mqtt::MqttOptions options;
    return options;
}

std::unique_ptr<mqtt::MqttService>& Service()
{
    static std::unique_ptr<mqtt::MqttService> service;
    return service;
}

// A topic level for the line: its COM name, or its URL with what a topic
// level cannot hold replaced.
QString TopicLevel(const QString& label)
{
    QString level = label;
    level.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    return level;
}

bool Start(const std::vector<ServedLine>& lines, QString* why)
{
    const mqtt::MqttOptions& o = Options();
    if (const QString problem = o.check(); !problem.isEmpty()) {
        *why = problem;
        return false;
    }
    if (!o.enabled())
        return true;
    QString error, warning;
    Service() = mqtt::MqttService::Create(o, &error, &warning);
    if (!Service()) {
        *why = error;
        return false;
    }
    if (!warning.isEmpty())
        std::fprintf(stderr, "kxctl serve: warning: %s\n", qPrintable(warning));
    for (const ServedLine& l : lines) {
        Service()->addLine(*l.engine, l.settings, TopicLevel(l.label));
        // What the monitors read answers the gateway's clients too (with --cache-ms).
        if (l.gateway)
            l.gateway->fillCacheFrom(&mqtt::MqttService::IsMonitorClient);
    }
    if (!Service()->start(&error)) {
        *why = error;
        Service().reset();
        return false;
    }
    std::fprintf(stderr, "kxctl serve: publishing to %s as %s/LINE/ADDRESS/...\n",
                 qPrintable(Service()->agentOptions().client.url.text()),
                 qPrintable(Service()->agentOptions().prefix));
    return true;
}

void Stop()
{
    if (!Service())
        return;
    Service()->stop();
    Service().reset();
}

const ServeExtensionRegistrar registrar(ServeExtension{
    [](const QStringList& args, int& i, QString& error) {
        switch (Options().take(args, i, error)) {
        case mqtt::MqttOptions::Take::Taken:
            return LineArgs::Take::Taken;
        case mqtt::MqttOptions::Take::Bad:
            return LineArgs::Take::Bad;
        case mqtt::MqttOptions::Take::NotMine:
            break;
        }
        return LineArgs::Take::NotMine;
    },
    QString::fromUtf8(mqtt::MqttOptionsHelp), Start, Stop});

}  // namespace

}  // namespace kx::cli
