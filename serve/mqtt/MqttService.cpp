/*
 * Joins the MQTT agent to the serial lines that the command serves. addLine() either splits the
 * configured addresses into monitor cycles at once or sets up an identification sweep, whose finds
 * reach found() and become monitor cycles later. The agent owns each MqttLine made here; Swept
 * keeps a plain pointer to its newest one. Lines are added before start(), which starts the agent,
 * then the lines, then the sweeps; stop() goes the other way round.
 */
#include "serve/mqtt/MqttService.h"

#include "line/LineEngine.h"
#include "serial/Clock.h"
#include "serve/ModbusGateway.h"

#include <cstdio>

namespace kx::mqtt {

namespace {

// Monitor cycles and sweeps number their clients above every Modbus TCP
// connection's, so that a connection closing never withdraws their requests.
constexpr int MonitorClient = ModbusGateway::LastConnectionClient + 1;
// 100000 numbers belong to monitor cycles and the sweeps follow, so IsMonitorClient() is false for
// a sweep.
constexpr int LastMonitorClient = MonitorClient + 99999;
constexpr int SweepClient = LastMonitorClient + 1;

QString Addresses(const QList<int>& list)
{
    QStringList parts;
    for (int a : list)
        parts << QString::number(a);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

std::unique_ptr<MqttService> MqttService::Create(const MqttOptions& options, QString* error, QString* warning)
{
    const auto agentOptions = options.agentOptions(error, warning);
    if (!agentOptions)
        return nullptr;
    // The constructor is private, which std::make_unique cannot reach.
    std::unique_ptr<MqttService> s(new MqttService);
    s->m_options = options;
    s->m_agentOptions = *agentOptions;
    s->m_agent = std::make_unique<MqttAgent>(*agentOptions);
    s->m_log = [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    };
    return s;
}

MqttService::~MqttService()
{
    // Members are destroyed in reverse order of declaration, so the sweeps are gone before the
    // agent that owns the lines they feed.
    for (auto& l : m_swept)
        l->sweep->stop();
}

bool MqttService::IsMonitorClient(int client)
{
    return client >= MonitorClient && client <= LastMonitorClient;
}

void MqttService::setLog(std::function<void(const QString&)> log)
{
    // Copied first, because the next line moves log away. Sweep messages read m_log when they are
    // sent, so a new log also serves lines already added.
    m_log = log;
    m_agent->setLog(std::move(log));
}

MqttLine* MqttService::addMonitor(LineEngine& engine, const CommSettings& settings, const QString& name,
                                  const QList<int>& addresses, int firstSlot)
{
    MqttLine::Options o;
    o.name = name;
    o.addresses = addresses;
    o.firstSlot = firstSlot;
    o.periodMs = m_options.periodSeconds * 1000;
    // The gateway owns the line: each monitor cycle joins its engine as one
    // more client and never opens or closes the port.
    o.lineClient = MonitorClient + m_monitors++;
    auto line = std::make_unique<MqttLine>(engine.port(), engine.clock(), settings, o, m_agent->publisherFor(name));
    MqttLine* l = line.get();
    m_agent->addLine(std::move(line));
    return l;
}

void MqttService::addLine(LineEngine& engine, const CommSettings& settings, const QString& name)
{
    const QList<int>& all = m_options.addresses;
    if (!all.isEmpty()) {
        // Six addresses at four slots a cycle give one cycle with slots from 1 and a second with
        // two addresses and slots from 5.
        for (qsizetype first = 0; first < all.size(); first += MonitorSlots)
            addMonitor(engine, settings, name, all.mid(first, MonitorSlots), int(first) + 1);
        return;
    }
    auto swept = std::make_unique<Swept>();
    swept->engine = &engine;
    swept->settings = settings;
    swept->name = name;
    AddressSweep::Options so;
    so.max = MaxPolledPerLine;
    so.client = SweepClient + int(m_swept.size());
    swept->sweep = std::make_unique<AddressSweep>(engine, settings.RtuMode ? Framing::Rtu : Framing::Ascii, so);
    // The handlers below keep this pointer; it stays valid when m_swept grows because the vector
    // holds unique_ptrs. With the sweep as context object, the connections end when it does.
    Swept* s = swept.get();
    QObject::connect(s->sweep.get(), &AddressSweep::controllerFound, s->sweep.get(),
                     [this, s](int address) { found(*s, address); });
    QObject::connect(s->sweep.get(), &AddressSweep::passDone, s->sweep.get(), [this, s](const QList<int>& list) {
        // Said once: a line where nobody answers is swept again quietly.
        if (list.isEmpty() && s->sweep->passes() == 1)
            m_log(QStringLiteral("MQTT: %1: no controller answered identification at addresses 1-247; the line "
                                 "is swept again every %2 min until one does")
                      .arg(s->name)
                      .arg(AddressSweep::Options{}.againMs / 60000));
        else if (!list.isEmpty())
            m_log(QStringLiteral("MQTT: %1: identification found %2 controller%3 at address%4 %5, polled from now on")
                      .arg(s->name)
                      .arg(list.size())
                      .arg(list.size() == 1 ? "" : "s", list.size() == 1 ? "" : "es", Addresses(list)));
    });
    m_swept.push_back(std::move(swept));
}

void MqttService::found(Swept& line, int address)
{
    // Published as soon as its monitor cycle has read it; four a cycle.
    if (!line.last || !line.last->addAddress(address)) {
        // polled counts the addresses found before this one, so after four the fifth opens a cycle
        // at slot 5. The cycle must be started here once the service runs, because start() went
        // through the agent's lines before the sweeps began.
        line.last = addMonitor(*line.engine, line.settings, line.name, {address}, line.polled + 1);
        if (m_started)
            line.last->start();
    }
    ++line.polled;
}

bool MqttService::start(QString* error)
{
    if (!m_agent->start(error))
        return false;
    m_started = true;
    bool any = false;
    // One line that starts is enough for true; error may then still hold the text of a line that
    // did not, the last one when there are several.
    for (const auto& line : m_agent->lines()) {
        if (line->start())
            any = true;
        else if (error)
            *error = line->errorText().startsWith(line->name()) ? line->errorText()
                                                                 : line->name() + QStringLiteral(": ") + line->errorText();
    }
    for (auto& l : m_swept) {
        if (l->engine->port().isOpen()) {
            l->sweep->start();
            any = true;
        } else if (error) {
            *error = l->name + QStringLiteral(": the line is not open");
        }
    }
    return any;
}

void MqttService::stop()
{
    // Sweeps stop first so that no find adds a line while the loop below walks the agent's list.
    for (auto& l : m_swept)
        l->sweep->stop();
    for (const auto& line : m_agent->lines())
        line->stop();
    m_agent->stop();
    m_started = false;
}

}  // namespace kx::mqtt
