/*
 * Keeps one libmosquitto connection going from the Qt event loop, without a thread of the
 * library's own. tryConnect() begins an attempt, then socket notifiers and a one-second timer
 * drive the library's loop functions. Their results go through afterLoop(), which calls
 * connectionLost() once the socket is gone; that drops the notifiers and arms the retry timer with
 * a growing delay. OnConnect and OnMessage run inside those loop calls, so a slot they reach can
 * drop the connection before the loop call returns. Messages are not queued while disconnected,
 * but subscriptions are remembered and sent again.
 */
#include "serve/mqtt/MqttClient.h"

#include <QFile>
#include <QSocketNotifier>
#include <mosquitto.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace kx::mqtt {

namespace {

// A connect that has not been answered by then is given up and tried again
// (a broker host that drops packets would otherwise hold it for minutes).
constexpr int ConnectTimeoutMs = 10000;

// The library's set-up is global to the process, so it is done once however many clients are
// started.
void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString Reason(int rc)
{
    // The cause is in errno here, which later calls may overwrite, so ask for the reason straight
    // after the failure.
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// What a failed connect is logged under: a failure logged once stays
// quiet while it repeats. A TLS failure is one failure however the library
// words it (the handshake's own error on the first try, a bare "TLS error"
// on the tries after).
QString FailureKey(const QString& reason, int rc)
{
    // connectionLost() has no library code to give and passes 0, so there only the text tells a
    // TLS failure.
    if (rc == MOSQ_ERR_TLS || reason.contains(QLatin1String("SSL")) || reason.contains(QLatin1String("TLS")))
        return QStringLiteral("reach:tls");
    return QStringLiteral("reach:") + reason;
}

}  // namespace

MqttClient::MqttClient(Options options, QObject* parent) : QObject(parent), m_opt(std::move(options))
{
    m_log = [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::fflush(stderr);
    };
    // Keep-alive pings and their time-out are handled in mosquitto_loop_misc(), which a silent
    // socket would never bring about.
    m_misc.setInterval(1000);
    connect(&m_misc, &QTimer::timeout, this, [this] {
        if (m_m && m_read)
            afterLoop(mosquitto_loop_misc(m_m));
    });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttClient::tryConnect);
}

// stop() still needs the library handle to send its goodbye, so the handle is destroyed after it.
MqttClient::~MqttClient()
{
    stop();
    if (m_m)
        mosquitto_destroy(m_m);
}

// Returns false only when the set-up fails. A broker that cannot be reached is no error here: the
// result is true and the attempts go on in the background. Once the handle exists, a start after a
// stop goes straight to connecting.
bool MqttClient::start(QString* error)
{
    InitLibrary();
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!m_m) {
        const QByteArray id = m_opt.clientId.toUtf8();
        // Without an id the library makes one up, which it allows only with a clean session (the
        // `true`). `this` comes back as `self` in the callbacks.
        m_m = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
        if (!m_m)
            return fail(QStringLiteral("the MQTT client could not be made"));
        mosquitto_int_option(m_m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_connect_callback_set(m_m, &MqttClient::OnConnect);
        mosquitto_disconnect_callback_set(m_m, &MqttClient::OnDisconnect);
        mosquitto_message_callback_set(m_m, &MqttClient::OnMessage);
        mosquitto_log_callback_set(m_m, &MqttClient::OnLog);
        if (!m_opt.user.isEmpty()) {
            const QByteArray user = m_opt.user.toUtf8();
            const QByteArray password = m_opt.password ? m_opt.password->toUtf8() : QByteArray();
            // An absent password is passed as null, which differs from an empty one. Without a
            // user name a password is not used at all.
            if (mosquitto_username_pw_set(m_m, user.constData(), m_opt.password ? password.constData() : nullptr)
                != MOSQ_ERR_SUCCESS)
                return fail(QStringLiteral("the MQTT user name is not valid"));
        }
        // The will travels in the connect packet, so it must be set before the first attempt.
        if (!m_opt.willTopic.isEmpty()) {
            const QByteArray topic = m_opt.willTopic.toUtf8();
            if (mosquitto_will_set(m_m, topic.constData(), int(m_opt.willPayload.size()), m_opt.willPayload.constData(),
                                   1, true)
                != MOSQ_ERR_SUCCESS)
                return fail(QStringLiteral("the last will topic %1 is not valid").arg(m_opt.willTopic));
        }
        if (m_opt.url.tls) {
            const QByteArray ca = QFile::encodeName(m_opt.caFile);
            // Without a CA file the system's certificates are used; with one, only the broker is
            // checked and no client certificate is offered.
            const int rc = m_opt.caFile.isEmpty()
                ? mosquitto_int_option(m_m, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                : mosquitto_tls_set(m_m, ca.constData(), nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                return fail(m_opt.caFile.isEmpty()
                                ? QStringLiteral("TLS cannot be set up: %1").arg(Reason(rc))
                                : QStringLiteral("the CA file %1 cannot be used: %2").arg(m_opt.caFile, Reason(rc)));
        }
    }
    m_stopped = false;
    tryConnect();
    return true;
}

void MqttClient::stop()
{
    if (m_stopped)
        return;
    // Set before anything else, so that nothing reached from the calls below can arm the retry
    // timer again.
    m_stopped = true;
    m_retry.stop();
    if (m_m && m_read) {
        // This only queues the disconnect packet; with the notifiers about to go, the write has to
        // be made by hand.
        mosquitto_disconnect(m_m);
        mosquitto_loop_write(m_m, 1);
    }
    dropSocket();
    if (m_connected) {
        m_connected = false;
        emit disconnected();
    }
}

// False means the message was not taken and is not kept for later. A connection found dead here is
// handled at once, so the caller may see disconnected() emitted before this returns.
bool MqttClient::publish(const QString& topic, const QByteArray& payload, bool retain, int qos)
{
    if (!m_connected)
        return false;
    const QByteArray t = topic.toUtf8();
    const int rc = mosquitto_publish(m_m, nullptr, t.constData(), int(payload.size()), payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST)
            connectionLost(Reason(rc));
        return false;
    }
    // The library may hold part of the packet back; the write notifier then sends the rest.
    updateWriteWatch();
    return true;
}

// Can be called before start(): the pattern is stored once and OnConnect sends it with the others.
void MqttClient::subscribe(const QString& pattern)
{
    if (!m_subscriptions.contains(pattern))
        m_subscriptions << pattern;
    if (m_connected) {
        const QByteArray p = pattern.toUtf8();
        mosquitto_subscribe(m_m, nullptr, p.constData(), 1);
        updateWriteWatch();
    }
}

void MqttClient::tryConnect()
{
    if (m_stopped || !m_m)
        return;
    dropSocket();
    m_lastLibraryError.clear();
    const QByteArray host = m_opt.url.host.toUtf8();
    // Host and port are given on the first attempt only; the library keeps them for the later
    // ones.
    const int rc = !m_tried ? mosquitto_connect_async(m_m, host.constData(), m_opt.url.port, m_opt.keepAliveSeconds)
                            : mosquitto_reconnect_async(m_m);
    m_tried = true;
    // A negative code means the connect is still under way, which is no failure as long as there
    // is a socket.
    if (rc > 0 || mosquitto_socket(m_m) < 0) {
        const QString reason = !m_lastLibraryError.isEmpty() ? m_lastLibraryError : Reason(rc);
        logOnce(FailureKey(reason, rc),
                QStringLiteral("MQTT: cannot reach the broker at %1: %2; trying again").arg(m_opt.url.text(), reason));
        scheduleRetry();
        return;
    }
    watchSocket();
    // Not accepted within the time: given up and tried again.
    const int attempt = ++m_attempt;
    QTimer::singleShot(ConnectTimeoutMs, this, [this, attempt] {
        // The number tells whether this timer still belongs to the current attempt. Without m_read
        // the attempt has already failed and its retry is arranged.
        if (attempt == m_attempt && !m_connected && !m_stopped && m_read) {
            logOnce(QStringLiteral("timeout"), QStringLiteral("MQTT: the broker at %1 does not answer; trying again")
                                                   .arg(m_opt.url.text()));
            connectionLost({});
        }
    });
}

// The notifiers are tied to this one descriptor, so each new connection needs new ones.
void MqttClient::watchSocket()
{
    const int fd = mosquitto_socket(m_m);
    m_read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    m_write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(m_read.get(), &QSocketNotifier::activated, this, [this] { afterLoop(mosquitto_loop_read(m_m, 1)); });
    connect(m_write.get(), &QSocketNotifier::activated, this, [this] { afterLoop(mosquitto_loop_write(m_m, 1)); });
    updateWriteWatch();
    m_misc.start();
}

void MqttClient::dropSocket()
{
    m_misc.stop();
    m_read.reset();
    m_write.reset();
}

// A socket is writable nearly all the time, so a notifier left on would fire without pause. It is
// on only while the library has something to send.
void MqttClient::updateWriteWatch()
{
    if (m_write && m_m)
        m_write->setEnabled(mosquitto_want_write(m_m));
}

void MqttClient::afterLoop(int rc)
{
    // No notifier means that a slot run inside the loop call has already dropped the connection,
    // and that loss must not be handled twice.
    if (!m_m || !m_read)
        return;
    // Success alone is not enough: the library can close the socket and still return it.
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_socket(m_m) >= 0) {
        updateWriteWatch();
        return;
    }
    connectionLost(rc == MOSQ_ERR_SUCCESS ? QString() : Reason(rc));
}

void MqttClient::connectionLost(const QString& why)
{
    const bool was = m_connected;
    m_connected = false;
    // The notifiers go before the descriptor is closed, so that they never watch a closed or
    // reused one.
    dropSocket();
    if (m_m)
        mosquitto_disconnect(m_m);  // closes what is left of the socket
    if (m_stopped)
        return;
    if (was) {
        m_lastLogKey.clear();
        m_log(QStringLiteral("MQTT: lost the broker at %1%2; trying again")
                  .arg(m_opt.url.text(), why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
        // A slot may call stop() here; scheduleRetry() then sees m_stopped and arms nothing.
        emit disconnected();
    } else if (!m_refused) {
        const QString reason = !m_lastLibraryError.isEmpty() ? m_lastLibraryError : why;
        logOnce(FailureKey(reason, 0),
                QStringLiteral("MQTT: cannot connect to the broker at %1%2; trying again")
                    .arg(m_opt.url.text(), reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    scheduleRetry();
}

// Waits the current delay, then doubles it for the next time up to MaxBackoffMs. While a retry is
// pending, further calls change neither the timer nor the delay.
void MqttClient::scheduleRetry()
{
    if (m_stopped || m_retry.isActive())
        return;
    m_retry.start(m_backoffMs);
    m_backoffMs = std::min(m_backoffMs * 2, MaxBackoffMs);
}

// Only the last key is remembered, so two failures that take turns are each logged again.
void MqttClient::logOnce(const QString& key, const QString& text)
{
    if (key == m_lastLogKey)
        return;
    m_lastLogKey = key;
    m_log(text);
}

void MqttClient::OnConnect(mosquitto*, void* self, int rc)
{
    auto* c = static_cast<MqttClient*>(self);
    if (rc != 0) {
        // The broker said no: one line with its reason until that changes.
        c->m_refused = true;
        c->logOnce(QStringLiteral("refused:%1").arg(rc),
                   QStringLiteral("MQTT: the broker at %1 refused the connection: %2")
                       .arg(c->m_opt.url.text(), QString::fromUtf8(mosquitto_connack_string(rc))));
        return;
    }
    c->m_refused = false;
    c->m_connected = true;
    c->m_backoffMs = FirstBackoffMs;
    ++c->m_connects;
    // After a success, even the same failure as before is worth a new line.
    c->m_lastLogKey.clear();
    c->m_log(QStringLiteral("MQTT: connected to %1").arg(c->m_opt.url.text()));
    // With a clean session the broker has forgotten the subscriptions, so they are all sent again.
    for (const QString& s : std::as_const(c->m_subscriptions)) {
        const QByteArray p = s.toUtf8();
        mosquitto_subscribe(c->m_m, nullptr, p.constData(), 1);
    }
    emit c->connected();
}

void MqttClient::OnDisconnect(mosquitto*, void*, int)
{
    // The loop call that saw it returns an error or leaves no socket;
    // afterLoop() takes it from there.
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* c = static_cast<MqttClient*>(self);
    // The library frees the message after the callback, so topic and payload are copied.
    emit c->messageReceived(QString::fromUtf8(message->topic),
                            QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}

void MqttClient::OnLog(mosquitto*, void* self, int level, const char* text)
{
    // Kept to explain a failure (TLS errors come only this way).
    if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
        static_cast<MqttClient*>(self)->m_lastLibraryError = QString::fromUtf8(text);
}

}  // namespace kx::mqtt
