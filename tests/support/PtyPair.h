// A pseudo-terminal pair for tests that need a real serial device: the
// program side opens slavePath(); the test plays the other end on the master.
#pragma once

#include <QByteArray>
#include <QString>

namespace kx::test {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    void writeMaster(const QByteArray& bytes);
    // Closes the master side: the device hangs up under whoever holds the
    // slave, as when a simulator dies or an adapter is pulled out.
    void closeMaster();
    // Reads what has arrived on the master within `waitMs` (polls, no event loop).
    QByteArray readMaster(int waitMs);

private:
    int m_master = -1;
    int m_slave = -1;  // kept open so the pair survives the program closing its end
    QString m_slavePath;
};

// A QCoreApplication for tests that need an event loop (created once).
void EnsureCoreApp();

// Runs the event loop until `done()` is true or `timeoutMs` passes.
template <typename Pred>
bool WaitUntil(Pred done, int timeoutMs);

}  // namespace kx::test

#include <QCoreApplication>
#include <QElapsedTimer>

template <typename Pred>
bool kx::test::WaitUntil(Pred done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
