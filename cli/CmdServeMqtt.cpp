// kxctl serve --mqtt: polls the controllers of a line with the monitor's
// cycle and publishes their state to an MQTT broker until Ctrl+C or
// SIGTERM (the broker then says "offline" for the agent; after a SIGKILL
// its last will does).
#include "Commands.h"
#include "LineOptions.h"

#include "serial/Clock.h"
#include "serial/PortMap.h"
#include "serve/mqtt/MqttService.h"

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
    const PortMap map = PortMap::Discover();
    CommSettings settings;
    if (!lineArgs.resolve("serve", map, &settings))
        return ExitFailure;
    // Made before the service, so that it outlives the line on it.
    const std::unique_ptr<SerialPort> serial = lineArgs.makePort(map);

    QString error, warning;
    const std::unique_ptr<mqtt::MqttService> service = mqtt::MqttService::Create(mqttArgs, &error, &warning);
    if (!service)
        return UsageError("serve", error);
    if (!warning.isEmpty())
        std::fprintf(stderr, "kxctl serve: warning: %s\n", qPrintable(warning));
    const QString lineName = QStringLiteral("COM%1").arg(settings.PortNumber);
    const mqtt::MqttLine& line = service->addLine(*serial, settings, lineName);
    if (!service->start(&error)) {
        std::fprintf(stderr, "kxctl serve: %s\n", qPrintable(error));
        return ExitFailure;
    }
    QStringList polled;
    for (int a : line.addresses())
        polled << QString::number(a);
    std::fprintf(stderr, "kxctl serve: publishing %s (addresses %s) to %s as %s/%s/...\n", qPrintable(lineName),
                 qPrintable(polled.join(u',')), qPrintable(service->agentOptions().client.url.text()),
                 qPrintable(service->agentOptions().prefix), qPrintable(lineName));

    QEventLoop loop;
    InterruptGuard interrupt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (InterruptGuard::Interrupted())
            loop.quit();
    });
    watch.start(100);
    loop.exec();

    service->stop();
    return ExitOk;
}

}  // namespace kx::cli
