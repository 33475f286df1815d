// ser2net in front of a kxsim pseudo-terminal for the benchmarks: a raw and
// an RFC 2217 accepter on free loopback ports, a private configuration file,
// the process ended with the object.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace kx::bench {

class Ser2net {
public:
    // `pty`: the device; `line`: ser2net's notation of the raw line (9600e71).
    bool start(const QString& pty, const QString& line)
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/usr/bin"});
        if (exe.isEmpty())
            return false;
        raw = FreePort();
        telnet = FreePort();
        const QString config = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // chardelay off: pass each byte read from the line on at once
        // instead of waiting for a pause of two characters.
        f.write(QStringLiteral("%YAML 1.1\n---\n"
                               "connection: &raw\n  accepter: tcp,127.0.0.1,%1\n"
                               "  connector: serialdev,%3,%4,local\n  options:\n    chardelay: false\n"
                               "connection: &rfc2217\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                               "  connector: serialdev,%3,%4,local\n  options:\n    chardelay: false\n")
                    .arg(raw)
                    .arg(telnet)
                    .arg(pty, line)
                    .toUtf8());
        f.close();
        m_process.start(exe, {"-n", "-u", "-c", config});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, telnet);
            if (s.waitForConnected(200)) {
                // ser2net opened the device for this probe; give it time to
                // let go before the measured connection wants it.
                s.abort();
                QThread::msleep(500);
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    ~Ser2net()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    QString rawUrl() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(raw); }
    QString telnetUrl() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(telnet); }
    quint16 raw = 0, telnet = 0;

private:
    static quint16 FreePort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }
    QTemporaryDir m_dir;
    QProcess m_process;
};

}  // namespace kx::bench
