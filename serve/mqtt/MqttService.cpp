#include "serve/mqtt/MqttService.h"

#include "serial/Clock.h"
#include "serve/mqtt/EngineClientPort.h"

namespace kx::mqtt {

std::unique_ptr<MqttService> MqttService::Create(const MqttOptions& options, QString* error, QString* warning)
{
    const auto agentOptions = options.agentOptions(error, warning);
    if (!agentOptions)
        return nullptr;
    std::unique_ptr<MqttService> s(new MqttService);
    s->m_options = options;
    if (s->m_options.addresses.isEmpty())
        s->m_options.addresses = {1, 2, 3, 4};
    s->m_agentOptions = *agentOptions;
    s->m_agent = std::make_unique<MqttAgent>(*agentOptions);
    return s;
}

void MqttService::addLine(LineEngine& engine, const CommSettings& settings, const QString& name)
{
    constexpr int MonitorClient = 900;
    const QList<int>& all = m_options.addresses;
    for (qsizetype first = 0; first < all.size(); first += MonitorSlots) {
        m_ports.push_back(std::make_unique<EngineClientPort>(engine, settings.RtuMode ? Framing::Rtu : Framing::Ascii,
                                                             MonitorClient + int(m_ports.size())));
        m_ports.back()->setPortNumber(settings.PortNumber);
        MqttLine::Options o;
        o.name = name;
        o.addresses = all.mid(first, MonitorSlots);
        o.firstSlot = int(first) + 1;
        o.periodMs = m_options.periodSeconds * 1000;
        m_agent->addLine(std::make_unique<MqttLine>(*m_ports.back(), SystemClock::instance(), settings, o,
                                                    m_agent->publisherFor(name)));
    }
}

bool MqttService::start(QString* error)
{
    if (!m_agent->start(error))
        return false;
    bool any = false;
    for (const auto& line : m_agent->lines()) {
        if (line->start())
            any = true;
        else if (error)
            *error = line->errorText().startsWith(line->name()) ? line->errorText()
                                                                 : line->name() + QStringLiteral(": ") + line->errorText();
    }
    return any;
}

void MqttService::stop()
{
    for (const auto& line : m_agent->lines())
        line->stop();
    m_agent->stop();
}

}  // namespace kx::mqtt
