// A broker connection on libmosquitto, driven from the program's one event
// loop: a socket notifier on the client's socket reads, another writes while
// the library has bytes queued, and a one-second timer runs its keep-alive.
// No thread of the library's own is started.
//
// The connection is kept up: a lost or failed connection is tried again
// after 1 s, doubling up to 60 s, and reset to 1 s once the broker accepts
// the login. Failures are logged once per reason (a broker that refuses the
// login is one line with its reason, not a line per try).
#pragma once

#include "serve/mqtt/MqttUrl.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

namespace kx::mqtt {

class MqttClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        BrokerUrl url;
        QString clientId;
        QString user;
        std::optional<QString> password;
        QString caFile;  // mqtts: the CA that signed the broker's certificate (else the system's)
        // Published by the broker (retained) when this client goes away
        // without saying goodbye.
        QString willTopic;
        QByteArray willPayload;
        int keepAliveSeconds = 15;
    };

    explicit MqttClient(Options options, QObject* parent = nullptr);
    ~MqttClient() override;

    // Where log lines go (stderr by default). The password is never in them.
    void setLog(std::function<void(const QString&)> log) { m_log = std::move(log); }
    // Sets the client up; false with `error` when the library refuses the
    // options (a CA file it cannot load). Then connects and keeps connecting.
    bool start(QString* error);
    // Disconnects cleanly (the broker does not publish the will).
    void stop();

    bool isConnected() const { return m_connected; }
    // Queues a message; false when not connected (nothing is kept here:
    // the caller keeps what it wants published later).
    bool publish(const QString& topic, const QByteArray& payload, bool retain, int qos = 0);
    // Subscriptions are made again on every connect.
    void subscribe(const QString& pattern);

    // The wait before the next try, in ms (1000 doubling to 60000).
    int backoffMs() const { return m_backoffMs; }
    // Counters for tests and benchmarks.
    int connectCount() const { return m_connects; }

    static constexpr int FirstBackoffMs = 1000;
    static constexpr int MaxBackoffMs = 60000;

signals:
    void connected();
    void disconnected();
    void messageReceived(const QString& topic, const QByteArray& payload);

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    void tryConnect();
    void watchSocket();
    void dropSocket();
    void afterLoop(int rc);
    void connectionLost(const QString& why);
    void scheduleRetry();
    void updateWriteWatch();
    void logOnce(const QString& key, const QString& text);

    Options m_opt;
    mosquitto* m_m = nullptr;
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    QTimer m_misc;
    QTimer m_retry;
    int m_backoffMs = FirstBackoffMs;
    bool m_connected = false;
    bool m_stopped = true;
    bool m_refused = false;  // the last CONNACK refused the login
    QString m_lastLogKey;
    QString m_lastLibraryError;
    QStringList m_subscriptions;
    int m_connects = 0;
    int m_attempt = 0;
    bool m_tried = false;
    std::function<void(const QString&)> m_log;
};

}  // namespace kx::mqtt
