// A pseudo-terminal as the simulated line. The program opens the slave side
// (linked as COM<n> in the ports directory); the simulator holds the master.
// A pseudo-terminal shows the baud rate, the stop bits and the odd-parity flag
// the program set, which is what a controller compares with its own settings.
//
// The simulator holds the slave open itself, so the terminal outlives each
// program that opens it, and with it the settings and the exclusive flag the
// program left. A program that closes the port restores both; one that dies
// by a signal does not, and the next program's open then fails (exclusive
// use, or a settings change that differs only in what a pseudo-terminal
// ignores, which the kernel refuses as "Invalid argument"). So the line
// watches the opens and closes of the slave and, once the last program has
// gone, puts the terminal back as it was at start.
#pragma once

#include "SimLineServer.h"

class QSocketNotifier;
struct termios;

namespace kx {

class PtyLine : public SimLineServer {
    Q_OBJECT
public:
    explicit PtyLine(SimBus& bus, QObject* parent = nullptr);
    ~PtyLine() override;

    bool start(QString* error) override;
    void stop() override;
    QString devicePath() const override { return m_slavePath; }

    // What the line shows of the settings currently set on the slave.
    ObservedLine observe() const;
    static int BaudFromSpeed(unsigned speed);

    // Programs that have the slave open now (as far as the watch tells).
    int openers() const { return m_openers; }

private:
    void readMaster();
    void readWatch();
    // No program has the port: settings, exclusive flag and queues as at start.
    void resetLine();
    void send(const QByteArray& bytes) override;

    int m_master = -1;
    int m_slave = -1;  // held open so the master keeps working while no program has the port
    QString m_slavePath;
    QSocketNotifier* m_notifier = nullptr;
    int m_watch = -1;  // inotify descriptor watching the slave's opens and closes
    QSocketNotifier* m_watchNotifier = nullptr;
    int m_openers = 0;
    termios* m_baseline = nullptr;
};

}  // namespace kx
