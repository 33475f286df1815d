// A pseudo-terminal as the simulated line. The program opens the slave side
// (linked as COM<n> in the ports directory); the simulator holds the master.
// A pseudo-terminal shows the baud rate, the stop bits and the odd-parity flag
// the program set, which is what a controller compares with its own settings.
#pragma once

#include "SimLineServer.h"

class QSocketNotifier;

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

private:
    void readMaster();
    void send(const QByteArray& bytes) override;

    int m_master = -1;
    int m_slave = -1;  // held open so the master keeps working while no program has the port
    QString m_slavePath;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace kx
