// One served line for the MQTT agent: the monitor's engine polls the line's
// controllers (up to the monitor's four slots) in its own cycle, and each
// controller's state goes to the broker as soon as it changes and at least
// every period, its availability when it starts or stops answering. While
// the broker is away nothing piles up: each controller has one state, the
// latest, which is published again when the broker is back.
//
// A remote write goes through the monitor's own path: the controller's page
// is read (which identifies it again), the value is handed to the page's
// edit handler (which refuses a value out of range before anything is
// sent), the engine writes it, and the page read after the write is what
// the result reports as read back. One write at a time, in order.
#pragma once

#include "codec/CommSettings.h"
#include "codec/LinkTiming.h"
#include "codec/UserPrompts.h"
#include "monitor/link/MonitorCallbacks.h"
#include "monitor/link/MonitorLinkView.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <memory>

namespace kx {
class MonitorLink;
class ParamPageModel;
class SerialPort;
class Clock;
}  // namespace kx

namespace kx::mqtt {

class MqttLine : public QObject, private MonitorView {
    Q_OBJECT
public:
    struct Options {
        QString name;            // the COM name, "COM3": a topic level
        QList<int> addresses;    // at most MonitorSlots station addresses
        int firstSlot = 1;       // the "slot" of the first address in the state JSON
        int periodMs = 60000;    // a state is published at least this often
        int reconnectMs = 5000;  // a controller that stopped answering is tried again this often
        int writeTimeoutMs = 15000;
        // > 0: the port is another's open line (the gateway's) and the
        // monitor joins its engine as this client; it then never opens or
        // closes the port. 0: the monitor opens and closes the port itself.
        int lineClient = 0;
    };

    // Publishes (topic below the line, e.g. "3/state"; payload; retained).
    // Returns false when it could not go out now; the line keeps nothing
    // for later but its latest state.
    using Publish = std::function<bool(const QString& subTopic, const QByteArray& payload, bool retain)>;

    MqttLine(SerialPort& port, Clock& clock, const CommSettings& settings, Options options, Publish publish,
             QObject* parent = nullptr);
    ~MqttLine() override;

    const QString& name() const { return m_opt.name; }
    const QList<int>& addresses() const { return m_opt.addresses; }
    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }

    // Connects every slot (opens the port); false with errorText().
    bool start();
    // One more address (one found on the line while it is served): it takes
    // the next slot and is polled from now on. False when no slot is left.
    bool addAddress(int address);
    void stop();
    QString errorText() const { return m_error; }

    // Everything retained again: after the broker (re)connects.
    void publishAll();

    // A remote write: `what` is "sv", "run", or "alm1_high" .. "alm3_low";
    // the outcome is published on ADDRESS/result.
    void requestWrite(int address, const QString& what, const QByteArray& payload);
    static bool IsWritable(const QString& what);

    // The state JSON most recently made for a slot (empty before any reply).
    QJsonObject stateOf(int slot) const { return m_slots[size_t(slot)].state; }
    bool online(int slot) const { return m_slots[size_t(slot)].online; }
    int statesPublished() const { return m_published; }
    const MonitorLinkView& view() const;

signals:
    // A slot's controller was identified (model and version known), for
    // discovery messages.
    void controllerIdentified(int address, const QJsonObject& state);

private:
    struct Slot {
        QJsonObject state;       // with "time"
        QByteArray compared;     // the state without "time": what "changed" means
        qint64 replyAtMs = 0;
        qint64 publishedAtMs = 0;
        bool online = false;
        bool availabilityKnown = false;
        bool announced = false;
        bool pending = false;    // a state not yet published
        bool cycleStarted = false;  // identified; the cycle now under way reads all its values
        bool whole = false;      // every value read since it answered: its state may be published
        QByteArray seen;         // the slot's values the state was made from
    };
    struct Write {
        int address = 0;
        int slot = 0;
        QString what;
        QString asked;
        QString text;            // what the page's handler is given
        int stage = 0;           // 0 queued, 1 page read awaited, 2 write awaited, 3 read-back awaited
        Family model = Family::None;
        int version = 0;
        int reg = -1;
        int pageReadsAt = 0;
        int pageReadsNeeded = 1;
        qint64 deadlineMs = 0;
        QString control;
    };

    // MonitorView
    void slotValuesUpdated(int slot, int kind) override;
    void slotLost(int slot) override;
    void pollCycleCompleted() override;
    void pageReadCompleted() override;
    void writeFinished(int reg, int errorState) override;
    void showErrorMessage(const QString& text, bool red) override;
    void portOpenFailed(const QString& text) override;
    void portLost(const QString& text) override;

    QString topic(int address, const char* leaf) const;
    void takeValues(int slot);
    void makeState(int slot);
    void publishState(int slot);
    void setAvailability(int slot, bool online);
    void tick();
    void reconnectLost();
    void nextWrite();
    void stepWrite();
    void finishWrite(bool ok, const QString& reason, const QJsonValue& readBack = {});
    void publishResult(const Write& w, bool ok, const QString& reason, const QJsonValue& readBack, bool written);
    int slotOf(int address) const;

    Options m_opt;
    Publish m_publish;
    Clock& m_clock;
    CommSettings m_settings;
    LinkTiming m_timing;
    std::unique_ptr<UserPrompts> m_prompts;  // a remote write answers no question: declined
    std::unique_ptr<MonitorLink> m_link;
    std::unique_ptr<ParamPageModel> m_page;
    std::array<Slot, MonitorSlots> m_slots{};
    std::deque<Write> m_writes;
    QTimer m_tick;
    QTimer m_reconnect;
    int m_pageReads = 0;
    bool m_stopped = true;
    int m_published = 0;
    QString m_error;
    QString m_lastEngineError;
    QString m_lastPortError;
    std::function<void(const QString&)> m_log;
};

}  // namespace kx::mqtt
