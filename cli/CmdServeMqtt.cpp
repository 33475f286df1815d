// kxctl serve --mqtt: polls the controllers of a line with the monitor's
// cycle and publishes their state to an MQTT broker until Ctrl+C or
// SIGTERM (the broker then says "offline" for the agent; after a SIGKILL
// its last will does).
#include "Commands.h"
#include "LineOptions.h"

#include "serial/Clock.h"
#include "serial/PortMap.h"
#include "serve/mqtt/MqttLine.h"
#include "serve/mqtt/MqttOptions.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace kx::cli {

int RunServeMqtt(const QStringList& args)
{
    LineArgs lineArgs;
    mqtt::MqttOptions mqttArgs;
    for (int i = 0; i < args.size(); ++i) {
        QString error;
        const LineArgs::Take taken = lineArgs.take(args, i, error);
        if (taken == LineArgs::Take::Bad)
            return UsageError("serve", error);
        if (taken == LineArgs::Take::Taken)
            continue;
        const mqtt::MqttOptions::Take mine = mqttArgs.take(args, i, error);
        if (mine == mqtt::MqttOptions::Take::Bad)
            return UsageError("serve", error);
        if (mine == mqtt::MqttOptions::Take::NotMine)
            return UsageError("serve", QStringLiteral("unknown argument %1").arg(args[i]));
    }
    if (const QString problem = mqttArgs.check(); !problem.isEmpty())
        return UsageError("serve", problem);
    if (!mqttArgs.enabled())
        return UsageError("serve", QStringLiteral("--mqtt URL is required"));
    if (mqttArgs.addresses.isEmpty())
        mqttArgs.addresses = {1, 2, 3, 4};

    QString error, warning;
    const auto agentOptions = mqttArgs.agentOptions(&error, &warning);
    if (!agentOptions)
        return UsageError("serve", error);
    if (!warning.isEmpty())
        std::fprintf(stderr, "kxctl serve: warning: %s\n", qPrintable(warning));

    const PortMap map = PortMap::Discover();
    CommSettings settings;
    if (!lineArgs.resolve("serve", map, &settings))
        return ExitFailure;
    const std::unique_ptr<SerialPort> serial = lineArgs.makePort(map);
    const QString lineName = QStringLiteral("COM%1").arg(settings.PortNumber);

    mqtt::MqttAgent agent(*agentOptions);
    mqtt::MqttLine::Options lineOptions;
    lineOptions.name = lineName;
    lineOptions.addresses = mqttArgs.addresses;
    lineOptions.periodMs = mqttArgs.periodSeconds * 1000;
    auto line = std::make_unique<mqtt::MqttLine>(*serial, SystemClock::instance(), settings, lineOptions,
                                                 agent.publisherFor(lineName));
    mqtt::MqttLine* served = line.get();
    agent.addLine(std::move(line));
    if (!agent.start(&error)) {
        std::fprintf(stderr, "kxctl serve: %s\n", qPrintable(error));
        return ExitFailure;
    }
    if (!served->start()) {
        std::fprintf(stderr, "kxctl serve: %s: %s\n", qPrintable(lineName), qPrintable(served->errorText()));
        return ExitFailure;
    }
    std::fprintf(stderr, "kxctl serve: publishing %s (addresses %s) to %s as %s/%s/...\n", qPrintable(lineName),
                 qPrintable([&] {
                     QStringList l;
                     for (int a : mqttArgs.addresses)
                         l << QString::number(a);
                     return l.join(u',');
                 }()),
                 qPrintable(agentOptions->client.url.text()), qPrintable(agentOptions->prefix), qPrintable(lineName));

    QEventLoop loop;
    InterruptGuard interrupt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (InterruptGuard::Interrupted())
            loop.quit();
    });
    watch.start(100);
    loop.exec();

    served->stop();
    agent.stop();
    return ExitOk;
}

}  // namespace kx::cli
