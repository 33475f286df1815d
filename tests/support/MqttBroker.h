// A real mosquitto broker on a free loopback port, and an independent
// subscriber (mosquitto_sub) to read what reaches it: the fixtures of the
// MQTT tests. Header-only; nothing here uses the program's own MQTT code.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <unistd.h>

namespace kx::test {

// Runs the event loop until `done` holds or `ms` passed; returns done().
inline bool SpinUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(500);
    }
    return done();
}

inline void Spin(int ms)
{
    SpinUntil([] { return false; }, ms);
}

inline int FreeLoopbackPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class MqttBroker {
public:
    MqttBroker() : m_port(FreeLoopbackPort()) {}
    ~MqttBroker() { stop(); }

    int port() const { return m_port; }
    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Lines added to the configuration after the listener (TLS files,
    // password_file, a bridge).
    QStringList extra;
    bool anonymous = true;

    bool start()
    {
        QFile conf(path(QStringLiteral("mosquitto.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        QStringList lines{QStringLiteral("listener %1 127.0.0.1").arg(m_port),
                          QStringLiteral("allow_anonymous %1").arg(anonymous ? "true" : "false")};
        // Started as root, mosquitto would become user mosquitto, who cannot
        // read the test's private folder (password file, keys).
        if (::geteuid() == 0)
            lines << QStringLiteral("user root");
        lines << extra;
        conf.write(lines.join(u'\n').toUtf8() + '\n');
        conf.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        if (!m_process.waitForStarted(5000))
            return false;
        // Ready once it accepts a connection.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(200))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString log() { return QString::fromLocal8Bit(m_process.readAll()); }

    // A password file for `user` (made with mosquitto_passwd).
    bool addUser(const QString& user, const QString& password)
    {
        const QString file = path(QStringLiteral("passwords"));
        QProcess p;
        QStringList args{QStringLiteral("-b")};
        if (!QFile::exists(file))
            args.prepend(QStringLiteral("-c"));
        p.start(QStringLiteral("mosquitto_passwd"), args << file << user << password);
        if (!p.waitForFinished(5000) || p.exitCode() != 0)
            return false;
        if (!extra.contains(QStringLiteral("password_file ") + file))
            extra << QStringLiteral("password_file ") + file;
        anonymous = false;
        return true;
    }

private:
    QTemporaryDir m_dir;
    int m_port;
    QProcess m_process;
};

// mosquitto_sub -v on `topic`: collects "topic payload" lines while the
// caller's event loop runs (the program under test may live in it).
class Subscriber {
public:
    Subscriber(int port, const QString& topic, const QStringList& extraArgs = {})
    {
        m_process.start(QStringLiteral("mosquitto_sub"),
                        QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                    QString::number(port), QStringLiteral("-v"), QStringLiteral("-t"), topic}
                            + extraArgs);
        m_process.waitForStarted(5000);
    }
    ~Subscriber()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    QStringList lines()
    {
        m_buffer += m_process.readAllStandardOutput();
        while (true) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0)
                break;
            m_lines << QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
        return m_lines;
    }
    // The payload of the last line on `topic`, or a null string.
    QString last(const QString& topic)
    {
        const QStringList all = lines();
        for (qsizetype i = all.size() - 1; i >= 0; --i)
            if (all[i].startsWith(topic + u' '))
                return all[i].mid(topic.size() + 1);
        return {};
    }
    bool waitFor(const QString& topic, const std::function<bool(const QString&)>& ok, int ms)
    {
        return SpinUntil([&] {
            const QString p = last(topic);
            return !p.isNull() && ok(p);
        }, ms);
    }
    void clear()
    {
        lines();
        m_lines.clear();
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
};

}  // namespace kx::test
