/*
 * Joins the served lines to one broker connection. Lines send their topics out through functions
 * made by publisherFor(), which put the prefix and line name in front and hand the payload to the
 * shared client; incoming messages are split by topic and passed to the line they name. Each time
 * the client connects, the status and the lines' topics are published afresh, because a publish
 * made while disconnected is dropped. Home Assistant discovery configs are built from a
 * controller's state, or erased, under ids derived from prefix, line name and address.
 */
#include "serve/mqtt/MqttAgent.h"

#include "serve/mqtt/MqttLine.h"

#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdio>

namespace kx::mqtt {

MqttAgent::MqttAgent(Options options, QObject* parent) : QObject(parent), m_opt(std::move(options))
{
    // Topics are built as prefix, '/', rest, so a slash left at the end would add an empty level:
    // "a/b//" becomes "a/b".
    while (m_opt.prefix.endsWith(u'/'))
        m_opt.prefix.chop(1);
    m_opt.client.willTopic = m_opt.prefix + QStringLiteral("/status");
    m_opt.client.willPayload = QByteArrayLiteral("offline");
    // The client takes its own copy of these options, so the will has to be filled in before this.
    m_client = std::make_unique<MqttClient>(m_opt.client);
    m_log = [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    };
    connect(m_client.get(), &MqttClient::connected, this, &MqttAgent::onConnected);
    connect(m_client.get(), &MqttClient::messageReceived, this, &MqttAgent::onMessage);
}

MqttAgent::~MqttAgent()
{
    stop();
}

// The characters taken out would add a topic level or act as wildcards, and white space goes too:
// "my host+1" gives "kx/myhost1". An empty name falls back to "kx/localhost".
QString MqttAgent::DefaultPrefix()
{
    QString host = QHostInfo::localHostName();
    host.remove(QRegularExpression(QStringLiteral("[/+#\\s]")));
    return QStringLiteral("kx/") + (host.isEmpty() ? QStringLiteral("localhost") : host);
}

// Reaches the client and the lines added so far; a line added later gets the stored function from
// addLine().
void MqttAgent::setLog(std::function<void(const QString&)> log)
{
    m_log = log;
    m_client->setLog(log);
    for (auto& line : m_lines)
        line->setLog(log);
}

// With prefix "kx/pc" and line "oven", a sub-topic "5/state" goes out on "kx/pc/oven/5/state". The
// function holds a pointer to the agent and must not be called after it is gone. It returns false
// while there is no connection.
std::function<bool(const QString&, const QByteArray&, bool)> MqttAgent::publisherFor(const QString& lineName)
{
    const QString base = m_opt.prefix + u'/' + lineName + u'/';
    return [this, base](const QString& sub, const QByteArray& payload, bool retain) {
        return m_client->publish(base + sub, payload, retain);
    };
}

void MqttAgent::addLine(std::unique_ptr<MqttLine> line)
{
    MqttLine* l = line.get();
    l->setLog(m_log);
    // A controller identified while the broker is away is not announced here; onConnected() does
    // it later if the controller is online then.
    connect(l, &MqttLine::controllerIdentified, this,
            [this, l](int address, const QJsonObject& state) {
                if (m_opt.discovery && !m_opt.discoveryRemove && m_client->isConnected())
                    announce(*l, address, state);
            });
    m_lines.push_back(std::move(line));
}

bool MqttAgent::start(QString* error)
{
    // Asked for before the connection exists: the client remembers the pattern and sends it at
    // each connect. The wildcards stand for line, address and WHAT.
    if (m_opt.writes)
        m_client->subscribe(m_opt.prefix + QStringLiteral("/+/+/set/+"));
    return m_client->start(error);
}

// An orderly disconnect makes the broker discard the last will, so "offline" has to be published
// here first. A second call does nothing more, as the client is then no longer connected.
void MqttAgent::stop()
{
    if (m_client && m_client->isConnected())
        m_client->publish(m_opt.prefix + QStringLiteral("/status"), QByteArrayLiteral("offline"), true, 1);
    if (m_client)
        m_client->stop();
}

void MqttAgent::onConnected()
{
    m_client->publish(m_opt.prefix + QStringLiteral("/status"), QByteArrayLiteral("online"), true, 1);
    for (auto& line : m_lines) {
        line->publishAll();
        // The index is both the place in the address list and the monitor slot, hence the second
        // bound. Removal wins over announcing, and a controller that is not online is left for
        // controllerIdentified.
        for (int i = 0; i < line->addresses().size() && i < MonitorSlots; ++i) {
            if (m_opt.discoveryRemove)
                removeAnnouncements(*line, line->addresses()[i]);
            else if (m_opt.discovery && line->online(i))
                announce(*line, line->addresses()[i], line->stateOf(i));
        }
    }
}

void MqttAgent::onMessage(const QString& topic, const QByteArray& payload)
{
    // PREFIX/LINE/ADDRESS/set/WHAT
    if (!m_opt.writes || !topic.startsWith(m_opt.prefix + u'/'))
        return;
    // With prefix "kx/pc", "kx/pc/oven/5/set/sv" is cut to "oven/5/set/sv" and gives four parts. A
    // WHAT with a slash in it gives five and is ignored.
    const QStringList parts = topic.mid(m_opt.prefix.size() + 1).split(u'/');
    if (parts.size() != 4 || parts[2] != QLatin1String("set"))
        return;
    bool ok = false;
    const int address = parts[1].toInt(&ok);
    // A line's addresses may be shared out over several monitor cycles.
    MqttLine* named = nullptr;
    // The first line of that name is kept as a fallback, and one that holds the address replaces
    // it. With two lines "oven" serving 1-4 and 5-8, address 6 goes to the second and address 9 to
    // the first.
    for (auto& line : m_lines)
        if (line->name() == parts[0]) {
            if (!named || (ok && line->addresses().contains(address)))
                named = line.get();
        }
    if (named) {
        // An address that is not a number is handed on as -1.
        named->requestWrite(ok ? address : -1, parts[3], payload);
        return;
    }
    // Not a served line: said on the result topic all the same, so that
    // whoever asked is not left waiting.
    const QJsonObject o{{QStringLiteral("what"), parts[3]},
                        {QStringLiteral("ok"), false},
                        {QStringLiteral("reason"), QStringLiteral("%1 is not served here").arg(parts[0])}};
    m_log(QStringLiteral("MQTT: set on %1, which is not served here: refused").arg(parts[0]));
    // Not retained, so that a later subscriber does not take an old refusal for an answer to its
    // own request.
    m_client->publish(m_opt.prefix + u'/' + parts[0] + u'/' + parts[1] + QStringLiteral("/result"),
                      QJsonDocument(o).toJson(QJsonDocument::Compact), false);
}

// Prefix "kx/pc", line "oven 1" and address 5 give "kx_pc_oven_1_5". Configs are erased by the
// same id, so after a change of prefix or line name the earlier ones are no longer found.
QString MqttAgent::nodeId(const QString& lineName, int address) const
{
    QString id = m_opt.prefix + u'_' + lineName + u'_' + QString::number(address);
    id.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return id;
}

namespace {

// One discovery entity per controller. For the alarms, `object` is also the key looked up in the
// state's "alarms", so the two must stay equal.
struct Entity {
    const char* component;
    const char* object;
    const char* name;
    const char* valueTemplate;
    bool measurement;
};

constexpr Entity Entities[] = {
    {"sensor", "pv", "PV", "{{ value_json.pv }}", true},
    {"sensor", "sv", "SV", "{{ value_json.sv }}", true},
    {"binary_sensor", "alm1", "Alarm 1", "{{ 'ON' if value_json.alarms.alm1 else 'OFF' }}", false},
    {"binary_sensor", "alm2", "Alarm 2", "{{ 'ON' if value_json.alarms.alm2 else 'OFF' }}", false},
    {"binary_sensor", "alm3", "Alarm 3", "{{ 'ON' if value_json.alarms.alm3 else 'OFF' }}", false},
};

}  // namespace

// Publishes one config per table row. They share one device identifier, so Home Assistant groups
// them under a single device.
void MqttAgent::announce(MqttLine& line, int address, const QJsonObject& state)
{
    const QString node = nodeId(line.name(), address);
    const QString base = m_opt.prefix + u'/' + line.name() + u'/' + QString::number(address) + u'/';
    const QString unit = state.value(QStringLiteral("unit")).toString();
    const QJsonObject alarms = state.value(QStringLiteral("alarms")).toObject();
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{node}},
        {QStringLiteral("name"), QStringLiteral("%1 %2 address %3")
                                     .arg(state.value(QStringLiteral("model")).toString(), line.name())
                                     .arg(address)},
        {QStringLiteral("model"), state.value(QStringLiteral("model"))},
        {QStringLiteral("sw_version"), state.value(QStringLiteral("version"))}};
    // Together with availability_mode "all", an entity counts as available only while both the
    // agent and its controller are "online".
    const QJsonArray availability{QJsonObject{{QStringLiteral("topic"), m_opt.prefix + QStringLiteral("/status")}},
                                  QJsonObject{{QStringLiteral("topic"), base + QStringLiteral("availability")}}};
    for (const Entity& e : Entities) {
        const QString object = QLatin1String(e.object);
        const QString config = m_opt.discoveryPrefix + u'/' + QLatin1String(e.component) + u'/' + node + u'/'
            + object + QStringLiteral("/config");
        if (!e.measurement && !alarms.contains(object)) {
            m_client->publish(config, {}, true);  // this family has no such lamp
            continue;
        }
        QJsonObject c{{QStringLiteral("name"), QLatin1String(e.name)},
                      {QStringLiteral("unique_id"), node + u'_' + object},
                      {QStringLiteral("state_topic"), base + QStringLiteral("state")},
                      {QStringLiteral("value_template"), QLatin1String(e.valueTemplate)},
                      {QStringLiteral("availability"), availability},
                      {QStringLiteral("availability_mode"), QStringLiteral("all")},
                      {QStringLiteral("device"), device}};
        if (e.measurement) {
            c.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
            // Any other unit leaves the entity a plain number without a device class.
            if (unit == QLatin1String("C") || unit == QLatin1String("F")) {
                c.insert(QStringLiteral("unit_of_measurement"), QStringLiteral("°") + unit);
                c.insert(QStringLiteral("device_class"), QStringLiteral("temperature"));
            }
        }
        // Retained, so that a Home Assistant started later still finds it.
        m_client->publish(config, QJsonDocument(c).toJson(QJsonDocument::Compact), true);
    }
}

// An empty retained payload makes the broker forget the config. It is sent for each table row,
// whether or not that one was ever announced.
void MqttAgent::removeAnnouncements(MqttLine& line, int address)
{
    const QString node = nodeId(line.name(), address);
    for (const Entity& e : Entities)
        m_client->publish(m_opt.discoveryPrefix + u'/' + QLatin1String(e.component) + u'/' + node + u'/'
                              + QLatin1String(e.object) + QStringLiteral("/config"),
                          {}, true);
}

}  // namespace kx::mqtt
