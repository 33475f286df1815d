// kxsim in a process of its own on a private COM port, and kxctl runs
// against it: the fixture of the end-to-end tests of the command-line tools.
#pragma once

#include "support/PtyPair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kx::test {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class KxsimProcess : public ::testing::Test {
protected:
    static constexpr int Com = 6;

    void SetUp() override { kx::test::EnsureCoreApp(); }

    void TearDown() override { stopSim(); }

    // Starts kxsim with the given controllers on COM6 of a private ports folder.
    void startSim(const QStringList& controllers, const QStringList& extra = {})
    {
        QStringList args{QStringLiteral("--ports-dir"), ports(), QStringLiteral("--com"), QString::number(Com),
                         QStringLiteral("--wire-time"), QStringLiteral("off")};
        for (const QString& c : controllers)
            args << QStringLiteral("--controller") << c;
        args << extra;
        m_sim.start(QStringLiteral(KXSIM_PATH), args);
        ASSERT_TRUE(m_sim.waitForStarted(5000));
        ASSERT_TRUE(m_sim.waitForReadyRead(5000)) << m_sim.readAllStandardError().toStdString();
        const QString first = QString::fromLocal8Bit(m_sim.readLine()).trimmed();
        ASSERT_TRUE(first.startsWith(QStringLiteral("kxsim: serving COM6 at "))) << first.toStdString();
        ASSERT_TRUE(QFileInfo::exists(QDir(ports()).filePath(QStringLiteral("COM6"))));
    }

    void stopSim()
    {
        if (m_sim.state() == QProcess::NotRunning)
            return;
        m_sim.terminate();  // SIGTERM: the simulator removes its link and exits 0
        m_sim.waitForFinished(5000);
    }

    // Starts kxctl in the background on the fixture's ports and folder.
    void startKxctl(QProcess& p, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KX_PORTS_DIR"), ports());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral(KXCTL_PATH), args);
    }

    // What a running kxctl printed on stdout, read until it holds `text`
    // (or `timeoutMs` passed).
    static QByteArray ReadUntil(QProcess& p, const QByteArray& text, int timeoutMs = 20000)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains(text) && t.elapsed() < timeoutMs) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        return out;
    }

    // Kills the simulator like kill -9 (its pseudo-terminal goes with the
    // process) under a running kxctl and waits for kxctl to end. Returns the
    // milliseconds it took, or -1 when it went on (it is killed then).
    qint64 killSimUnder(QProcess& p)
    {
        m_sim.kill();
        m_sim.waitForFinished(5000);
        QElapsedTimer t;
        t.start();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return t.elapsed();
    }

    // Kills the simulator under a running kxctl and checks that kxctl ends
    // within 1.5 s with status 3 and says on stderr "<lostText>... was lost".
    // Returns its stderr (empty when it did not end).
    QString expectEndsOnLostPort(QProcess& p, const QString& lostText)
    {
        const qint64 took = killSimUnder(p);
        EXPECT_GE(took, 0) << "kxctl went on after its port was gone";
        if (took < 0)
            return {};
        EXPECT_LT(took, 1500);
        EXPECT_EQ(p.exitCode(), 3);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(err.contains(lostText) && err.contains(QStringLiteral(") was lost"))) << err.toStdString();
        return err;
    }

    ToolRun kxctl(const QStringList& args, int timeoutMs = 60000)
    {
        QProcess p;
        startKxctl(p, args);
        ToolRun r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("kxctl %1 did not finish within %2 ms").arg(args.join(u' ')).arg(timeoutMs);
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    QString ports() const { return m_dir.filePath(QStringLiteral("ports")); }
    // COM6 with the given line bits (see the settings word).
    static QString Word(int lineBits) { return QString::number(Com * 256 + lineBits); }

    QTemporaryDir m_dir;
    QProcess m_sim;
};

}  // namespace kx::test
