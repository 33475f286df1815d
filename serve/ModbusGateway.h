// A Modbus TCP gateway in front of one line: any number of clients (up to a
// limit) connect, each request is taken from its MBAP frame, checked, and
// handed to the line's engine as a serial request of the line's framing;
// its answer goes back to the client under the client's transaction id, in
// the order the client asked. The gateway never touches the port: the engine
// keeps one request on the wire, the gaps, and round robin between clients
// (each connection is a client of its own; the gateway's polls and probes
// are one more).
//
// What the line is spared: a station that misses its time-out twice in a
// row is dead, and its requests are answered at once with exception 0BH
// until a probe (every few seconds) finds it back; addresses the line cannot
// carry get 0AH, functions that are not forwarded 01H, writes 01H unless
// they are allowed, PDUs of the wrong size for their function 03H. With a
// cache, reads inside a block the gateway polls itself are answered from its
// last reply while that is young enough.
#pragma once

#include "GatewayOptions.h"
#include "codec/MbapFrame.h"
#include "line/LineEngine.h"

#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class QTcpSocket;

namespace kx {

class ModbusGateway : public QObject {
    Q_OBJECT
public:
    // `framing` is the line's (ASCII or RTU); `label` names the line in the log.
    ModbusGateway(LineEngine& engine, Framing framing, GatewayOptions options, QString label,
                  QObject* parent = nullptr);
    ~ModbusGateway() override;

    // Connections are the engine's clients 1 .. LastConnectionClient (the
    // numbers are used again once they run out); clients above are others'
    // on the same line (the MQTT monitors), which a connection never takes.
    static constexpr int LastConnectionClient = 99999;

    // Starts listening. False with `why` when the address cannot be taken.
    bool listen(QString* why);
    quint16 serverPort() const { return m_server.serverPort(); }
    QString listenText() const;
    // Stops listening and closes every connection; what they had asked and
    // is still queued is withdrawn from the line.
    void stop();

    // The reply time-out (ticks) and RTU gap (ms) the gateway's requests
    // carry on this line.
    int replyTimeoutTicks() const { return m_timeoutTicks; }
    int gapMs() const { return m_gapMs; }
    int clientCount() const { return int(m_clients.size()); }
    bool isDead(int address) const;

    // With a cache: good read replies (03H, 04H) the line brings to other
    // clients of its engine for which `whose` is true fill the cache as the
    // gateway's own polls do, so a client reading what those clients read
    // costs the line nothing while their last reply is young enough.
    void fillCacheFrom(std::function<bool(int client)> whose);

    struct Counts {
        qint64 forwarded = 0;    // requests that went to the line
        qint64 fromCache = 0;
        qint64 refused = 0;      // answered with an exception of the gateway's own
        qint64 deadAnswers = 0;  // 0BH without touching the line
        qint64 polls = 0;
        qint64 probes = 0;
    };
    const Counts& counts() const { return m_counts; }

    // For measurements: when a request was taken off its socket, handed to
    // the engine (submit() returned; when the line was free it is on the
    // wire then), answered by the engine and written back, in ns of
    // std::chrono::steady_clock. `wentOutAtOnce`: the line was idle at the submit.
    struct Timing {
        int client = 0;
        qint64 receivedNs = 0;
        qint64 submittedNs = 0;
        qint64 answeredNs = 0;
        qint64 repliedNs = 0;
        bool wentOutAtOnce = false;
    };
    std::function<void(const Timing&)> onTiming;

signals:
    // One line per event that matters: a client connected, refused or
    // closed and why, a station found dead or back, the line lost or back.
    void logLine(const QString& text);

private:
    struct Entry {
        quint64 serial = 0;
        uint16_t transaction = 0;
        uint8_t unit = 0;
        uint8_t function = 0;
        int engineId = 0;
        bool done = false;
        bool noReply = false;
        QByteArray reply;  // the PDU to send back
        Timing timing;
    };
    struct Client {
        int id = 0;
        QTcpSocket* socket = nullptr;
        QString peer;
        MbapAssembler in;
        std::deque<Entry> entries;
        QTimer idle;
        bool closing = false;
        bool reading = false;
        bool held = false;  // reading stopped with the queue full
        qint64 heardAtMs = 0;  // steady clock
    };
    struct Station {
        int timeouts = 0;
        bool dead = false;
        bool probing = false;
        QByteArray probePdu;  // the last read asked of it: what the probe asks
    };
    struct PollState {
        GatewayPoll block;
        QByteArray data;  // register bytes of the last reply
        qint64 atMs = -1;
        bool inFlight = false;
    };
    // A block another client of the line read: function, first register,
    // count, the register bytes of its last good reply and when it came.
    struct SeenBlock {
        int function = 0;
        int reg = 0;
        int count = 0;
        QByteArray data;
        qint64 atMs = -1;
    };

    void onNewConnection();
    void readFrom(Client& c);
    void handle(Client& c, const MbapFrame& f);
    void answerNow(Client& c, Entry e, const QByteArray& pdu);
    void forward(Client& c, Entry e, const QByteArray& pdu);
    void finishEntry(int clientId, quint64 serial, const QByteArray& reply);
    void flush(Client& c);
    void send(Client& c, const QByteArray& bytes);
    void closeClient(Client& c, const QString& why);
    void dropClient(int id);
    void noteOutcome(int address, const LineResult& r);
    void markDead(int address);
    void probeDead();
    void startPoll(size_t index);
    bool answerFromCache(int unit, const QByteArray& pdu, QByteArray* reply) const;
    void noteOthersReply(const LineRequest& request, const LineResult& result);
    int nextClientId();
    void onPortLost(const QString& text);
    void tryReopen();
    LineRequest requestFor(int unit, const QByteArray& pdu, int client) const;
    Client* find(int id);
    QString name(const Client& c) const;
    void log(const QString& text) { emit logLine(QStringLiteral("%1: %2").arg(m_label, text)); }

    LineEngine& m_engine;
    Framing m_framing;
    GatewayOptions m_opt;
    QString m_label;
    QTcpServer m_server;
    std::map<int, std::unique_ptr<Client>> m_clients;
    std::map<int, Station> m_stations;
    std::vector<PollState> m_polls;
    std::function<bool(int)> m_cacheFrom;
    std::map<int, std::vector<SeenBlock>> m_seen;  // by station address
    QTimer m_probeTimer;
    QTimer m_reopenTimer;
    int m_nextClient = 1;
    quint64 m_nextSerial = 1;
    int m_timeoutTicks = 0;
    int m_gapMs = 0;
    int m_gapUs = 0;
    bool m_lineDown = false;
    bool m_stopped = false;
    Counts m_counts;
    // Engine callbacks outlive nothing: they hold this and check it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace kx
